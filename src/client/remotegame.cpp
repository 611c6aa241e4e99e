#include "client/remotegame.h"

#include "wire/channel.h"
#include "wire/core.h"
#include "wire/protocol.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace client {

namespace {

using Clock = std::chrono::steady_clock;

// The service answers a click at once; this is for a service that no longer does.
constexpr auto clickWait = std::chrono::seconds(5);
// Between two tries of a missing or refusing socket.
constexpr auto retryPause = std::chrono::milliseconds(100);

QString text(const std::string &bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

RemoteGame::RemoteGame(Dialogs &dialogs, Ending &ending, QString socketPath, QObject *parent)
    : PlayedGame(parent)
    , dialogs(dialogs)
    , ending(ending)
    , socketPath(std::move(socketPath)) {}

RemoteGame::~RemoteGame() = default;

bool RemoteGame::open() {
    // Once the name is handed over, start() holds the connection: a late open() from the
    // prompt's event loop must not ask for a second game.
    if (started || channel)
        return channel && channel->isOpen();
    connectDeadline = Clock::now() + connectWait;
    retrying = false;
    return connectOnce();
}

// One try; a socket that is missing or refuses is tried again later, until the deadline.
bool RemoteGame::connectOnce() {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()) + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int result;
    do
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool again = errno == ENOENT || errno == ECONNREFUSED;
        ::close(fd);
        retrying = again && Clock::now() < connectDeadline;
        if (retrying)
            QTimer::singleShot(retryPause, this, [this] { retry(); });
        return false;
    }
    retrying = false;
    channel = std::make_unique<wire::Channel>(fd);
    channel->onMessage = [this](const wire::Packet &packet) { handle(packet); };
    channel->onClosed = [this] {
        // Before the board, start() plays without the service, or asks again.
        if (ready && !ended && !busy)
            lost(QStringLiteral("il servizio dei record si è interrotto"));
    };
    return channel->send(wire::Play{});
}

void RemoteGame::retry() {
    if (retrying && !started && !channel)
        connectOnce();
}

RemoteGame::Started RemoteGame::start(const QString &name) {
    started = true;
    if (!channel || !channel->isOpen()) {
        // Not connected yet (a socket missing or refusing), or the service gave up waiting
        // for the name: tried until the socket's deadline, a new one for a new connection.
        if (channel || connectDeadline == Clock::time_point())
            connectDeadline = Clock::now() + connectWait;
        channel.reset();
        while (!connectOnce() && retrying)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(connectDeadline - Clock::now(), retryPause));
        if (!channel || !channel->isOpen())
            return Started::Unavailable;
    }
    channel->send(wire::Name{name.toUtf8().toStdString()});
    QEventLoop loop;
    // A service that says nothing at all after the name is not coming.
    QTimer silence;
    silence.setSingleShot(true);
    connect(&silence, &QTimer::timeout, &loop, &QEventLoop::quit);
    silence.start(wire::answerWait);
    const auto previous = channel->onMessage;
    channel->onMessage = [&](const wire::Packet &packet) {
        silence.stop();
        handle(packet);
        if (ready || busy || ended)
            loop.quit();
    };
    const auto previousClosed = channel->onClosed;
    channel->onClosed = [&] {
        previousClosed();
        loop.quit();
    };
    if (channel->isOpen())
        loop.exec();
    channel->onMessage = previous;
    channel->onClosed = previousClosed;
    if (busy)
        return Started::Busy;
    if (ready || ended)
        return Started::Ready;
    // Closed or silent before the board: the game had not begun.
    channel.reset();
    return Started::Unavailable;
}

// Every field is within its range: the decoder checked it.
void RemoteGame::handle(const wire::Packet &packet) {
    switch (packet.verb) {
    case wire::Verb::Card: {
        const auto shownCard = wire::as<wire::CardShown>(packet);
        Card &card = drawn.CMDOK[shownCard.card];
        card.picture = {wire::toCore(shownCard.kind), shownCard.picture};
        card.enabled = shownCard.enabled;
        emit cardChanged(shownCard.card);
        return;
    }
    case wire::Verb::Label: {
        const auto label = wire::as<wire::LabelShown>(packet);
        drawn.labels[int(label.label)] = text(label.text);
        emit labelChanged(wire::toCore(label.label));
        return;
    }
    case wire::Verb::Caption:
        drawn.caption = text(wire::as<wire::Caption>(packet).text);
        emit captionChanged();
        return;
    case wire::Verb::Background:
        drawn.backgroundPicture = true;
        emit backgroundChanged();
        return;
    case wire::Verb::Clock: {
        const auto clock = wire::as<wire::ClockShown>(packet);
        left = {clock.hours, clock.minutes, float(clock.seconds)};
        return;
    }
    case wire::Verb::Turned: {
        const auto told = wire::as<wire::Turned>(packet);
        shown = {.turn = wire::toCore(told.turn),
                 .face = told.face,
                 .first = told.first >= 0 ? std::optional<int>(told.first) : std::nullopt,
                 .found = std::bitset<cardCount>(static_cast<unsigned long>(told.found)),
                 .score = told.score};
        turned = shown;
        return;
    }
    case wire::Verb::Dialog: {
        const auto dialog = wire::as<wire::Dialog>(packet);
        ::Message box{.text = text(dialog.text),
                      .title = text(dialog.title),
                      .buttons = wire::toCore(dialog.buttons),
                      .icon = wire::toCore(dialog.icon),
                      .defaultNo = dialog.defaultNo,
                      .nameAt = dialog.nameAt,
                      .nameLength = dialog.nameLength};
        const int id = dialog.box;
        // Shown from the event loop, never from within a wait for a click's answer.
        QTimer::singleShot(0, this, [this, id, box] { show(id, box); });
        return;
    }
    case wire::Verb::Ready:
        ready = true;
        return;
    case wire::Verb::Busy:
        busy = true;
        return;
    case wire::Verb::End:
        ended = true;
        ending.end(wire::as<wire::End>(packet).status);
        return;
    default:
        return; // refused acts change nothing; the service has logged them
    }
}

void RemoteGame::show(int id, const ::Message &box) {
    if (ended || !channel->isOpen())
        return;
    channel->send(wire::Answer{id, wire::toWire(dialogs.messageBox(box))});
}

void RemoteGame::lost(const QString &reason) {
    if (ended)
        return;
    ended = true;
    dialogs.messageBox({.text = QStringLiteral("Problema con il servizio dei record\n%1\n\n%2")
                                    .arg(socketPath, reason),
                        .title = Form1::applicationTitle(),
                        .icon = ::Message::Icon::Critical});
    ending.end(1);
}

ClickOutcome RemoteGame::CMDOK_Click(int index) {
    if (ended || !channel->isOpen() || !channel->send(wire::Click{index}))
        return {};
    turned.reset();
    if (!channel->waitUntil([this] { return turned.has_value() || ended; },
                            Clock::now() + clickWait)) {
        lost(QStringLiteral("il servizio dei record non risponde"));
        return {};
    }
    return turned.value_or(ClickOutcome{});
}

void RemoteGame::cmdexit_Click() {
    if (!ended && channel->isOpen())
        channel->send(wire::Exit{});
}

void RemoteGame::help_Click() {
    if (!ended && channel->isOpen())
        channel->send(wire::Help{});
}

} // namespace client
