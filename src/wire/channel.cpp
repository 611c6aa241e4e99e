#include "wire/channel.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wire {

namespace {

using Clock = std::chrono::steady_clock;

// A peer that reads nothing still gets a game's whole output, its clock included, from
// this much; more means it will never read.
constexpr std::size_t maxUnsent = 1 << 20;
// Nothing more is read while this much waits to be handled: the rest waits in the socket.
constexpr std::size_t maxUnread = 64 * 1024;
// Messages handled in one turn of the event loop before the loop runs again.
constexpr int linesPerTurn = 64;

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
    if (!pending.empty())
        QTimer::singleShot(0, this, &Channel::drain);
}

Channel::~Channel() {
    if (fd >= 0)
        ::close(fd);
}

bool Channel::send(const Packet &packet) {
    if (fd < 0)
        return false;
    unsent += encode(packet);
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
    while (fd >= 0 && !peerClosed && reader.size() < maxUnread) {
        char buffer[4096];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            // The lines that came before the end still count: closed once they are handled.
            peerClosed = true;
            break;
        }
        reader.feed({buffer, std::size_t(got)});
    }
    drain();
}

// One line at a time from the one reader: a handler that waits in an event loop gets the
// later lines there, in their order, and the rest is handled when it returns. At most
// linesPerTurn lines a call; the next call is posted to the event loop.
void Channel::drain() {
    drainPosted = false;
    for (int handled = 0; fd >= 0 && !paused; ++handled) {
        if (handled == linesPerTurn) {
            if (!drainPosted) {
                drainPosted = true;
                QTimer::singleShot(0, this, &Channel::drain);
            }
            return;
        }
        std::optional<std::string> line = reader.next();
        if (!line) {
            if (reader.overlong() || peerClosed)
                close();
            break;
        }
        if (!drainPosted) {
            // Lines already read never wake the socket again.
            drainPosted = true;
            QTimer::singleShot(0, this, &Channel::drain);
        }
        if (const std::optional<Packet> packet = decode(*line)) {
            if (onMessage)
                onMessage(*packet);
        } else if (onInvalid) {
            onInvalid(*line);
        }
    }
    // Read again once the backlog is handled; what waits meanwhile stays in the socket.
    if (fd >= 0)
        readable->setEnabled(!peerClosed && reader.size() < maxUnread);
}

void Channel::resume() {
    paused = false;
    if (!drainPosted) {
        drainPosted = true;
        QTimer::singleShot(0, this, &Channel::drain);
    }
}

bool Channel::waitUntil(const std::function<bool()> &done, Clock::time_point deadline) {
    while (!done()) {
        if (fd < 0)
            return false;
        drain();
        if (done())
            return true;
        if (fd < 0 || Clock::now() >= deadline)
            return false;
        if (reader.hasLine())
            continue; // more than one turn's lines came already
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
    fd = -1;
    if (onClosed)
        onClosed();
}

} // namespace wire
