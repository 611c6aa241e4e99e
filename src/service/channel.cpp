/*
 * Carries messages both ways over one non-blocking stream socket. Incoming bytes go through the
 * line reader to drain, which decodes each line and calls a handler; outgoing messages gather in
 * one buffer that is written at once, the write notifier taking up what the socket refuses. The
 * waiting calls poll the socket themselves, without the event loop. All paths share the
 * descriptor, and -1 there ends their loops.
 */
#include "service/channel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace remote {

namespace {

using Clock = std::chrono::steady_clock;

// A peer that reads nothing still gets a game's whole output, its clock included, from
// this much; more means it will never read.
constexpr std::size_t maxUnsent = 1 << 20;

// Capped at 60 seconds, so an expired poll need not mean the deadline has passed: with 90 seconds
// left, poll gives up after 60 and the caller must look at the clock again.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(std::min<long long>(left, 60'000));
}

} // namespace

Channel::Channel(int fd, std::string pending, QObject *parent)
    : QObject(parent)
    , fd(fd) {
    reader.feed(pending);
    readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this, &Channel::readAvailable);
    writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    writable->setEnabled(false);
    connect(writable, &QSocketNotifier::activated, this, &Channel::writePending);
    // Deferred to the event loop, so that the owner can set its handlers first.
    if (!pending.empty())
        QTimer::singleShot(0, this, &Channel::drain);
}

Channel::~Channel() {
    if (fd >= 0)
        ::close(fd);
}

bool Channel::send(const Message &message) {
    if (fd < 0)
        return false;
    unsent += encode(message);
    // Checked before writing, with the new message counted in.
    if (unsent.size() > maxUnsent) {
        close();
        return false;
    }
    writePending();
    return fd >= 0;
}

void Channel::writePending() {
    while (fd >= 0 && !unsent.empty()) {
        const ssize_t sent = ::send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (sent <= 0) {
            close();
            return;
        }
        unsent.erase(0, std::size_t(sent));
    }
    // A socket with room would wake the write notifier endlessly, so it is on only while bytes are
    // left.
    if (fd >= 0)
        writable->setEnabled(!unsent.empty());
}

bool Channel::flush(Clock::time_point deadline) {
    while (fd >= 0 && !unsent.empty()) {
        pollfd ready{fd, POLLOUT, 0};
        const int waited = ::poll(&ready, 1, millisecondsUntil(deadline));
        if (waited == 0 && Clock::now() >= deadline)
            return false;
        writePending();
    }
    return fd >= 0;
}

void Channel::readAvailable() {
    while (fd >= 0) {
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            // The lines that came before the end still count.
            drain();
            close();
            return;
        }
        reader.feed({buffer, std::size_t(got)});
    }
    drain();
}

// One line at a time from the one reader: a handler that waits in an event loop gets the
// later lines there, in their order, and the rest is handled when it returns.
void Channel::drain() {
    drainPosted = false;
    while (fd >= 0) {
        std::optional<std::string> line = reader.next();
        if (!line) {
            if (reader.overlong())
                close();
            return;
        }
        // Posted before the handler runs: if lines A and B are here and A's handler runs an event
        // loop, the posted drain hands out B inside it. That drain clears the flag, so B's handler
        // can nest in turn.
        if (!drainPosted) {
            // Lines already read never wake the socket again.
            drainPosted = true;
            QTimer::singleShot(0, this, &Channel::drain);
        }
        if (const std::optional<Message> message = decode(*line)) {
            if (onMessage)
                onMessage(*message);
        } else if (onInvalid) {
            onInvalid(*line);
        }
    }
}

bool Channel::waitUntil(const std::function<bool()> &done, Clock::time_point deadline) {
    while (!done()) {
        if (fd < 0)
            return false;
        // Lines already in the reader would not make poll return, so they are handled before
        // waiting.
        drain();
        if (done())
            return true;
        if (fd < 0 || Clock::now() >= deadline)
            return false;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, millisecondsUntil(deadline)) > 0)
            readAvailable();
    }
    return true;
}

void Channel::close() {
    if (fd < 0)
        return;
    readable->setEnabled(false);
    writable->setEnabled(false);
    ::close(fd);
    // Cleared before onClosed, so a handler that calls send gets false and a second close does
    // nothing.
    fd = -1;
    if (onClosed)
        onClosed();
}

} // namespace remote
