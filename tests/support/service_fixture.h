#pragma once

// The record service as systemd runs it: a socket that starts one memoria-record-service
// per connection, with the connection on its standard input and output and its log in a
// file of the test's.

#include "records_fixture.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>

extern char **environ;

namespace recordtest {

// TEST_SERVICE: the built memoria-record-service.
inline const std::string serviceProgram = TEST_SERVICE;

// A socket bound at path, listening.
inline int listeningSocket(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 64) != 0)
        qFatal("cannot listen on %s", path.c_str());
    return fd;
}

// A connection to path.
inline int connectedSocket(const std::string &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        qFatal("cannot connect to %s", path.c_str());
    return fd;
}

// Runs argv with the given descriptors as 0, 1 and 2 (-1: closed); returns its pid.
inline pid_t spawn(const std::vector<std::string> &arguments, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int wanted[3] = {in, out, err};
    for (int fd = 0; fd < 3; ++fd) {
        if (wanted[fd] < 0)
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_adddup2(&actions, wanted[fd], fd);
    }
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        qFatal("cannot run %s", argv[0]);
    return pid;
}

inline int exitStatusOf(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A record directory, made.
struct MadeDirectory : Directory {
    MadeDirectory() { make(); }
};

class Service {
public:
    // prefix: run before the program, as "strace -o FILE"; it gets the program's arguments.
    // socketPath: where it listens, if not in a folder of its own. suffix: more arguments
    // after the directory.
    explicit Service(std::string directory, std::vector<std::string> prefix = {},
                     const std::string &socketPath = {}, std::vector<std::string> suffix = {})
        : socket(socketPath.empty() ? tmp.path().toStdString() + "/record.socket" : socketPath)
        , directory(std::move(directory))
        , prefix(std::move(prefix))
        , suffix(std::move(suffix)) {
        QVERIFY(::pipe2(stopPipe, O_CLOEXEC) == 0);
        logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        QVERIFY(logFd >= 0);
        listener = listeningSocket(socket);
        loop = std::thread([this] { acceptAll(); });
    }
    ~Service() {
        (void)!::write(stopPipe[1], "x", 1);
        loop.join();
        for (const pid_t pid : instances)
            exitStatusOf(pid);
        for (const int fd : {listener, logFd, stopPipe[0], stopPipe[1]})
            ::close(fd);
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    QTemporaryDir tmp;
    const std::string socket;
    const std::string logPath = tmp.path().toStdString() + "/journal";

    std::string log() const { return Directory::bytesOf(logPath); }

    // The instances started and not yet waited for.
    std::vector<pid_t> running() {
        const std::lock_guard guard(mutex);
        return instances;
    }

    // Waits until every instance started so far has ended.
    void settle() {
        std::vector<pid_t> pids;
        {
            const std::lock_guard guard(mutex);
            pids.swap(instances);
        }
        for (const pid_t pid : pids)
            exitStatusOf(pid);
    }

private:
    void acceptAll() {
        for (;;) {
            pollfd ready[2] = {{listener, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
            if (::poll(ready, 2, -1) < 0 && errno == EINTR)
                continue;
            if (ready[1].revents)
                return;
            const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::vector<std::string> arguments = prefix;
            arguments.insert(arguments.end(), {serviceProgram, "serve", directory});
            arguments.insert(arguments.end(), suffix.begin(), suffix.end());
            const pid_t pid = spawn(arguments, connection, connection, logFd);
            ::close(connection);
            const std::lock_guard guard(mutex);
            instances.push_back(pid);
        }
    }

    std::string directory;
    std::vector<std::string> prefix;
    std::vector<std::string> suffix;
    int stopPipe[2] = {-1, -1};
    int logFd = -1;
    int listener = -1;
    std::mutex mutex;
    std::vector<pid_t> instances;
    std::thread loop;
};

// Sends request whole and returns all the service answers.
inline std::string ask(const std::string &socket, const std::string &request) {
    const int fd = connectedSocket(socket);
    for (std::string_view rest = request; !rest.empty();) {
        const ssize_t sent = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            break;
        rest.remove_prefix(std::size_t(sent));
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[1024];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, std::size_t(got));
    ::close(fd);
    return answer;
}

} // namespace recordtest
