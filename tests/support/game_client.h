#pragma once

// A window as a script plays it: it speaks the game's protocol on the service's socket,
// keeps what the service says, and plays by what it sees, as a player does.

#include "service_fixture.h"

#include "game/pace.h"
#include "wire/protocol.h"

#include <QElapsedTimer>
#include <QTest>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace gametest {

using Message = wire::Packet;
using wire::Verb;

class Client {
public:
    explicit Client(const std::string &socket)
        : fd(recordtest::connectedSocket(socket)) {}
    ~Client() { close(); }
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int descriptor() const { return fd; }

    // False once the service has closed its side.
    bool sendLine(const std::string &line) {
        return ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == ssize_t(line.size());
    }
    bool send(const Message &message) { return sendLine(wire::encode(message)); }

    // Every message until one of verb, which it returns; none on a timeout or the end of
    // the connection. The messages on the way are kept in `seen`.
    std::optional<Message> until(Verb verb, int milliseconds = 5000) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (!lines.empty()) {
                const std::string line = lines.front();
                lines.erase(lines.begin());
                const std::optional<Message> message = wire::decode(line);
                if (!message) {
                    undecoded.push_back(line);
                    continue;
                }
                seen.push_back(*message);
                if (message->verb == verb)
                    return message;
            }
            const qint64 left = milliseconds - clock.elapsed();
            if (closed || left <= 0)
                return std::nullopt;
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, int(left)) <= 0)
                continue;
            char buffer[8192];
            const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                closed = true;
                continue;
            }
            pending.append(buffer, std::size_t(got));
            for (auto end = pending.find('\n'); end != std::string::npos;
                 end = pending.find('\n')) {
                lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
        }
    }
    // True if the service closes the connection within the time.
    bool endsWithin(int milliseconds) {
        until(Verb::Play, milliseconds); // never sent by the service
        return closed;
    }

    // The messages seen since `from` that change what the window draws.
    int drawnSince(std::size_t from) const {
        int n = 0;
        for (std::size_t i = from; i < seen.size(); ++i) {
            const Verb v = seen[i].verb;
            n += v == Verb::Card || v == Verb::Label || v == Verb::Caption ? 1 : 0;
        }
        return n;
    }

    // play, the name, OK to the greeting: the board is ready.
    void begin(const std::string &name = "Anna") {
        QVERIFY(sendLine("play\n"));
        QVERIFY(send({Verb::Name, {}, {name}}));
        answerBox(0);
        QVERIFY(until(Verb::Ready));
        sinceReady.start();
        for (const Message &m : seen)
            QVERIFY2(m.verb != Verb::Card ||
                         wire::as<wire::CardShown>(m).kind == wire::PictureKind::Icon,
                     "a face before any click");
    }

    // Waits until the cards clicked so far were turned at a hand's pace, as a person's are:
    // a record played faster is not kept.
    void handsPace() {
        const qint64 due = qint64(clicks) * 1000 / pace::maxCardsPerSecond + 300;
        QTest::qSleep(int(std::max<qint64>(0, due - sinceReady.elapsed())));
    }

    // Waits for the next box and gives it the answer (0 OK, 1 Yes, 2 No); its text.
    std::string answerBox(int answer) {
        const std::optional<Message> box = until(Verb::Dialog);
        if (!box)
            return "<no box>";
        const wire::Dialog dialog = wire::as<wire::Dialog>(*box);
        send(wire::packet(wire::Answer{dialog.box, wire::BoxAnswer(answer)}));
        return dialog.text;
    }

    struct Clicked {
        int turn = -1; // -1: no answer
        int face = 0;
        int first = -1;
        qint64 nanoseconds = 0;
    };
    // A click and its answer; every face shown on the way is the clicked card's.
    Clicked click(int card) {
        const std::size_t from = seen.size();
        QElapsedTimer clock;
        clock.start();
        clicked.push_back(card);
        if (!send({Verb::Click, {card}, {}}))
            return {};
        const std::optional<Message> answer = until(Verb::Turned);
        if (!answer)
            return {};
        const wire::Turned turned = wire::as<wire::Turned>(*answer);
        Clicked t{int(turned.turn), turned.face, turned.first, clock.nsecsElapsed()};
        for (std::size_t i = from; i < seen.size(); ++i) {
            const Message &m = seen[i];
            if (m.verb != Verb::Card)
                continue;
            const wire::CardShown told = wire::as<wire::CardShown>(m);
            const int k = told.card;
            enabled[k] = told.enabled;
            // A card's state comes whole: a face it already showed may come again.
            const int picture =
                told.kind == wire::PictureKind::Bitmap ? told.picture : -told.picture;
            if (picture > 0 && picture != shown[k] && k != card)
                faceOfAnother = true;
            shown[k] = picture;
        }
        if (t.face > 0)
            faces[card] = t.face;
        ++clicks;
        slowest = std::max(slowest, t.nanoseconds);
        total += t.nanoseconds;
        return t;
    }

    // Plays by memory until the board is completed; false if it never is.
    bool playBoard() {
        faces.fill(0);
        for (int turns = 0; turns < 200; ++turns) {
            const int a = pick(-1);
            const Clicked first = click(a);
            if (first.turn != 1)
                return false;
            const int b = pick(a);
            const Clicked second = click(b);
            if (second.turn == 4) {
                faces.fill(0);
                enabled.fill(true);
                return true;
            }
            if (second.turn != 2 && second.turn != 3)
                return false;
        }
        return false;
    }

    // A card in play whose twin is known, else one not seen yet; with `after`, the twin of
    // that card if known.
    int pick(int after) const {
        for (int i = 0; i < 24; ++i) {
            if (!enabled[i] || faces[i] == 0)
                continue;
            if (after >= 0 && i != after && faces[i] == faces[after])
                return i;
            if (after < 0) {
                for (int j = 0; j < 24; ++j) {
                    if (j != i && enabled[j] && faces[j] == faces[i])
                        return i;
                }
            }
        }
        for (int i = 0; i < 24; ++i) {
            if (i != after && enabled[i] && faces[i] == 0)
                return i;
        }
        for (int i = 0; i < 24; ++i) {
            if (i != after && enabled[i])
                return i;
        }
        return 0;
    }

    std::vector<Message> seen;
    std::vector<int> clicked; // every card clicked, answered or not, in order
    std::vector<std::string> undecoded;
    std::array<int, 24> faces{};
    std::array<bool, 24> enabled = [] {
        std::array<bool, 24> all{};
        all.fill(true);
        return all;
    }();
    bool faceOfAnother = false;  // a face came with another card's click
    std::array<int, 24> shown{}; // a face's bitmap, or minus a back's icon
    int clicks = 0;
    qint64 slowest = 0, total = 0;
    QElapsedTimer sinceReady;

private:
    int fd = -1;
    bool closed = false;
    std::string pending;
    std::vector<std::string> lines;
};

// The set-up of most games: a record directory, the service on it and one window.
struct ServedGame {
    recordtest::MadeDirectory dir;
    recordtest::Service service{dir.path};
    Client window{service.socket};
};

} // namespace gametest
