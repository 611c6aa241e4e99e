/*
 * Sends one request over a Unix stream socket and turns the answer into true, false or a Failure.
 * askService makes an exchange, which connects, sends, shuts down its sending side and reads until
 * the service closes. An empty answer leads to a fresh exchange while time is left; any other is
 * judged by its status line. The deadlines are fixed once at the start and passed down, so retries
 * at either level share one wait instead of adding to it.
 */
#include "records/client.h"

#include "records/files.h"
#include "records/protocol.h"
#include "records/records.h"

#include <cerrno>
#include <chrono>
#include <algorithm>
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

[[noreturn]] void serviceFailure(const std::string &socketPath, const std::string &reason,
                                 Failure::Subject subject = Failure::Subject::Service) {
    throw Failure(socketPath, "il servizio dei record " + reason, subject);
}

[[noreturn]] void unreachable(const std::string &socketPath, const std::string &reason) {
    serviceFailure(socketPath, reason, Failure::Subject::Unreachable);
}

Fd connectTo(const std::string &socketPath, Clock::time_point deadline,
             Clock::time_point refusedDeadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the closing NUL: with the 108 bytes Linux gives it, a path of 107
    // bytes fits and one of 108 is refused.
    if (socketPath.size() >= sizeof address.sun_path)
        throw Failure(socketPath, systemReason(ENAMETOOLONG), Failure::Subject::Service);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    for (;;) {
        // A new socket for each try: one whose connection failed may not connect again.
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd)
            throw Failure(socketPath, systemReason(errno), Failure::Subject::Service);
        int error = 0;
        do {
            error = ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address),
                              sizeof address) == 0
                        ? 0
                        : errno;
        } while (error == EINTR);
        if (error == 0)
            return fd;
        // A full backlog (EAGAIN) is tried again until the deadline; a socket being
        // restarted is missing or refuses for a moment, tried again for as long as the
        // caller waits for one to come back.
        const bool busy = error == EAGAIN;
        const bool restarting = error == ENOENT || error == ECONNREFUSED;
        const auto now = Clock::now();
        // The time is looked at after a try has failed, so there is one try even when the deadline
        // has already passed.
        if (busy && now >= deadline)
            unreachable(socketPath, "è occupato");
        // The refused wait can shorten the time for retries but never stretch it beyond the
        // overall deadline.
        if (restarting && now >= std::min(deadline, refusedDeadline))
            unreachable(socketPath, "non è in funzione");
        if (!busy && !restarting)
            unreachable(socketPath, "non si raggiunge: " + systemReason(error));
        std::this_thread::sleep_for(busy ? std::chrono::milliseconds(20) : retryPause / 4);
    }
}

std::string exchange(const std::string &socketPath, std::string_view request,
                     Clock::time_point deadline, Clock::time_point refusedDeadline) {
    const Fd fd = connectTo(socketPath, deadline, refusedDeadline);
    while (!request.empty()) {
        // The socket does not block, so readiness is awaited here; an EAGAIN from send just leads
        // back to this wait.
        if (!waitFor(fd.get(), POLLOUT, deadline))
            unreachable(socketPath, "non risponde");
        // MSG_NOSIGNAL turns writing to a closed peer into an error here instead of a SIGPIPE,
        // which would end the game by default.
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
            unreachable(socketPath, "non risponde");
        char buffer[1024];
        const ssize_t got = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the service closed its side. An error ends the reading too, and what came
        // before it is returned for the caller to judge.
        if (got <= 0)
            return answer;
        answer.append(buffer, std::size_t(got));
        if (answer.size() > protocol::maxAnswer)
            serviceFailure(socketPath, "ha dato una risposta inattesa");
    }
}

// The lines of text after the status line.
std::string lineOf(std::string_view text, std::size_t index) {
    // Index 0 is the status line. In "2\nfile\nreason\n" index 1 gives file and index 2 gives
    // reason; an index with no line gives an empty string.
    for (; index > 0; --index) {
        const auto end = text.find('\n');
        if (end == std::string_view::npos)
            return {};
        text.remove_prefix(end + 1);
    }
    return std::string(text.substr(0, text.find('\n')));
}

} // namespace

bool askService(const std::string &socketPath, std::string_view request,
                std::chrono::milliseconds refusedWait) {
    // A connection dropped without a word (systemd drops those beyond its bound while
    // others stall theirs) is tried again while the wait lasts.
    const auto start = Clock::now();
    const auto deadline = start + protocol::answerWait;
    const auto refusedDeadline = start + refusedWait;
    std::string answer = exchange(socketPath, request, deadline, refusedDeadline);
    // The pause is counted in before sleeping, so that another exchange is not begun with no time
    // left for it.
    while (answer.empty() && Clock::now() + retryPause < deadline) {
        std::this_thread::sleep_for(retryPause);
        answer = exchange(socketPath, request, deadline, refusedDeadline);
    }
    const std::string status = lineOf(answer, 0);
    if (status == std::to_string(protocol::done))
        return true;
    if (status == std::to_string(protocol::notBeaten))
        return false;
    // A failure that names no file is not reported as one: it falls through to the unexpected
    // answer at the end.
    if (status == std::to_string(protocol::failure) && !lineOf(answer, 1).empty())
        throw Failure(lineOf(answer, 1), lineOf(answer, 2));
    if (status == std::to_string(protocol::refused))
        serviceFailure(socketPath, "ha rifiutato la richiesta: " + lineOf(answer, 1));
    if (answer.empty())
        unreachable(socketPath, "si è interrotto senza rispondere");
    serviceFailure(socketPath, "ha dato una risposta inattesa");
}

} // namespace records
