#pragma once

// One end of a game's connection, window or service: messages of protocol.h over a stream
// socket, read as they come on the event loop and written without ever waiting for the
// peer. However fast the peer sends, a turn of the event loop handles a bounded number of
// messages and reads no more than a bounded backlog, so the loop's timers keep their time.

#include "wire/protocol.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <string>

class QSocketNotifier;

namespace wire {

class Channel : public QObject {
    Q_OBJECT

public:
    // Takes fd, a connected stream socket, and closes it. pending: bytes already read
    // from it that belong to the next messages.
    explicit Channel(int fd, std::string pending = {}, QObject *parent = nullptr);
    ~Channel() override;

    // Called for each message in the order they came, also from within an event loop that
    // a handler runs: a handler may wait for a later message.
    std::function<void(const Packet &)> onMessage;
    // A line that is no message; its bytes as they came.
    std::function<void(const std::string &line)> onInvalid;
    // The peer closed, the connection broke, or it sent a line longer than any message.
    // Called once; nothing is read after it.
    std::function<void()> onClosed;

    // Queued, sent as soon as the socket takes it. False once the connection is closed, or
    // when more than a stalled peer could ever need waits unsent.
    bool send(const Packet &packet);
    template <Message T> bool send(const T &message) { return send(packet(message)); }
    // Waits until everything queued is sent, at most until deadline.
    bool flush(std::chrono::steady_clock::time_point deadline);
    // Reads and handles what comes until done() holds or deadline passes, without the
    // event loop: for an answer the caller cannot go on without. False on a timeout or a
    // closed connection.
    bool waitUntil(const std::function<bool()> &done,
                   std::chrono::steady_clock::time_point deadline);

    bool isOpen() const { return fd >= 0; }

    // No more messages are handled until resume(): for a handler that has let an event
    // loop end, so that what came after its message finds the loop's caller gone on.
    void pause() { paused = true; }
    void resume();

private:
    void readAvailable();
    void writePending();
    void drain();
    void close();

    int fd = -1;
    LineReader reader;
    std::string unsent;
    QSocketNotifier *readable = nullptr;
    QSocketNotifier *writable = nullptr;
    bool drainPosted = false;
    bool paused = false;
    bool peerClosed = false; // the end came: the lines read before it are handled, then close
};

} // namespace wire
