#pragma once

// The record service's door: one resident process that accepts every connection to the
// socket itself, counts who connects before it reads a byte, and runs each admitted game
// in a process of its own. Standard library and POSIX only.

#include <chrono>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace door {

using Clock = std::chrono::steady_clock;

struct Bounds {
    // Connections one account holds at once: its game and the one a new window is starting.
    int perAccount = 2;
    // Admissions of one account: at most this many at once, and again as many in each
    // window of time after (a bucket that fills at admissions / admissionWindow). A window
    // needs one or two a game.
    int admissions = 20;
    std::chrono::seconds admissionWindow{10};
    // Connections at once, for the whole machine.
    int total = 64;
    // A game process past this is killed: the game bounds itself well before.
    std::chrono::seconds gameLife{22 * 60};
    // An account's closed connections are logged at most once in this.
    std::chrono::seconds reportEvery{60};
    // On a stop, how long the games have to end and save before they are killed.
    std::chrono::seconds stopWait{20};
};

// Who gets in: the counts of the door, with the time passed in, so that they are tested
// without a socket or a clock.
class Admission {
public:
    enum class Verdict { Admitted, AccountBusy, TooFast, Full };

    explicit Admission(const Bounds &bounds)
        : bounds(bounds) {}

    // Admitted: the connection counts as live until ended(uid). Otherwise it is counted as
    // closed for the account's next report.
    Verdict admit(uid_t uid, Clock::time_point now);
    void ended(uid_t uid);
    int live() const { return liveTotal; }

    struct Report {
        uid_t uid;
        long closed;
    };
    // The accounts whose closed connections are due to be logged now: at once for the
    // first, then at most once in reportEvery (all: every count, as the door stops); each
    // report's count starts again at 0.
    std::vector<Report> due(Clock::time_point now, bool all = false);
    // When due() next has something to say, if ever.
    std::optional<Clock::time_point> nextDue() const;

private:
    struct Account {
        int live = 0;
        std::optional<double> tokens; // admissions left; none: a full bucket
        Clock::time_point filled;
        long closed = 0;
        std::optional<Clock::time_point> reported;
    };
    void fill(Account &account, Clock::time_point now) const;

    Bounds bounds;
    std::map<uid_t, Account> accounts;
    int liveTotal = 0;
};

// Runs the door on listener (a listening stream socket) until SIGTERM or SIGINT, or until
// its own program is replaced and no game is left: each admitted connection becomes the
// standard input and output of this program's `serve arguments...` (program: its name
// there), its standard error the door's. Returns the exit status. log gets the door's
// lines, each with its priority ("<4>").
int run(int listener, const std::string &program, const std::vector<std::string> &arguments,
        const Bounds &bounds, std::ostream &log);

// The listening socket systemd passed (LISTEN_FDS, for this process), or -1.
int passedSocket();

} // namespace door
