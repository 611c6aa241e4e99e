#include "service_fixture.h"

#include "service/door.h"

#include <QElapsedTimer>

#include <sys/wait.h>

using namespace recordtest;
using door::Admission;
using door::Clock;
using Verdict = door::Admission::Verdict;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(Verdict)

namespace {

// The door run as systemd runs it, on a socket of the test's, its log in a file.
class Door {
public:
    explicit Door(const std::string &directory, std::vector<std::string> bounds = {},
                  const std::string &program = serviceProgram) {
        records::Store(directory).createMissing();
        const int listener = listeningSocket(socket);
        const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        std::vector<std::string> arguments{program, "door", directory};
        arguments.insert(arguments.end(), bounds.begin(), bounds.end());
        std::vector<char *> argv;
        for (std::string &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid = ::fork();
        if (pid == 0) {
            ::dup2(listener, 3);
            ::dup2(logFd, 2);
            ::setenv("LISTEN_FDS", "1", 1);
            ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(listener);
        ::close(logFd);
    }
    ~Door() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            exitStatusOf(pid);
        }
    }

    // SIGTERM, then its exit status.
    int stop() {
        ::kill(pid, SIGTERM);
        const int status = exitStatusOf(pid);
        pid = -1;
        return status;
    }

    std::string log() const { return Directory::bytesOf(logPath); }
    int linesWith(const std::string &text) const {
        const std::string all = log();
        int count = 0;
        for (auto at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

    QTemporaryDir tmp;
    const std::string socket = tmp.path().toStdString() + "/record.socket";
    const std::string logPath = tmp.path().toStdString() + "/journal";
    pid_t pid = -1;
};

// Whether the other end closes fd within wait, having sent nothing or anything.
bool closedWithin(int fd, std::chrono::milliseconds wait) {
    const auto deadline = Clock::now() + wait;
    char buffer[4096];
    while (Clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
    }
    return false;
}

// A game asked for: true once the game process sends its first message.
bool gameStarts(int fd) {
    if (::send(fd, "play\n", 5, MSG_NOSIGNAL) != 5)
        return false;
    pollfd ready{fd, POLLIN, 0};
    char byte;
    return ::poll(&ready, 1, 5000) == 1 && ::recv(fd, &byte, 1, MSG_PEEK) == 1;
}

bool eventually(const std::function<bool()> &condition, std::chrono::milliseconds wait = 5s) {
    const auto deadline = Clock::now() + wait;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

} // namespace

class DoorTest : public QObject {
    Q_OBJECT

private slots:
    void admission_data() {
        // Each step: the account (uid) that connects, or -uid - 1 for one of its
        // connections ending, then the verdict expected; seconds since the first step.
        QTest::addColumn<QList<int>>("uids");
        QTest::addColumn<QList<int>>("at");
        QTest::addColumn<QList<Verdict>>("verdicts");
        const auto in = Verdict::Admitted, busy = Verdict::AccountBusy, fast = Verdict::TooFast,
                   full = Verdict::Full;
        // A game and one being started; the third waits for one of them to end.
        QTest::newRow("two at once for one account")
            << QList<int>{7, 7, 7, -8, 7} << QList<int>{0, 0, 0, 1, 1}
            << QList<Verdict>{in, in, busy, in, in};
        // Another account is counted apart, whatever the first does.
        QTest::newRow("another account")
            << QList<int>{7, 7, 7, 7, 8, 8} << QList<int>{0, 0, 0, 0, 0, 0}
            << QList<Verdict>{in, in, busy, busy, in, in};
        // The bound in time: 3 at once here, and 3 more in each 10 s after.
        QTest::newRow("too fast, then again")
            << QList<int>{7, -8, 7, -8, 7, -8, 7, 8, 7, -8, 7, 7}
            << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 10}
            << QList<Verdict>{in, in, in, in, in, in, fast, in, in, in, fast, in};
        // The machine's bound, 4 here, holds for everyone; an end makes room.
        QTest::newRow("full") << QList<int>{1, 2, 3, 4, 5, -2, 5} << QList<int>{0, 0, 0, 0, 0, 0, 0}
                              << QList<Verdict>{in, in, in, in, full, in, in};
    }
    // Who gets in, whoever else connects.
    void admission() {
        QFETCH(QList<int>, uids);
        QFETCH(QList<int>, at);
        QFETCH(QList<Verdict>, verdicts);
        door::Bounds bounds;
        bounds.admissions = 3;
        bounds.total = 4;
        Admission admission(bounds);
        const Clock::time_point start{};
        for (qsizetype i = 0; i < uids.size(); ++i) {
            const auto now = start + std::chrono::seconds(at[i]);
            if (uids[i] < 0) {
                admission.ended(uid_t(-uids[i] - 1));
                continue;
            }
            QCOMPARE(admission.admit(uid_t(uids[i]), now), verdicts[i]);
        }
    }

    // What the door closed goes to the journal at once, then at most once a minute for
    // each account, with the count since the last line.
    void reports() {
        Admission admission(door::Bounds{});
        const Clock::time_point start{};
        QVERIFY(admission.due(start).empty());
        QCOMPARE(admission.nextDue(), std::nullopt);
        for (int i = 0; i < 2; ++i)
            QCOMPARE(admission.admit(7, start), Verdict::Admitted);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(admission.admit(7, start), Verdict::AccountBusy);
        QCOMPARE(admission.admit(8, start), Verdict::Admitted);
        auto reports = admission.due(start);
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports[0].uid, uid_t(7));
        QCOMPARE(reports[0].closed, 5L);
        for (int i = 0; i < 1000; ++i)
            admission.admit(7, start + 1s);
        QVERIFY(admission.due(start + 59s).empty());
        QCOMPARE(admission.nextDue(), start + 60s);
        reports = admission.due(start + 60s);
        QCOMPARE(reports.size(), std::size_t(1));
        QCOMPARE(reports[0].closed, 1000L);
        // As the door stops, what is left is said at once.
        QCOMPARE(admission.admit(7, start + 61s), Verdict::AccountBusy);
        QVERIFY(admission.due(start + 62s).empty());
        QCOMPARE(admission.due(start + 62s, true).size(), std::size_t(1));
        QVERIFY(admission.due(start + 200s).empty());
    }

    // A game through the door, and again and again once each ends: the door reaps its
    // games, or their count would keep the account out.
    void gamesOneAfterAnother() {
        Directory dir;
        Door door(dir.path);
        QVERIFY(eventually([&] { return QFile::exists(q(door.socket)); }));
        for (int i = 0; i < 5; ++i) {
            const int fd = connectedSocket(door.socket);
            QVERIFY2(gameStarts(fd), std::to_string(i).c_str());
            ::close(fd);
            QVERIFY(
                eventually([&] { return door.linesWith("finita senza la finestra") == i + 1; }));
        }
        QCOMPARE(door.linesWith("connessioni chiuse"), 0);
    }

    // One account's loop costs the door an accept and a close: no game process past the
    // bound in time, one journal line for all it closed, and its own game goes on.
    void loopIsClosedAtTheDoor() {
        Directory dir;
        Door door(dir.path);
        QVERIFY(eventually([&] { return QFile::exists(q(door.socket)); }));
        const int game = connectedSocket(door.socket);
        QVERIFY(gameStarts(game));
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000)
            ::close(connectedSocket(door.socket));
        // Every admitted one is served, and says it got no request.
        const auto served = [&] {
            return door.linesWith("richiesta non arrivata") +
                   door.linesWith("richiesta sconosciuta");
        };
        // What is left of the bucket now: the next are closed at once.
        int closedAtOnce = 0;
        for (int i = 0; i < 10; ++i) {
            const int fd = connectedSocket(door.socket);
            closedAtOnce += closedWithin(fd, 200ms) ? 1 : 0;
            ::close(fd);
        }
        QVERIFY(closedAtOnce >= 8);
        const qint64 took = clock.elapsed();
        // The first of them are admitted, as windows being started: 20 at once, then 2 a
        // second.
        const int admitted = 20 + 2 * int(took / 1000 + 1);
        std::this_thread::sleep_for(500ms);
        QVERIFY2(served() > 0 && served() <= admitted, door.log().c_str());
        QCOMPARE(door.linesWith("connessioni chiuse"), 1);
        // The game begun before is still there.
        QVERIFY(::send(game, "help\n", 5, MSG_NOSIGNAL) == 5);
        QVERIFY(!closedWithin(game, 300ms));
        ::close(game);
    }

    // A game process past its life is killed, whatever it is doing, and the journal says so.
    void gameLifeBound() {
        Directory dir;
        Door door(dir.path, {"60", "60", "2"});
        QVERIFY(eventually([&] { return QFile::exists(q(door.socket)); }));
        const int game = connectedSocket(door.socket);
        QVERIFY(gameStarts(game));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(closedWithin(game, 5s));
        QVERIFY2(clock.elapsed() > 1000, std::to_string(clock.elapsed()).c_str());
        QVERIFY(eventually([&] { return door.linesWith("durava da più di 2 s") == 1; }));
        ::close(game);
    }

    // A stop ends every game before the door ends, and the journal says so.
    void stopEndsTheGames() {
        Directory dir;
        auto door = std::make_unique<Door>(dir.path);
        QVERIFY(eventually([&] { return QFile::exists(q(door->socket)); }));
        const int game = connectedSocket(door->socket);
        QVERIFY(gameStarts(game));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(door->stop(), 0);
        QVERIFY2(clock.elapsed() < 5000, std::to_string(clock.elapsed()).c_str());
        QVERIFY(closedWithin(game, 1s));
        QCOMPARE(door->linesWith("1 partite da chiudere"), 1);
        QCOMPARE(door->linesWith("servizio dei record fermato: 1 partite chiuse"), 1);
        ::close(game);
    }

    // An upgrade replaces the program: the games running go on, then the door ends, and the
    // socket starts the new program for the next connection.
    void endsOnceReplaced() {
        Directory dir;
        const QTemporaryDir bin;
        const QString program = bin.path() + "/memoria-record-service";
        QVERIFY(QFile::copy(q(serviceProgram), program));
        Door door(dir.path, {}, program.toStdString());
        QVERIFY(eventually([&] { return QFile::exists(q(door.socket)); }));
        const int game = connectedSocket(door.socket);
        QVERIFY(gameStarts(game));
        QVERIFY(QFile::copy(q(serviceProgram), program + ".new"));
        QVERIFY(::rename((program + ".new").toLocal8Bit(), program.toLocal8Bit()) == 0);
        // A connection while the game runs: the old door takes it.
        const int another = connectedSocket(door.socket);
        QVERIFY(gameStarts(another));
        ::close(another);
        QVERIFY(::send(game, "help\n", 5, MSG_NOSIGNAL) == 5);
        QVERIFY(!closedWithin(game, 300ms));
        ::close(game);
        int status = -1;
        QVERIFY(eventually([&] { return ::waitpid(door.pid, &status, WNOHANG) == door.pid; }));
        door.pid = -1;
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QCOMPARE(door.linesWith("servizio dei record aggiornato"), 1);
    }

    // Started by hand without a socket, it says why and ends.
    void noSocket() {
        Directory dir;
        const QTemporaryDir tmp;
        const std::string logPath = tmp.path().toStdString() + "/log";
        const int logFd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const pid_t pid = spawn({serviceProgram, "door", dir.path}, -1, -1, logFd);
        ::close(logFd);
        QCOMPARE(exitStatusOf(pid), 1);
        QVERIFY(Directory::bytesOf(logPath).find("LISTEN_FDS") != std::string::npos);
    }
};

QTEST_GUILESS_MAIN(DoorTest)
#include "service_door_test.moc"
