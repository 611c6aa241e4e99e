#include "service/gamehost.h"

#include "game/pace.h"
#include "records/store.h"
#include "service/journal.h"
#include "wire/core.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace service {

using enum journal::Priority;

namespace {

using Clock = std::chrono::steady_clock;

// A label's text is sent up to this: more never fits on its line, where the window cuts it
// with "…". A record file may be of any size.
constexpr qsizetype maxSentText = 1000;

// SIGTERM's handler writes a byte here; the event loop reads it.
int stopPipe[2] = {-1, -1};

void onTerminate(int) {
    const int saved = errno;
    (void)!::write(stopPipe[1], "T", 1);
    errno = saved;
}

// The answer a box gets when no one is there to give it: OK, and Yes to leaving.
Dialogs::Answer unattended(const ::Message &message) {
    return message.buttons == ::Message::Buttons::YesNo ? Dialogs::Answer::Yes
                                                        : Dialogs::Answer::Ok;
}

std::string utf8(const QString &text) {
    return text.toUtf8().toStdString();
}

// Why the name cannot be one the prompt gave, or nothing.
std::optional<std::string> badName(const std::string &bytes) {
    const QString name = QString::fromUtf8(bytes);
    if (utf8(name) != bytes)
        return "nome non in UTF-8";
    if (name.size() > records::maxNameLength)
        return "nome troppo lungo";
    // A pasted name may hold controls, as in the window's own process: the save takes
    // them out.
    return std::nullopt;
}

} // namespace

// The core's boxes, shown by the window: each waits in an event loop of its own, so the
// clock keeps ticking under it as it does in the game's own process.
class GameHost::WindowDialogs : public Dialogs {
public:
    explicit WindowDialogs(GameHost &host)
        : host(host) {}

    Answer messageBox(const ::Message &message) override {
        if (message.icon == ::Message::Icon::Critical) {
            // A record file or the directory failed the game: the cause, for the journal.
            QString text = message.text;
            host.note(Error, "partita " + after("di", host.who) + ": " +
                                 loggedName(utf8(text.replace(u'\n', u' ').simplified())));
        }
        if (host.gone)
            return unattended(message);
        Open box{nextId++, message.buttons, std::nullopt, nullptr};
        host.channel.send(wire::Dialog{.box = box.id,
                                       .buttons = wire::toWire(message.buttons),
                                       .icon = wire::toWire(message.icon),
                                       .defaultNo = message.defaultNo,
                                       .nameAt = int(message.nameAt),
                                       .nameLength = int(message.nameLength),
                                       .title = utf8(message.title),
                                       .text = utf8(message.text)});
        QEventLoop loop;
        box.loop = &loop;
        open.push_back(&box);
        if (!host.gone)
            loop.exec();
        open.erase(std::find(open.begin(), open.end(), &box));
        host.channel.resume();
        return box.answer.value_or(unattended(message));
    }

    // The window asked the name before the game started; it comes as the player's act.
    QString inputBox(const QString &, const QString &, int maxLength) override {
        if (!name && !host.gone) {
            QEventLoop loop;
            nameLoop = &loop;
            loop.exec();
            nameLoop = nullptr;
            host.channel.resume();
        }
        return name.value_or(QString()).left(maxLength);
    }

    bool busy() const { return !open.empty() || nameLoop; }
    bool hasName() const { return name.has_value(); }

    // The messages after an answer wait until its box has returned: a click right after
    // the answer is the player's, not one under an open box.
    void giveName(const QString &given) {
        name = given;
        if (nameLoop) {
            host.channel.pause();
            nameLoop->quit();
        }
    }

    // Only the box on top can be answered, and only with one of its buttons.
    bool answer(const wire::Answer &given) {
        if (open.empty() || open.back()->id != given.box || open.back()->answer)
            return false;
        Open &box = *open.back();
        const Answer answer = wire::toCore(given.answer);
        const bool yesNo = box.buttons == ::Message::Buttons::YesNo;
        if (yesNo ? answer == Answer::Ok : answer != Answer::Ok)
            return false;
        box.answer = answer;
        host.channel.pause();
        box.loop->quit();
        return true;
    }

    // No one will answer: every box waiting returns as unattended.
    void release() {
        for (Open *box : open)
            box->loop->quit();
        if (nameLoop)
            nameLoop->quit();
    }

private:
    struct Open {
        int id;
        ::Message::Buttons buttons;
        std::optional<Answer> answer;
        QEventLoop *loop = nullptr;
    };
    GameHost &host;
    int nextId = 1;
    std::vector<Open *> open; // the innermost last
    std::optional<QString> name;
    QEventLoop *nameLoop = nullptr;
};

class GameHost::HostEnding : public Ending {
public:
    explicit HostEnding(GameHost &host)
        : host(host) {}
    void end(int status) override { host.finish(status); }

private:
    GameHost &host;
};

GameHost::GameHost(wire::Channel &channel, std::string directory, std::string who,
                   std::ostream &log, HostLimits limits, std::function<void(int)> exit,
                   QObject *parent)
    : QObject(parent)
    , channel(channel)
    , directory(directory)
    , who(std::move(who))
    , log(log)
    , limits(limits)
    , exit(std::move(exit))
    , dialogs(std::make_unique<WindowDialogs>(*this))
    , ending(std::make_unique<HostEnding>(*this)) {
    // The service writes the files itself: it is the only one that may.
    form = std::make_unique<Form1>(*dialogs, random, *ending,
                                   RecordPlace{QString::fromStdString(directory), {}, true});
    game = std::make_unique<LocalGame>(*form);
    wake = new QTimer(this);
    wake->setSingleShot(true);
    wake->setTimerType(Qt::PreciseTimer);
    connect(wake, &QTimer::timeout, this, &GameHost::keepTime);
    form->setRecordVeto([this] { return vetoRecord(); });
    form->offerToLab([this](int score, const QString &name) { return offerToLab(score, name); });

    // What the window draws; never a card's caption.
    connect(game.get(), &PlayedGame::cardChanged, this, [this](int index) {
        const Card &card = form->state().CMDOK[index];
        this->channel.send(wire::CardShown{index, wire::toWire(card.picture.kind),
                                           card.picture.number, card.enabled});
    });
    connect(game.get(), &PlayedGame::labelChanged, this, &GameHost::sendLabel);
    connect(game.get(), &PlayedGame::captionChanged, this,
            [this] { this->channel.send(wire::Caption{utf8(form->state().caption)}); });
    connect(game.get(), &PlayedGame::backgroundChanged, this,
            [this] { this->channel.send(wire::Background{}); });
    connect(form.get(), &Form1::recordSaved, this, &GameHost::logRecord);

    channel.onMessage = [this](const wire::Packet &packet) { handle(packet); };
    channel.onInvalid = [this](const std::string &line) {
        wire::OutOfRange outside;
        if (!wire::decode(line, &outside) && outside.field == "card")
            return refuse("carta inesistente: " + std::to_string(outside.value));
        refuse("messaggio non valido");
    };
    channel.onClosed = [this] { leave("la finestra ha chiuso la connessione"); };
}

GameHost::~GameHost() = default;

void GameHost::start() {
    note(Info, "partita iniziata " + after("da", who));
    if (stopPipe[0] < 0 && ::pipe2(stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        stopPipe[0] = stopPipe[1] = -1;
    if (stopPipe[0] >= 0) {
        stopNotifier = new QSocketNotifier(stopPipe[0], QSocketNotifier::Read, this);
        connect(stopNotifier, &QSocketNotifier::activated, this, &GameHost::terminated);
        struct sigaction action {};
        action.sa_handler = onTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
    }
    keepReserve();
    deadline = Clock::now() + limits.startUp;
    arm();
    QTimer::singleShot(0, this, [this] {
        form->Form_Load();
        if (phase == Phase::Over)
            return;
        phase = Phase::Playing;
        playStart = Clock::now();
        if (!gone) {
            deadline = playStart + limits.play;
            arm();
        }
        channel.send(wire::Ready{});
        if (gone)
            endUnattended();
    });
}

void GameHost::keepTime() {
    if (phase == Phase::Over)
        return;
    if (!gone && Clock::now() >= deadline) {
        leave("tempo massimo della partita");
        if (phase == Phase::Over)
            return;
    }
    game->keepTime();
    arm();
}

void GameHost::arm() {
    if (phase == Phase::Over) {
        wake->stop();
        return;
    }
    if (gone) {
        wake->stop();
        return;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    wake->start(std::max(left, std::chrono::milliseconds(0)));
}

void GameHost::sendLabel(Label label) {
    QString text = form->state()[label];
    if (text.size() > maxSentText) {
        text.truncate(maxSentText);
        if (text.back().isHighSurrogate())
            text.chop(1);
        const bool holder = label == Label::lblnome;
        if ((holder || label == Label::lblpunti) && !fileWarned[int(label)]) {
            fileWarned[int(label)] = true;
            const std::string file =
                records::Store(directory).path(holder ? records::holderName : records::scoreName);
            const std::string shown = loggedName(file);
            note(Warning,
                 "il file dei record " + shown.substr(1, shown.size() - 2) +
                     " è più lungo di quanto un record scriva: se ne mostra solo l'inizio; "
                     "partita " +
                     after("di", who));
        }
    }
    if (label == Label::lblconto) {
        // The time as numbers, before the label that shows it.
        const TimeLeft left = form->timeLeft();
        channel.send(wire::ClockShown{left.ore, left.minuti, int(left.secondi)});
    }
    channel.send(wire::LabelShown{wire::toWire(label), utf8(text)});
}

void GameHost::sendTurned(const ClickOutcome &outcome) {
    channel.send(wire::Turned{wire::toWire(outcome.turn), outcome.face, outcome.first.value_or(-1),
                              int(outcome.found.to_ulong()), outcome.score});
}

void GameHost::handle(const wire::Packet &packet) {
    keepTime();
    if (phase == Phase::Over || gone)
        return;
    switch (packet.verb) {
    case wire::Verb::Name: {
        const std::string name = wire::as<wire::Name>(packet).name;
        if (dialogs->hasName())
            return refuse("nome già dato");
        if (const auto why = badName(name))
            return refuse(*why);
        dialogs->giveName(QString::fromUtf8(name));
        return;
    }
    case wire::Verb::Click:
        return click(wire::as<wire::Click>(packet).card);
    case wire::Verb::Exit:
    case wire::Verb::Help:
        if (phase != Phase::Playing || dialogs->busy())
            return refuse("comando mentre il gioco non lo accetta");
        if (packet.verb == wire::Verb::Exit)
            game->cmdexit_Click();
        else
            game->help_Click();
        return;
    case wire::Verb::Answer:
        if (!dialogs->answer(wire::as<wire::Answer>(packet)))
            return refuse("risposta a una domanda non aperta");
        return;
    default:
        return refuse("messaggio inatteso: " + std::string(wire::wordOf(packet.verb)));
    }
}

void GameHost::click(int index) {
    // The card is one of the board's: the wire's range holds it.
    // A card the core has disabled, or any card while a box is open or the game is not on,
    // is not the player's to turn: the window could not have raised that click.
    if (phase != Phase::Playing || dialogs->busy() || !form->state().CMDOK[index].enabled) {
        sendTurned(form->standing());
        return refuse("clic non valido sulla carta " + std::to_string(index));
    }
    const ClickOutcome outcome = game->CMDOK_Click(index);
    if (outcome.turn != Turn::NotTurned)
        ++clicks;
    if (outcome.turn == Turn::BoardCompleted)
        boardTimes.push_back(form->state()[Label::lblconto]);
    sendTurned(outcome);
}

// Only the first refusal is logged, and a count at the end: whatever a client sends, a
// game writes a bounded number of journal lines.
void GameHost::refuse(const std::string &reason) {
    if (gone || phase == Phase::Over)
        return;
    if (refused++ == 0)
        note(Warning, "atto rifiutato " + after("da", who) + ": " + reason);
    channel.send(wire::Refused{reason});
    if (refused > limits.refusals)
        leave("troppi atti rifiutati");
}

// The window is gone, or kept the game past its bound: the game ends as on the exit
// button answered yes, with no one to see it, and a beaten record is saved.
void GameHost::leave(const char *why) {
    if (gone || phase == Phase::Over)
        return;
    note(Info, "partita " + after("di", who) + " finita senza la finestra: " + why + refusals());
    endAsLeaving();
}

void GameHost::endAsLeaving() {
    gone = true;
    if (phase == Phase::StartUp) {
        // No game yet, nothing to save: the window that is still there asks again once
        // the name is typed.
        phase = Phase::Over;
        exit(0);
        return;
    }
    dialogs->release();
    arm();
    QTimer::singleShot(0, this, &GameHost::endUnattended);
}

void GameHost::terminated() {
    char byte;
    while (::read(stopPipe[0], &byte, 1) > 0) {
    }
    if (gone || phase == Phase::Over)
        return;
    note(Notice, "partita " + after("di", who) +
                     " interrotta da SIGTERM (arresto del sistema o del servizio): finisce come "
                     "all'uscita, e un record battuto è salvato");
    endAsLeaving();
}

void GameHost::endUnattended() {
    if (phase != Phase::Playing)
        return; // start-up is still unwinding; it ends the game when it returns
    if (dialogs->busy()) {
        // A box still returning: the core goes on from it first.
        QTimer::singleShot(0, this, &GameHost::endUnattended);
        return;
    }
    form->cmdexit_Click();
}

void GameHost::finish(int status) {
    phase = Phase::Over;
    arm();
    note(Info, "partita " + after("di", who) + " finita: " + std::to_string(form->score()) +
                   " punti, " + std::to_string(clicks) + " clic" + refusals());
    channel.send(wire::End{status});
    channel.flush(Clock::now() + std::chrono::seconds(1));
    // After the end is sent: the window need not wait for it.
    keepReserve();
    exit(status);
}

void GameHost::keepReserve() {
    std::string missing;
    try {
        missing = records::Store(directory).keepReserve().value_or("");
    } catch (const records::Failure &failure) {
        missing = failure.what();
    }
    if (!missing.empty()) {
        const std::string shown = loggedName(missing); // escaped, in quotes
        note(Warning, "manca la riserva di spazio per i record: " +
                          shown.substr(1, shown.size() - 2) + "; partita " + after("di", who));
    }
}

void GameHost::logRecord() {
    if (form->savedInReserve())
        note(Warning, "il disco è pieno: record salvato nello spazio di riserva, che va ricreato "
                      "liberando spazio nel disco di " +
                          directory + "; partita " + after("di", who));
    if (const std::string trouble = form->historyTrouble(); !trouble.empty())
        note(Warning, "storia dei record non aggiornata, il record è salvato: " +
                          loggedName(trouble) + "; partita " + after("di", who));
    note(Notice, "record salvato " + after("da", who) + ": " + evidence());
}

// What a record rests on, for whoever reads the journal: the score, the name, the clock at
// each completed board, the cards turned and the seconds played.
std::string GameHost::evidence() const {
    std::string times;
    for (const QString &time : boardTimes)
        times += (times.empty() ? "" : " ") + utf8(time);
    const auto played =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - playStart).count();
    const std::string seconds =
        std::to_string(played / 1000) + "," + std::to_string(played % 1000 / 100);
    return std::to_string(form->score()) + " punti, nome " +
           loggedName(utf8(form->state()[Label::lblnome1])) +
           ", quadri completati con il tempo a " + (times.empty() ? "-" : times) + ", " +
           std::to_string(clicks) + " clic in " + seconds + " s";
}

std::string GameHost::refusals() const {
    return refused == 0 ? "" : ", " + std::to_string(refused) + " atti rifiutati";
}

// A record is a person's: a game played faster than a hand turns cards keeps none.
QString GameHost::vetoRecord() {
    const auto played =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - playStart);
    if (pace::atHandsPace(clicks, played))
        return {};
    note(Warning, "record non salvato " + after("per", who) +
                      ": carte girate più in fretta di una mano (più di " +
                      std::to_string(pace::maxCardsPerSecond) + " al secondo): " + evidence());
    return QStringLiteral("hai girato le carte più in fretta di quanto possa una mano");
}

void GameHost::note(journal::Priority priority, const std::string &line) {
    journal::write(log, priority, line);
}

} // namespace service
