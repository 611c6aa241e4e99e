/*
 * Runs a program as a child process and turns its exit status and output into a result or a
 * Failure. askHelper calls run, which gives the child a socket as standard input and a pipe as
 * standard output, sends the input, reads until the output ends and then collects the exit status.
 * The order matters: the child's ends are dropped here right after the spawn, and the sending side
 * is shut down before reading, so that each process can see the other's end of data.
 */
#include "records/spawn.h"

#include "records/files.h"
#include "records/helper.h"
#include "records/records.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace records {

using namespace files;

namespace {

// Far beyond its own wait for the lock: only a helper that hangs is given up on.
constexpr auto answerWait = std::chrono::seconds(30);
// With 4000 bytes kept and 1024 arriving, 96 are appended and later pieces add none, so the
// subtraction in run never goes below zero.
constexpr std::size_t maxAnswer = 4096;

// The negative values cannot be mistaken for an exit status, which is 0 to 255.
struct Answer {
    int status = -1; // the exit status; -1 hung, -2 ended by a signal
    std::string output;
};

Answer run(const std::string &program, std::string_view command, std::string_view input) {
    // A socket for its input: send() with MSG_NOSIGNAL cannot kill the game with SIGPIPE.
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0)
        throw Failure(program, systemReason(errno));
    Fd inGame(in[0]), inHelper(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw Failure(program, systemReason(errno));
    Fd outGame(out[0]), outHelper(out[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 lose close-on-exec, so they survive into the program while the
    // originals close.
    posix_spawn_file_actions_adddup2(&actions, inHelper.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outHelper.get(), 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // A blocked signal mask would otherwise be inherited from the calling thread.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    const std::string argument(command);
    char *const argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(argument.c_str()),
                          nullptr};
    char *const environment[] = {nullptr};
    pid_t pid = -1;
    // The error is the return value, not errno.
    const int error =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        throw Failure(program, systemReason(error));
    // While this process held outHelper open, the read below would never see the end of the
    // output.
    inHelper = Fd();
    outHelper = Fd();

    // At most maxHelperInput bytes: they fit in the socket's buffer at once.
    while (!input.empty()) {
        const ssize_t sent = ::send(inGame.get(), input.data(), input.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            break; // it stopped reading: its status tells why
        input.remove_prefix(std::size_t(sent));
    }
    ::shutdown(inGame.get(), SHUT_WR);

    Answer answer;
    // One deadline for the whole output: a piece that arrives does not renew it.
    const auto deadline = std::chrono::steady_clock::now() + answerWait;
    bool hung = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{outGame.get(), POLLIN, 0};
        const int polled = left.count() > 0 ? ::poll(&ready, 1, int(left.count())) : 0;
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0) {
            hung = true;
            break;
        }
        char buffer[1024];
        const ssize_t got = ::read(outGame.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        // Read to the end, kept only up to the bound.
        answer.output.append(buffer, std::min(std::size_t(got), maxAnswer - answer.output.size()));
    }
    // Without this, the waitpid below could block on a child that never exits.
    if (hung)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A hung child keeps -1, though the kill would make it look like -2.
    if (!hung)
        answer.status = WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    return answer;
}

} // namespace

bool askHelper(const std::string &program, std::string_view command, std::string_view input,
               bool notBeatenAllowed) {
    const Answer answer = run(program, command, input);
    switch (answer.status) {
    case helperDone:
        return true;
    case helperNotBeaten:
        if (notBeatenAllowed)
            return false;
        break;
    case helperFailure:
        // "a\nb" gives file "a" and reason "b"; with no line feed or an empty first line, the
        // unexpected-status Failure at the end is thrown instead.
        if (const auto end = answer.output.find('\n'); end != std::string::npos && end > 0)
            throw Failure(answer.output.substr(0, end), answer.output.substr(end + 1));
        break;
    case helperUsage:
        throw Failure(program, "ha rifiutato la richiesta");
    }
    if (answer.status == -1)
        throw Failure(program, "non ha risposto");
    if (answer.status == -2)
        throw Failure(program, "si è interrotto");
    throw Failure(program, "risposta inattesa (stato " + std::to_string(answer.status) + ")");
}

} // namespace records
