#include "records/client.h"

#include "records/files.h"
#include "records/protocol.h"
#include "records/records.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace records {

using namespace files;

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto retryPause = std::chrono::milliseconds(200);

[[noreturn]] void serviceFailure(const std::string &socketPath, const std::string &reason) {
    throw Failure(socketPath, "il servizio dei record " + reason, Failure::Subject::Service);
}

Fd connectTo(const std::string &socketPath, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        throw Failure(socketPath, systemReason(ENAMETOOLONG), Failure::Subject::Service);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd)
        throw Failure(socketPath, systemReason(errno), Failure::Subject::Service);
    // A full backlog answers EAGAIN at once: try again until the deadline.
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            break;
        if (Clock::now() >= deadline)
            serviceFailure(socketPath, "è occupato");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (errno == ENOENT || errno == ECONNREFUSED)
        serviceFailure(socketPath, "non è in funzione");
    throw Failure(socketPath, systemReason(errno), Failure::Subject::Service);
}

std::string exchange(const std::string &socketPath, std::string_view request,
                     Clock::time_point deadline) {
    const Fd fd = connectTo(socketPath, deadline);
    while (!request.empty()) {
        if (!waitFor(fd.get(), POLLOUT, deadline))
            serviceFailure(socketPath, "non risponde");
        const ssize_t sent = ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (sent < 0)
            break; // it stopped reading: its answer, if any, tells why
        request.remove_prefix(std::size_t(sent));
    }
    ::shutdown(fd.get(), SHUT_WR);

    std::string answer;
    for (;;) {
        if (!waitFor(fd.get(), POLLIN, deadline))
            serviceFailure(socketPath, "non risponde");
        char buffer[1024];
        const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return answer;
        answer.append(buffer, std::size_t(got));
        if (answer.size() > protocol::maxAnswer)
            serviceFailure(socketPath, "ha dato una risposta inattesa");
    }
}

// The lines of text after the status line.
std::string lineOf(std::string_view text, std::size_t index) {
    for (; index > 0; --index) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return {};
        text.remove_prefix(end + 1);
    }
    return std::string(text.substr(0, text.find('\n')));
}

} // namespace

bool askService(const std::string &socketPath, std::string_view request) {
    // A connection dropped without a word (systemd drops those beyond its bound while
    // others stall theirs) is tried again while the wait lasts.
    const auto deadline = Clock::now() + protocol::answerWait;
    std::string answer = exchange(socketPath, request, deadline);
    while (answer.empty() && Clock::now() + retryPause < deadline) {
        std::this_thread::sleep_for(retryPause);
        answer = exchange(socketPath, request, deadline);
    }
    const std::string status = lineOf(answer, 0);
    if (status == std::to_string(protocol::done))
        return true;
    if (status == std::to_string(protocol::notBeaten))
        return false;
    if (status == std::to_string(protocol::failure) && !lineOf(answer, 1).empty())
        throw Failure(lineOf(answer, 1), lineOf(answer, 2));
    if (status == std::to_string(protocol::refused))
        serviceFailure(socketPath, "ha rifiutato la richiesta: " + lineOf(answer, 1));
    if (answer.empty())
        serviceFailure(socketPath, "si è interrotto senza rispondere");
    serviceFailure(socketPath, "ha dato una risposta inattesa");
}

} // namespace records
