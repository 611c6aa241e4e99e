#include "records_fixture.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>
#include <vector>

using namespace recordtest;
using records::Failure;
using records::Saved;
using records::Store;

namespace {

// Compared whole with Failure::reason, so a change of wording in the Store has to be made here
// too.
const QString busyReason = QStringLiteral("i record sono bloccati da un'altra partita");

// What a racing game saves with its score, so that a reader can tell a pair torn apart.
const std::string racer = "giocatore ";
std::string racerOf(int score) {
    return racer + std::to_string(score);
}
// The holder's line that belongs with a score's line: "giocatore 7\r\n" with "7\r\n".
std::string racerLineOf(const std::string &scoreLine) {
    return racer + scoreLine.substr(0, scoreLine.size() - 2) + "\r\n";
}

} // namespace

class RecordsLockTest : public QObject {
    Q_OBJECT

private slots:
    void lockFile_data() {
        // An int and not a Kind, so that -1 can stand for no entry at all; it is cast back only
        // when it is 0 or more.
        QTest::addColumn<int>("kind"); // -1: missing
        QTest::newRow("missing") << -1;
        QTest::newRow("link to a regular file") << int(Kind::LinkToRegular);
        QTest::newRow("FIFO") << int(Kind::Fifo);
        QTest::newRow("folder") << int(Kind::Folder);
    }
    // Without a lock file of its own no game saves, and none waits for ever; reading takes
    // no lock.
    void lockFile() {
        QFETCH(int, kind);
        Directory dir;
        dir.make();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, "Bea\r\n");
        if (kind >= 0)
            dir.plant(records::lockName, Kind(kind));
        // createMissing is not called here, because it would make the lock file that the "missing"
        // row has to do without.
        Store store(dir.path);
        store.setLockWait(std::chrono::milliseconds(200));
        QCOMPARE(store.read().score, std::string("3\r\n"));
        QCOMPARE(q(failureOf([&] { store.saveIfBeaten(9, "Anna"); }).file),
                 q(store.path(records::lockName)));
        // 9 would beat 3, so unchanged bytes show that the save stopped at the lock and not at the
        // comparison.
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));
        if (kind == int(Kind::LinkToRegular))
            QCOMPARE(Directory::bytesOf(dir.privateFile), privateBytes);
    }

    // While another save holds the lock, a game still reads at once, and its own save
    // gives up within its wait instead of hanging.
    void lockHeldByAnotherProcess() {
        Directory dir;
        Store store = dir.storeHolding("3\r\n", "Bea\r\n");
        LockHolder holder(store.path(records::lockName), F_WRLCK);
        store.setLockWait(std::chrono::milliseconds(300));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(store.read().score, std::string("3\r\n"));
        QVERIFY2(clock.elapsed() < 200, "a read waited for the lock");
        clock.restart();
        const Failure failure = failureOf([&] { store.saveIfBeaten(9, "Anna"); });
        QCOMPARE(q(failure.file), q(store.path(records::lockName)));
        QCOMPARE(q(failure.reason), busyReason);
        QVERIFY(clock.elapsed() >= 300);
        QVERIFY2(clock.elapsed() < 3000, "waited far beyond the lock wait");
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));
    }

    // The game that scored 4 waits for the one saving 5, then finds 5 and keeps it.
    void higherRecordSavedMeanwhile() {
        Directory dir;
        Store store = dir.storeHolding("3\r\n", "Bea\r\n");
        QCOMPARE(store.read().score, std::string("3\r\n"));

        LockHolder other(store.path(records::lockName), F_WRLCK);
        std::atomic<int> result = -1;
        std::thread game([&] {
            try {
                result = int(store.saveIfBeaten(4, "Quattro"));
            } catch (const Failure &) {
                result = -2;
            }
        });
        dir.write(records::scoreName, "5\r\n");
        dir.write(records::holderName, "Cinque\r\n");
        other.release();
        game.join();
        QCOMPARE(result.load(), int(Saved::NotBeaten));
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("5\r\n"));
        QCOMPARE(dir.bytes(records::holderName), std::optional<std::string>("Cinque\r\n"));
    }

    // Games saving at once, and one reading all the while: every pair read or left
    // belongs together, and the highest score wins whatever the order.
    void racingSaves() {
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        constexpr int games = 4, scores = 30;
        std::vector<pid_t> children;
        for (int g = 0; g < games; ++g) {
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                int status = 0;
                try {
                    Store own(dir.path);
                    // Interleaved: game g saves g + 1, g + 1 + games, ...
                    for (int s = g + 1; s <= scores; s += games)
                        own.saveIfBeaten(s, racerOf(s));
                } catch (const Failure &) {
                    status = 1;
                }
                ::_exit(status);
            }
            children.push_back(pid);
        }
        int reads = 0;
        bool running = true;
        while (running) {
            const records::Pair pair = store.read();
            ++reads;
            if (!pair.score.empty())
                QCOMPARE(pair.holder, racerLineOf(pair.score));
            running = false;
            for (pid_t pid : children)
                running = running || ::waitpid(pid, nullptr, WNOHANG) == 0;
        }
        for (pid_t pid : children) {
            int status = 0;
            if (::waitpid(pid, &status, 0) == pid)
                QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        QVERIFY(reads > 0);
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("30\r\n"));
        QCOMPARE(dir.bytes(records::holderName), std::optional<std::string>("giocatore 30\r\n"));
    }

    // Twenty games save at once, as twenty instances of the service do at their ends, one
    // reads all the while: no pair is ever torn, and the highest score wins with its own
    // name.
    void twentyAtOnce() {
        Directory dir;
        Store(dir.path).createMissing();
        constexpr int games = 20;
        std::atomic<int> failures = 0;
        std::atomic<bool> go = false;
        std::vector<std::thread> threads;
        for (int g = 1; g <= games; ++g) {
            threads.emplace_back([&, g] {
                while (!go) {
                }
                try {
                    Store(dir.path).saveIfBeaten(g, racerOf(g));
                } catch (const Failure &) {
                    ++failures;
                }
            });
        }
        std::atomic<bool> done = false;
        std::thread watcher([&] {
            for (auto &thread : threads)
                thread.join();
            done = true;
        });
        go = true;
        const Store reader(dir.path);
        int reads = 0;
        do {
            const records::Pair pair = reader.read();
            ++reads;
            if (!pair.score.empty())
                QCOMPARE(pair.holder, racerLineOf(pair.score));
        } while (!done);
        watcher.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(reads > 0);
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("20\r\n"));
        QCOMPARE(dir.bytes(records::holderName), std::optional<std::string>("giocatore 20\r\n"));
    }
};

// The class stands in a source file, so the code moc generates for Q_OBJECT has to be included
// after it.
QTEST_MAIN(RecordsLockTest)
#include "records_lock_test.moc"
