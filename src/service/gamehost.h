#pragma once

// The record service's side of one game: the core, Form1, played for the window at the
// other end of the connection. Only what the window draws goes out; the window's acts are
// checked against the rules before they reach the core, and the record is checked and
// saved here when the game ends.

#include "game/form1.h"
#include "game/localgame.h"
#include "journal/journal.h"
#include "platform/systemseams.h"
#include "wire/channel.h"
#include "wire/protocol.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

class QEventLoop;
class QSocketNotifier;
class QTimer;

namespace service {

struct HostLimits {
    // From "play" until the name comes and start-up is over.
    std::chrono::milliseconds startUp{std::chrono::minutes(5)};
    // From start-up on: the 15 minutes and their last tick, then the goodbye and the record
    // message. Past it, the game ends as if the player had left at that moment.
    std::chrono::milliseconds play{std::chrono::minutes(15) + std::chrono::seconds(1) +
                                   std::chrono::seconds(60)};
    // Refused acts a window may send before the game ends: a window sends none.
    int refusals = 20;
};

class GameHost : public QObject {
    Q_OBJECT

public:
    // who: the peer's account as the journal names it. exit: ends the process with the
    // status (never returns in the service).
    GameHost(wire::Channel &channel, std::string directory, std::string who, std::ostream &log,
             HostLimits limits, std::function<void(int)> exit, QObject *parent = nullptr);
    ~GameHost() override;

    // The game starts: the deal, then start-up, which waits for the player's name. From
    // here on SIGTERM (a shutdown, a reboot, the service stopped) ends the game as the exit
    // button answered Yes does: a beaten record is saved.
    void start();

private:
    class WindowDialogs;
    class HostEnding;

    void handle(const wire::Packet &packet);
    void refuse(const std::string &reason);
    void click(int index);
    void leave(const char *why);
    void endAsLeaving();
    void endUnattended();
    void terminated();
    // The bound and the clock's ticks, on the monotonic clock: run whenever a message
    // comes as well as by the timers, so that no flood of messages can hold them back.
    void keepTime();
    void arm();
    void sendLabel(Label label);
    void sendTurned(const ClickOutcome &outcome);
    QString vetoRecord();
    std::string evidence() const;
    std::string refusals() const;
    void finish(int status);
    void note(journal::Priority priority, const std::string &line);
    void logRecord();
    bool offerToLab(int score, const QString &name); // laboffer.cpp
    void keepReserve();

    wire::Channel &channel;
    const std::string directory;
    std::string who;
    std::ostream &log;
    HostLimits limits;
    std::function<void(int)> exit;

    std::unique_ptr<WindowDialogs> dialogs;
    SystemRandom random;
    std::unique_ptr<HostEnding> ending;
    std::unique_ptr<Form1> form;
    std::unique_ptr<LocalGame> game; // its ticks and relays
    using Clock = std::chrono::steady_clock;
    QTimer *wake = nullptr;     // at the bound
    Clock::time_point deadline; // of start-up, then of play
    Clock::time_point playStart;
    QSocketNotifier *stopNotifier = nullptr;
    std::vector<bool> fileWarned = std::vector<bool>(labelCount);

    enum class Phase { StartUp, Playing, Over } phase = Phase::StartUp;
    bool gone = false; // no one answers at the other end any more
    int refused = 0;
    int clicks = 0;
    std::vector<QString> boardTimes; // the clock when each board was completed
};

} // namespace service
