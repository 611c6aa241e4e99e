/*
 * Plays a game that runs in another process: the player's acts go out over a Unix socket, and the
 * answers are copied into form, from which score and time are read back. open() makes the first
 * try to connect and timers repeat it; start() then takes over, sends the name and runs a nested
 * event loop until the board is ready, the service is busy or the game is over. Incoming messages
 * pass through handle(), which sets the ready, busy and ended flags that the other methods check.
 * A click waits in place for its answer, while dialogs are put off to the event loop.
 */
#include "service/remotegame.h"

#include "game/captions.h"
#include "service/channel.h"
#include "service/protocol.h"

#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

// The service answers a click at once; this is for a service that no longer does.
constexpr auto clickWait = std::chrono::seconds(5);
// Between two tries of a missing or refusing socket.
constexpr auto retryPause = std::chrono::milliseconds(100);

// The length is passed along, so a zero byte, which the protocol can carry as %00, does not cut
// the text short.
QString text(const std::string &bytes) {
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

RemoteGame::RemoteGame(Dialogs &dialogs, Ending &ending, QString socketPath, QObject *parent)
    : GameView(parent)
    , dialogs(dialogs)
    , ending(ending)
    , socketPath(std::move(socketPath)) {}

RemoteGame::~RemoteGame() = default;

// False is not final: while retrying is set, a timer goes on trying until the deadline set here.
bool RemoteGame::open() {
    connectDeadline = Clock::now() + connectWait;
    retrying = false;
    return connectOnce();
}

// One try; a socket that is missing or refuses is tried again later, until the deadline.
bool RemoteGame::connectOnce() {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs its terminating zero too, so one that fills sun_path exactly is already too
    // long. The copy below takes size + 1 bytes to bring that zero along.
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
        // errno is read before close(), which may overwrite it. A socket file not there yet, or
        // one nobody listens on, may still come to life; after any other error the tries stop.
        const bool again = errno == ENOENT || errno == ECONNREFUSED;
        ::close(fd);
        retrying = again && Clock::now() < connectDeadline;
        if (retrying)
            QTimer::singleShot(retryPause, this, [this] { retry(); });
        return false;
    }
    retrying = false;
    channel = std::make_unique<Channel>(fd);
    channel->onMessage = [this](const Message &message) { handle(message); };
    channel->onClosed = [this] {
        // Before the board, start() plays without the service, or asks again.
        if (ready && !ended && !busy)
            lost(QStringLiteral("il servizio dei record si è interrotto"));
    };
    return channel->send({Verb::Play, {}, {}});
}

// A timer set earlier may fire once start() has taken over or a channel exists; connecting again
// then would replace the connection in use.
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
        // The last pause is cut to what is left of the deadline. The try after it finds the
        // deadline passed and clears retrying, which ends the loop.
        while (!connectOnce() && retrying)
            std::this_thread::sleep_for(
                std::min<Clock::duration>(connectDeadline - Clock::now(), retryPause));
        if (!channel || !channel->isOpen())
            return Started::Unavailable;
    }
    channel->send({Verb::Name, {}, {name.toUtf8().toStdString()}});
    QEventLoop loop;
    // A service that says nothing at all after the name is not coming.
    QTimer silence;
    silence.setSingleShot(true);
    connect(&silence, &QTimer::timeout, &loop, &QEventLoop::quit);
    silence.start(answerWait);
    const auto previous = channel->onMessage;
    // These temporary handlers refer to loop and silence, which die with this call, so the lasting
    // handlers must be put back before it returns.
    channel->onMessage = [&](const Message &message) {
        // Any first message stops the timer. From then on start-up has no time limit here: ready,
        // busy, an end or a closed channel leaves the loop.
        silence.stop();
        handle(message);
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
    // An end during start-up counts as Ready too: handle() has already passed its status to
    // ending, so the caller must not treat the service as unavailable.
    if (ready || ended)
        return Started::Ready;
    // Closed or silent before the board: the game had not begun.
    channel.reset();
    return Started::Unavailable;
}

// The fields are indexed without a check of their count, so a message must carry all those of its
// verb, as decode() promises for a line it accepts. Their values are checked here, because the
// protocol lets a number run from -1 to 999999999; a card, label, turn or dialog out of range is
// dropped and changes nothing.
void RemoteGame::handle(const Message &message) {
    const auto &n = message.numbers;
    switch (message.verb) {
    case Verb::Card: {
        if (n[0] < 0 || n[0] >= cardCount || n[1] < 0 || n[1] > 1 || n[2] < 0 || n[2] > backCount)
            return;
        Card &card = form.CMDOK[n[0]];
        card.picture = {n[1] == 0 ? PictureRef::Kind::Bitmap : PictureRef::Kind::Icon, n[2]};
        card.enabled = n[3] != 0;
        emit cardChanged(n[0]);
        return;
    }
    case Verb::Label:
        if (n[0] < 0 || n[0] >= labelCount)
            return;
        form.labels[n[0]] = text(message.texts[0]);
        emit labelChanged(Label(n[0]));
        return;
    case Verb::Caption:
        form.caption = text(message.texts[0]);
        emit captionChanged();
        return;
    case Verb::Background:
        form.backgroundPicture = true;
        emit backgroundChanged();
        return;
    case Verb::Turned:
        if (n[0] < 0 || n[0] > int(Turn::BoardCompleted))
            return;
        turned = Turned{Turn(n[0]), n[1]};
        // The protocol's -1, for no pair in play, becomes an empty optional, and so does any other
        // number that is not a card.
        first = n[2] >= 0 && n[2] < cardCount ? std::optional<int>(n[2]) : std::nullopt;
        return;
    case Verb::Dialog: {
        if (n[1] < 0 || n[1] > 1 || n[2] < 0 || n[2] > 2)
            return;
        ::Message box{.text = text(message.texts[1]),
                      .title = text(message.texts[0]),
                      .buttons = ::Message::Buttons(n[1]),
                      .icon = ::Message::Icon(n[2]),
                      .defaultNo = n[3] != 0,
                      .nameAt = n[4],
                      .nameLength = n[5]};
        const int id = n[0];
        // Shown from the event loop, never from within a wait for a click's answer.
        QTimer::singleShot(0, this, [this, id, box] { show(id, box); });
        return;
    }
    case Verb::Ready:
        ready = true;
        return;
    case Verb::Busy:
        busy = true;
        return;
    case Verb::End:
        ended = true;
        ending.end(n[0]);
        return;
    default:
        return; // refused acts change nothing; the service has logged them
    }
}

// Runs later than the message that asked for it, so the game may have ended or the channel closed
// in between. The id goes back with the answer, so that the service can tell which dialog it
// belongs to.
void RemoteGame::show(int id, const ::Message &box) {
    if (ended || !channel->isOpen())
        return;
    const Dialogs::Answer answer = dialogs.messageBox(box);
    channel->send({Verb::Answer,
                   {id, answer == Dialogs::Answer::Ok    ? 0
                        : answer == Dialogs::Answer::Yes ? 1
                                                         : 2},
                   {}});
}

// ended is set before the box opens, so that a second call while it is showing returns at once and
// the game is ended a single time.
void RemoteGame::lost(const QString &reason) {
    if (ended)
        return;
    ended = true;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the path is not taken
    // for the place of the reason.
    dialogs.messageBox({.text = QStringLiteral("Problema con il servizio dei record\n%1\n\n%2")
                                    .arg(socketPath, reason),
                        .title = Form1::applicationTitle(),
                        .icon = ::Message::Icon::Critical});
    ending.end(1);
}

int RemoteGame::score() const {
    return wholeNumber(form[Label::lblconto1]).value_or(0);
}

// "00:12:05" gives 0, 12 and 5.0. A label in any other form, such as one not yet set, gives a
// default TimeLeft.
TimeLeft RemoteGame::timeLeft() const {
    // The clock label is the core's fields written out, once start-up has set them.
    static const QRegularExpression clock(QStringLiteral("^(\\d\\d):(\\d\\d):(\\d\\d)$"));
    const QRegularExpressionMatch match = clock.match(form[Label::lblconto]);
    if (!match.hasMatch())
        return {};
    return {match.captured(1).toInt(), match.captured(2).toInt(), float(match.captured(3).toInt())};
}

Turned RemoteGame::CMDOK_Click(int index) {
    if (ended || !channel->isOpen() || !channel->send({Verb::Click, {index}, {}}))
        return {};
    // Cleared before the wait, or the answer to an earlier click would satisfy it at once.
    turned.reset();
    if (!channel->waitUntil([this] { return turned.has_value() || ended; },
                            Clock::now() + clickWait)) {
        lost(QStringLiteral("il servizio dei record non risponde"));
        return {};
    }
    // The wait also ends when the game does, possibly with no answer to this click; the caller
    // then gets an empty Turned.
    return turned.value_or(Turned{});
}

void RemoteGame::cmdexit_Click() {
    if (!ended && channel->isOpen())
        channel->send({Verb::Exit, {}, {}});
}

void RemoteGame::help_Click() {
    if (!ended && channel->isOpen())
        channel->send({Verb::Help, {}, {}});
}

} // namespace remote
