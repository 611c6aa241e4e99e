#pragma once

// The window's side of a game played in the record service: it sends only what the player
// does and keeps what the core says to draw. The cards' values never come: their captions
// stay empty.

#include "game/playedgame.h"
#include "seams/seams.h"

#include <QString>

#include <chrono>
#include <memory>

namespace wire {
class Channel;
struct Packet;
} // namespace wire

namespace client {

class RemoteGame : public PlayedGame {
    Q_OBJECT

public:
    // dialogs: the window's own boxes, which show the core's; ending: the window's end,
    // with the status the core ends with.
    RemoteGame(Dialogs &dialogs, Ending &ending, QString socketPath, QObject *parent = nullptr);
    ~RemoteGame() override;

    // Connects and asks for a game, without waiting for the service to start: the name
    // prompt need not wait. A socket that is missing or refuses (one being restarted) is
    // tried again from the event loop for connectWait. False if it is not connected yet.
    bool open();

    enum class Started { Ready, Busy, Unavailable };
    // Hands the typed name over and waits through start-up, the greeting shown meanwhile,
    // until the board may be shown. Busy: this account has a game in the service already.
    // Unavailable: the service failed before the game began (missing, refusing, closed
    // before the board, silent), and the window plays without it. A name typed after the
    // service stopped waiting for it asks for a game again. A service that breaks off once
    // the game began shows the critical box and ends the window.
    Started start(const QString &name);

    // How long a socket that is missing or refuses is tried again.
    static constexpr std::chrono::milliseconds connectWait{1500};

    const FormState &state() const override { return drawn; }
    std::optional<int> firstCard() const override { return shown.first; }
    bool found(int index) const override { return shown.found[index]; }
    int score() const override { return shown.score; }
    TimeLeft timeLeft() const override { return left; }

    ClickOutcome CMDOK_Click(int index) override;
    void cmdexit_Click() override;
    void help_Click() override;

private:
    bool connectOnce();
    void retry();
    void handle(const wire::Packet &packet);
    void show(int id, const ::Message &box);
    void lost(const QString &reason);

    Dialogs &dialogs;
    Ending &ending;
    const QString socketPath;
    std::unique_ptr<wire::Channel> channel;
    FormState drawn;                    // what the service said to draw
    ClickOutcome shown;                 // the last click's, as the service told it
    TimeLeft left;                      // as the service told it
    std::optional<ClickOutcome> turned; // the answer to the click in flight
    std::chrono::steady_clock::time_point connectDeadline;
    bool retrying = false; // a missing or refusing socket is tried again
    bool started = false;  // the name is handed over
    bool ready = false;
    bool busy = false;
    bool ended = false;
};

} // namespace client
