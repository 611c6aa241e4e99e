/*
 * Admits, starts, times and reaps game processes from a single-threaded poll loop. Each turn
 * drains the signals, reaps ended games, accepts what is waiting, then kills overdue games and
 * logs refused connections. Admission holds the counts and Door the processes: an admitted uid is
 * live from admit until ended, which Door calls when the child is reaped or could not be started.
 * Signals arrive through a descriptor, so no handler runs between two steps. The poll timeout
 * comes from the next report and the next game to outlive its bound.
 */
#include "service/door.h"

#include "journal/journal.h"
#include "service/account.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed whole to each game, which is why passedSocket takes the LISTEN_ variables out of it.
extern char **environ;

namespace door {

// The machine's bound is checked first, then the account's live games, then its rate, and the
// first that fails names the verdict. A refusal spends no token; it only adds to closed.
Admission::Verdict Admission::admit(uid_t uid, Clock::time_point now) {
    Account &account = accounts[uid];
    fill(account, now);
    Verdict verdict = Verdict::Admitted;
    if (liveTotal >= bounds.total)
        verdict = Verdict::Full;
    else if (account.live >= bounds.perAccount)
        verdict = Verdict::AccountBusy;
    else if (account.tokens && *account.tokens < 1)
        verdict = Verdict::TooFast;
    if (verdict != Verdict::Admitted) {
        ++account.closed;
        return verdict;
    }
    // An empty optional stands for a full bucket, so with 20 admissions the first one leaves 19.
    // After a burst has spent them all, the next admission needs a whole token, which takes half a
    // second at 20 per 10 s.
    account.tokens = account.tokens.value_or(bounds.admissions) - 1;
    // fill leaves this time alone while the bucket is full. Without setting it here, the next fill
    // would count the time before this admission and top the bucket up at once.
    account.filled = now;
    ++account.live;
    ++liveTotal;
    return verdict;
}

// A uid with nothing live is ignored, so neither count can go below zero.
void Admission::ended(uid_t uid) {
    const auto found = accounts.find(uid);
    if (found == accounts.end() || found->second.live == 0)
        return;
    --found->second.live;
    --liveTotal;
}

// The bucket fills again with time, up to the bound.
void Admission::fill(Account &account, Clock::time_point now) const {
    if (!account.tokens)
        return;
    // With the default bounds, 19 tokens and 0.5 s give 0.5 * 20 / 10 = 1 more, which makes 20 and
    // empties the optional again. A now earlier than filled adds nothing and does not move filled
    // back.
    const double seconds = std::chrono::duration<double>(now - account.filled).count();
    const double added = seconds * bounds.admissions / double(bounds.admissionWindow.count());
    account.tokens = *account.tokens + std::max(0.0, added);
    account.filled = std::max(now, account.filled);
    if (*account.tokens >= bounds.admissions)
        account.tokens.reset();
}

std::vector<Admission::Report> Admission::due(Clock::time_point now, bool all) {
    std::vector<Report> reports;
    for (auto it = accounts.begin(); it != accounts.end();) {
        Account &account = it->second;
        if (account.closed > 0 &&
            (all || !account.reported || now - *account.reported >= bounds.reportEvery)) {
            reports.push_back({it->first, account.closed});
            account.closed = 0;
            account.reported = now;
        }
        // Refilled here too, since an account that has stopped connecting no longer passes through
        // admit and its bucket must become full before the entry can go.
        fill(account, now);
        // An account with nothing live, nothing counted and nothing to report is dropped,
        // so the table holds only who is connecting now.
        const bool quiet = !account.reported || now - *account.reported >= bounds.reportEvery;
        // An entry reported less than reportEvery ago is kept even when idle: dropping it would
        // lose the time of that report, and the account's next refusal would be logged at once.
        if (account.live == 0 && !account.tokens && account.closed == 0 && quiet)
            it = accounts.erase(it);
        else
            ++it;
    }
    return reports;
}

std::optional<Clock::time_point> Admission::nextDue() const {
    std::optional<Clock::time_point> next;
    for (const auto &[uid, account] : accounts) {
        if (account.closed == 0)
            continue;
        // An account never reported is due at the clock's epoch, which is already past, so timeout
        // turns it into a wait of 0.
        const Clock::time_point at =
            account.reported ? *account.reported + bounds.reportEvery : Clock::time_point();
        next = next ? std::min(*next, at) : at;
    }
    return next;
}

// LISTEN_PID must name this process, so variables inherited from a parent that was given a socket
// are ignored. Exactly one descriptor is accepted; any other count gives -1.
int passedSocket() {
    const char *pid = std::getenv("LISTEN_PID");
    const char *fds = std::getenv("LISTEN_FDS");
    if (!pid || !fds || std::strtol(pid, nullptr, 10) != long(::getpid()) ||
        std::strcmp(fds, "1") != 0)
        return -1;
    // The games it starts are not meant for them.
    ::unsetenv("LISTEN_PID");
    ::unsetenv("LISTEN_FDS");
    ::unsetenv("LISTEN_FDNAMES");
    // Marked close-on-exec below, so that the games do not inherit the listening socket.
    constexpr int first = 3; // SD_LISTEN_FDS_START
    ::fcntl(first, F_SETFD, FD_CLOEXEC);
    return first;
}

namespace {

using namespace std::string_literals;
using enum journal::Priority;

// As the journal names an account: "l'utente anna (uid 1001)".
std::string describe(uid_t uid) {
    return service::describe(service::accountOf(uid));
}

struct Game {
    uid_t uid;
    Clock::time_point started;
    // Set once SIGKILL is sent. The entry stays until the process is reaped, and this keeps it
    // from being killed and logged again, or from holding the poll timeout at 0.
    bool killed = false;
};

// What one loop of the door turns over at most before it looks at its signals and clocks
// again: a flood never starves a stop or a bound.
constexpr int acceptsPerTurn = 256;

// Each pid in games holds one live place in admission until it is reaped. Everything runs on one
// thread, so the map and the counts need no lock.
class Door {
public:
    Door(int listener, const std::string &program, const std::vector<std::string> &arguments,
         const Bounds &bounds, std::ostream &log)
        : listener(listener)
        , bounds(bounds)
        , admission(bounds)
        , log(log) {
        argv.push_back(program);
        argv.emplace_back("serve");
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        char path[4096];
        // readlink adds no terminating null, hence the explicit length. If either call fails,
        // selfPath stays empty and replaced() answers false from then on.
        const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (length > 0 && ::stat("/proc/self/exe", &self) == 0)
            selfPath.assign(path, std::size_t(length));
    }

    int run() {
        sigset_t signals;
        sigemptyset(&signals);
        for (const int signal : {SIGTERM, SIGINT, SIGCHLD})
            sigaddset(&signals, signal);
        // The signals must be blocked for signalfd to receive them; otherwise SIGTERM would end
        // the door at once. The mask from before is kept in original for the games.
        if (::sigprocmask(SIG_BLOCK, &signals, &original) != 0 ||
            (signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)) < 0) {
            journal::write(log, Error, "porta del servizio dei record: "s + std::strerror(errno));
            return 1;
        }
        // Accepts until none is waiting, then back to poll: never blocked in accept.
        const int flags = ::fcntl(listener, F_GETFL);
        ::fcntl(listener, F_SETFL, flags | O_NONBLOCK);
        journal::write(log, Info, "servizio dei record in ascolto");
        while (!stopping) {
            // revents start at 0, so after an interrupted poll the listener is not taken as ready.
            pollfd ready[2] = {{signalFd, POLLIN, 0}, {listener, POLLIN, 0}};
            if (::poll(ready, 2, timeout()) < 0 && errno != EINTR)
                break;
            handleSignals();
            // Reaping comes before accepting, so that a game that has just ended frees its place
            // for a connection already waiting.
            reapAll();
            if (games.empty() && replaced()) {
                // The connection waiting, if any, stays in the socket's queue for the next.
                journal::write(log, Notice,
                               "servizio dei record aggiornato: la prossima connessione avvia "
                               "il programma nuovo");
                return 0;
            }
            if (!stopping && (ready[1].revents & POLLIN))
                acceptSome();
            const Clock::time_point now = Clock::now();
            boundGames(now);
            report(now);
        }
        return stop();
    }

private:
    int timeout() const {
        std::optional<Clock::time_point> next = admission.nextDue();
        for (const auto &[pid, game] : games) {
            if (!game.killed)
                next = next ? std::min(*next, game.started + bounds.gameLife)
                            : game.started + bounds.gameLife;
        }
        if (!next)
            return -1;
        // Rounded up: with 0.4 ms left, rounding down would give 0 and poll would spin until the
        // deadline. A longer wait is cut to 60 s and worked out again on the next turn; a game's
        // 22 minutes pass in several such waits.
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
        return int(std::clamp<long long>(wait, 0, 60'000));
    }

    // An upgrade put a new program where this one was: games started from here on are its.
    bool replaced() const {
        // Compares the inode and device at the path with those taken at the start; a path that no
        // longer resolves counts as replaced too.
        struct stat now {};
        return !selfPath.empty() && (::stat(selfPath.c_str(), &now) != 0 ||
                                     now.st_ino != self.st_ino || now.st_dev != self.st_dev);
    }

    void handleSignals() {
        signalfd_siginfo info;
        // Reads until the non-blocking descriptor is empty. SIGCHLD needs no action here: its
        // arrival wakes poll, and reapAll asks the kernel which children ended.
        while (::read(signalFd, &info, sizeof info) == ssize_t(sizeof info)) {
            if (info.ssi_signo == SIGTERM || info.ssi_signo == SIGINT)
                stopping = true;
        }
    }

    void acceptSome() {
        for (int i = 0; i < acceptsPerTurn; ++i) {
            // Close-on-exec keeps this connection out of games started for others.
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    outOfRoom();
                return; // EAGAIN: none is waiting
            }
            ucred peer{};
            socklen_t size = sizeof peer;
            if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
                ::close(connection);
                continue;
            }
            // The close that follows runs in both cases. A refused client just sees the connection
            // end; for an admitted one the game has its own copies, and a copy left open here
            // would keep the client from seeing the end when the game exits.
            if (admission.admit(peer.uid, Clock::now()) == Admission::Verdict::Admitted)
                startGame(connection, peer.uid);
            ::close(connection);
        }
    }

    // Out of descriptors: said once, and the next turn tries again.
    void outOfRoom() {
        if (!saidOutOfRoom)
            journal::write(log, Error, "porta del servizio dei record: "s + std::strerror(errno));
        saidOutOfRoom = true;
    }

    void startGame(int connection, uid_t uid) {
        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 do not carry close-on-exec, so descriptors 0 and 1 survive into
        // the game.
        posix_spawn_file_actions_adddup2(&actions, connection, 0);
        posix_spawn_file_actions_adddup2(&actions, connection, 1);
        posix_spawnattr_init(&attributes);
        // The game gets the signals as systemd would give them to a service of its own.
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGTERM, SIGINT, SIGCHLD, SIGPIPE})
            sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // A signal mask is inherited through exec. With the door's own mask the game would keep
        // SIGTERM blocked, and stop() would have to wait out its deadline and kill it.
        posix_spawnattr_setsigmask(&attributes, &original);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        // The pointers refer to the strings in argv, which live as long as the door; the list must
        // end with a null.
        std::vector<char *> pointers;
        for (std::string &argument : argv)
            pointers.push_back(argument.data());
        pointers.push_back(nullptr);
        pid_t pid = -1;
        // This same program, even if a newer one was installed over it meanwhile: a door
        // and its games are always of one version.
        const int error =
            ::posix_spawn(&pid, "/proc/self/exe", &actions, &attributes, pointers.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // posix_spawn returns the error instead of setting errno. The live place is given back,
        // but the token spent by admit is not.
        if (error != 0) {
            admission.ended(uid);
            journal::write(log, Error,
                           "partita non avviata per " + describe(uid) + ": " +
                               std::strerror(error));
            return;
        }
        // Even a game that has already exited is found later, since reapAll runs on this same
        // thread after this entry is made.
        games[pid] = {uid, Clock::now()};
    }

    void reapAll() {
        for (;;) {
            int status = 0;
            // Loops because several ends can merge into one SIGCHLD. 0 means that the children
            // left are still running, -1 that there are none.
            const pid_t pid = ::waitpid(-1, &status, WNOHANG);
            if (pid <= 0)
                return;
            const auto found = games.find(pid);
            if (found == games.end())
                continue;
            admission.ended(found->second.uid);
            games.erase(found);
        }
    }

    // Only sends the kill: the account's place stays taken until reapAll sees the process gone.
    void boundGames(Clock::time_point now) {
        for (auto &[pid, game] : games) {
            if (game.killed || now - game.started < bounds.gameLife)
                continue;
            ::kill(pid, SIGKILL);
            game.killed = true;
            journal::write(log, Warning,
                           "partita terminata per " + describe(game.uid) + ": durava da più di " +
                               std::to_string(bounds.gameLife.count()) + " s");
        }
    }

    void report(Clock::time_point now, bool all = false) {
        for (const Admission::Report &closed : admission.due(now, all))
            journal::write(log, Warning,
                           "connessioni chiuse per " + describe(closed.uid) + ": " +
                               std::to_string(closed.closed) +
                               " (troppe insieme o troppo in fretta)");
    }

    // Every game ends as its player leaving would, its record saved; then the door.
    int stop() {
        // Writes the pending counts even if their interval has not passed, as no later turn will.
        report(Clock::now(), true);
        const std::size_t running = games.size();
        journal::write(log, Notice,
                       "arresto del servizio dei record: " + std::to_string(running) +
                           " partite da chiudere");
        for (const auto &[pid, game] : games)
            ::kill(pid, SIGTERM);
        // One deadline shared by all the games, not one for each. The listener is no longer
        // polled, so nothing new is accepted meanwhile.
        const Clock::time_point deadline = Clock::now() + bounds.stopWait;
        while (!games.empty() && Clock::now() < deadline) {
            // Waits at most 100 ms at a time, so the deadline is checked even if no signal comes.
            pollfd ready{signalFd, POLLIN, 0};
            ::poll(&ready, 1, 100);
            handleSignals();
            reapAll();
        }
        const std::size_t killed = games.size();
        for (const auto &[pid, game] : games)
            ::kill(pid, SIGKILL);
        // Blocks until each killed game is collected, or until waitpid fails.
        for (pid_t pid; !games.empty() && (pid = ::waitpid(-1, nullptr, 0)) > 0;)
            games.erase(pid);
        if (killed > 0)
            journal::write(log, Error,
                           "arresto del servizio dei record: " + std::to_string(killed) +
                               " partite non finite in tempo, terminate");
        // With 5 running at the stop and 1 still there at the deadline, this line reports 4.
        journal::write(log, Notice,
                       "servizio dei record fermato: " + std::to_string(running - killed) +
                           " partite chiuse");
        return 0;
    }

    const int listener;
    const Bounds bounds;
    Admission admission;
    std::ostream &log;
    std::vector<std::string> argv;
    std::map<pid_t, Game> games;
    std::string selfPath;
    struct stat self {};
    // The mask the door was started with, filled by run() before a game can start.
    sigset_t original{};
    int signalFd = -1;
    bool stopping = false;
    bool saidOutOfRoom = false;
};

} // namespace

int run(int listener, const std::string &program, const std::vector<std::string> &arguments,
        const Bounds &bounds, std::ostream &log) {
    return Door(listener, program, arguments, bounds, log).run();
}

} // namespace door
