#include "service_fixture.h"

#include "records/protocol.h"
#include "records/service.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <optional>

#include <pwd.h>

using namespace recordtest;
using records::Failure;
using records::Saved;
using records::Store;
namespace protocol = records::protocol;

namespace {

std::string recordOf(const Directory &dir) {
    return dir.bytes(records::scoreName).value_or("<none>") + "|" +
           dir.bytes(records::holderName).value_or("<none>");
}

// A save request as the game sends it: the score's digits, the name's length, the name.
QByteArray save(const QByteArray &digits, const QByteArray &name) {
    return "save\n" + digits + "\n" + QByteArray::number(name.size()) + "\n" + name;
}

std::string saveOf(const std::string &digits, const std::string &name) {
    return save(QByteArray::fromStdString(digits), QByteArray::fromStdString(name)).toStdString();
}

std::string accountName() {
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

} // namespace

class ServiceTest : public QObject {
    Q_OBJECT

private slots:
    void requests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("record"); // tris.txt|ntris.txt after it; empty: unchanged
        // A record is made by playing: a request that names its score is refused whole.
        QTest::newRow("a save that would beat the record")
            << save("7", "Giò") << 64 << QByteArray();
        QTest::newRow("a forged score") << save("32767", "Maxi") << 64 << QByteArray();
        QTest::newRow("a save cut short") << QByteArray("save\n7") << 64 << QByteArray();
        QTest::newRow("create") << QByteArray("create\n") << 0 << QByteArray();
        QTest::newRow("create with more") << QByteArray("create\nx") << 64 << QByteArray();
        QTest::newRow("an unknown command") << QByteArray("delete\n") << 64 << QByteArray();
        QTest::newRow("nothing") << QByteArray() << 64 << QByteArray();
    }
    // What the service takes and what it refuses, and the files after each.
    void requests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        QFETCH(QByteArray, record);
        Directory dir;
        Store(dir.path).createMissing();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, "Anna\r\n");
        const std::string before = recordOf(dir);
        Service service(dir.path);
        const std::string answer = ask(service.socket, request.toStdString());
        QCOMPARE(q(answer.substr(0, answer.find('\n'))), QString::number(status));
        QCOMPARE(q(recordOf(dir)), record.isEmpty() ? q(before) : QString::fromUtf8(record));
    }

    // The game's side: the service's answers come back as the Store's results and failures.
    void throughTheStore() {
        Directory dir;
        Service service(dir.path);
        dir.make();
        Store store(dir.path, service.socket);
        store.createMissing();
        QCOMPARE(dir.mode(records::scoreName), mode_t(0644));
        QCOMPARE(dir.mode(records::lockName), mode_t(0600));
        // A save is the service's own, at the end of a game it played.
        const Failure refused = failureOf([&] { store.saveIfBeaten(3, "Anna"); });
        QCOMPARE(q(refused.reason), QStringLiteral("il servizio dei record ha rifiutato la "
                                                   "richiesta: un record si salva solo giocando"));
        QVERIFY(refused.subject == Failure::Subject::Service);
        QCOMPARE(recordOf(dir), std::string("|"));

        QVERIFY(::unlink(dir.file(records::holderName).c_str()) == 0);
        dir.plant(records::holderName, Kind::Folder);
        const Failure failed = failureOf([&] { store.createMissing(); });
        QCOMPARE(q(failed.file), q(dir.file(records::holderName)));
        QCOMPARE(q(failed.reason), QStringLiteral("non è un file normale"));
        QVERIFY(failed.subject == Failure::Subject::File);

        // A score no game can reach is not even sent.
        QCOMPARE(q(failureOf([&] { store.saveIfBeaten(99999, "Anna"); }).file),
                 q(dir.file(records::scoreName)));
    }

    // The service keeps a reserve for a full disk beside the record files: made at the
    // first request, left alone while the disk has room, and no reader waits for it.
    void reserveIsKept() {
        Directory dir;
        dir.make();
        Service service(dir.path);
        Store store(dir.path, service.socket);
        store.createMissing();
        service.settle();
        const std::string zeros(8192, '\0');
        for (const char *name : {".tris.txt.Scorta", ".ntris.txt.Scorta"}) {
            QCOMPARE(dir.bytes(name), std::optional(zeros));
            QCOMPARE(dir.mode(name), mode_t(0644));
        }
        QElapsedTimer clock;
        clock.start();
        store.read();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        // Kept after a game's save too: service.game.
        QCOMPARE(hiddenEntries(dir.path), QStringList());
        QCOMPARE(q(service.log()), QString()); // no warning
    }

    // Connections dropped unanswered while others flood the socket: the game tries again.
    void droppedConnectionsAreTriedAgain() {
        Directory dir;
        Store(dir.path).createMissing();
        Service service(dir.path);
        QVERIFY(::unlink(dir.file(records::scoreName).c_str()) == 0);
        service.dropNext(3);
        Store(dir.path, service.socket).createMissing();
        QCOMPARE(recordOf(dir), std::string("|"));
    }

    // A service that is not there is known at start-up, by its socket, in Italian.
    void noService() {
        Directory dir;
        dir.make();
        const std::string socket = dir.file("nessuno.socket");
        const Failure missing = failureOf([&] { Store(dir.path, socket).createMissing(); });
        QCOMPARE(q(missing.file), q(socket));
        QCOMPARE(q(missing.reason), QStringLiteral("il servizio dei record non è in funzione"));
        QVERIFY(missing.subject == Failure::Subject::Unreachable);
        // Bound but not listening, as a stopped socket unit leaves it.
        const int bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
        QVERIFY(::bind(bound, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        QElapsedTimer clock;
        clock.start();
        const Failure refused = failureOf([&] { Store(dir.path, socket).createMissing(); });
        QCOMPARE(q(refused.reason), QStringLiteral("il servizio dei record non è in funzione"));
        QVERIFY(refused.subject == Failure::Subject::Unreachable);
        // Tried again for a moment, as a socket being restarted, and no longer: a game
        // without the service soon plays.
        QVERIFY2(clock.elapsed() >= 1000 && clock.elapsed() < 3000,
                 qPrintable(QString::number(clock.elapsed())));
        ::close(bound);
    }

    // A save meets the socket while it is restarted: missing, then bound but refusing, then
    // listening again; it is tried again until the service answers.
    void restartedSocketIsTriedAgain() {
        Directory dir;
        Store(dir.path).createMissing();
        QTemporaryDir place;
        const std::string socket = place.path().toStdString() + "/record.socket";
        std::optional<Service> service;
        std::thread restart([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            const int bound = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
            if (::bind(bound, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                qFatal("cannot bind %s", socket.c_str());
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            ::close(bound);
            ::unlink(socket.c_str());
            service.emplace(dir.path, std::vector<std::string>{}, socket);
        });
        Saved saved = Saved::NotBeaten;
        const Failure failure =
            failureOf([&] { saved = Store(dir.path, socket).saveIfBeaten(4, "Anna"); });
        restart.join();
        // It reached the restarted service, which takes no save: only a game makes a record.
        QCOMPARE(q(failure.reason), QStringLiteral("il servizio dei record ha rifiutato la "
                                                   "richiesta: un record si salva solo giocando"));
        QCOMPARE(saved, Saved::NotBeaten);
        QCOMPARE(recordOf(dir), std::string("|"));
    }

    // A client that stalls, or is stopped, in the middle of its request holds nothing:
    // another game saves at once, and the stalled instance gives up on its own.
    void stalledClientBlocksNoOne() {
        Directory dir;
        Store(dir.path).createMissing();
        Service service(dir.path);
        const int stalled = connectedSocket(service.socket);
        QVERIFY(::send(stalled, "cre", 3, MSG_NOSIGNAL) == 3);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(::unlink(dir.file(records::scoreName).c_str()) == 0);
        Store(dir.path, service.socket).createMissing();
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        char byte;
        // Closed without an answer (reset: the service never took the part it peeked at).
        QVERIFY(::recv(stalled, &byte, 1, 0) <= 0);
        QVERIFY(clock.elapsed() >= protocol::requestWait.count() - 100);
        ::close(stalled);
        service.settle();
        QCOMPARE(recordOf(dir), std::string("|"));
        QVERIFY(service.log().find("<4>richiesta non arrivata per intero da l'utente ") !=
                std::string::npos);
    }

    // A client that sends a byte a second never completes its request: the service's
    // deadline counts from the connection's start, not from the last byte, so the
    // instance ends within the deadline of a few seconds whatever drips in.
    void slowDripIsCutOff() {
        Directory dir;
        Store(dir.path).createMissing();
        QVERIFY(::unlink(dir.file(records::scoreName).c_str()) == 0);
        Service service(dir.path);
        QElapsedTimer clock;
        clock.start();
        const int dripping = connectedSocket(service.socket);
        const std::string request = "create\n";
        bool closed = false;
        for (std::size_t i = 0; i < request.size() && !closed; ++i) {
            closed = ::send(dripping, &request[i], 1, MSG_NOSIGNAL) != 1;
            pollfd ended{dripping, POLLIN, 0};
            closed = closed || ::poll(&ended, 1, 1000) > 0;
        }
        const qint64 elapsed = clock.elapsed();
        ::close(dripping);
        service.settle();
        QVERIFY2(closed, "the service kept the dripping connection to the end of the request");
        QVERIFY2(elapsed >= 4500 && elapsed < 6000, qPrintable(QString::number(elapsed)));
        QCOMPARE(recordOf(dir), std::string("<none>|"));
        QVERIFY(service.log().find("<4>richiesta non arrivata per intero") != std::string::npos);
    }

    // The journal says which account tried a forged score.
    void journalNamesTheAccount() {
        Directory dir;
        Store(dir.path).createMissing();
        Service service(dir.path);
        const std::string account = accountName();
        QVERIFY(!account.empty());
        const std::string who =
            "l'utente " + account + " (uid " + std::to_string(::geteuid()) + ")";
        ask(service.socket, saveOf("32767", "Anna\nrecord salvato da root"));
        ask(service.socket, "delete\n");
        service.settle();
        QCOMPARE(q(service.log()).split(u'\n'),
                 q("<4>richiesta rifiutata da " + who + ": un record si salva solo giocando\n" +
                   "<4>richiesta rifiutata da " + who + ": richiesta sconosciuta\n")
                     .split(u'\n'));
    }

    void loggedName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("plain") << QByteArray("Giò Rossi") << QByteArray("\"Giò Rossi\"");
        QTest::newRow("quotes") << QByteArray("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        // A row for each class that is escaped, with its first and last character.
        QTest::newRow("C0 controls")
            << QByteArray("a\x01\x1b[2J\x1f") << QByteArray("\"a\\x01\\x1b[2J\\x1f\"");
        QTest::newRow("NUL") << QByteArray("a\0b", 3) << QByteArray("\"a\\x00b\"");
        QTest::newRow("line feed and carriage return")
            << QByteArray("a\r\nb") << QByteArray("\"a\\x0d\\x0ab\"");
        QTest::newRow("DEL") << QByteArray("a\x7f") << QByteArray("\"a\\x7f\"");
        QTest::newRow("C1 controls") << QByteArray("\u0080\u0085\u009b\u009f")
                                     << QByteArray("\"\\xc2\\x80\\xc2\\x85\\xc2\\x9b\\xc2\\x9f\"");
        QTest::newRow("no-break space") << QByteArray("a\u00a0b") << QByteArray("\"a\\xc2\\xa0b\"");
        QTest::newRow("Arabic letter mark") << QByteArray("\u061c") << QByteArray("\"\\xd8\\x9c\"");
        QTest::newRow("Ogham space mark")
            << QByteArray("\u1680") << QByteArray("\"\\xe1\\x9a\\x80\"");
        QTest::newRow("spaces of every width")
            << QByteArray("\u2000\u200a") << QByteArray("\"\\xe2\\x80\\x80\\xe2\\x80\\x8a\"");
        QTest::newRow("zero-width space and joiners")
            << QByteArray("\u200b\u200d") << QByteArray("\"\\xe2\\x80\\x8b\\xe2\\x80\\x8d\"");
        QTest::newRow("left-to-right and right-to-left marks")
            << QByteArray("\u200e\u200f") << QByteArray("\"\\xe2\\x80\\x8e\\xe2\\x80\\x8f\"");
        QTest::newRow("line and paragraph separators")
            << QByteArray("\u2028\u2029") << QByteArray("\"\\xe2\\x80\\xa8\\xe2\\x80\\xa9\"");
        QTest::newRow("bidirectional embeddings and overrides")
            << QByteArray("\u202a\u202e") << QByteArray("\"\\xe2\\x80\\xaa\\xe2\\x80\\xae\"");
        QTest::newRow("narrow no-break space")
            << QByteArray("\u202f") << QByteArray("\"\\xe2\\x80\\xaf\"");
        QTest::newRow("medium mathematical space")
            << QByteArray("\u205f") << QByteArray("\"\\xe2\\x81\\x9f\"");
        QTest::newRow("word joiner and invisible operators")
            << QByteArray("\u2060\u2064") << QByteArray("\"\\xe2\\x81\\xa0\\xe2\\x81\\xa4\"");
        QTest::newRow("bidirectional isolates")
            << QByteArray("\u2066\u2069") << QByteArray("\"\\xe2\\x81\\xa6\\xe2\\x81\\xa9\"");
        QTest::newRow("deprecated formatting characters")
            << QByteArray("\u206a\u206f") << QByteArray("\"\\xe2\\x81\\xaa\\xe2\\x81\\xaf\"");
        QTest::newRow("ideographic space")
            << QByteArray("\u3000") << QByteArray("\"\\xe3\\x80\\x80\"");
        QTest::newRow("zero-width no-break space")
            << QByteArray("\ufeff") << QByteArray("\"\\xef\\xbb\\xbf\"");
        QTest::newRow("a run of spaces")
            << QByteArray("a  b   c") << QByteArray("\"a\\x20\\x20b\\x20\\x20\\x20c\"");
        QTest::newRow("a run of spaces at either end")
            << QByteArray("  a  ") << QByteArray("\"\\x20\\x20a\\x20\\x20\"");
        // Their neighbours are text.
        QTest::newRow("single spaces and the characters around each class")
            << QByteArray(" a b ~\u00a1\u061b\u1681\u2010\u2027\u2030\u2065\u2070\u3001\ufefe")
            << QByteArray("\" a b ~\u00a1\u061b\u1681\u2010\u2027\u2030\u2065\u2070\u3001\ufefe\"");
        QTest::newRow("not UTF-8") << QByteArray("Gi\xf2") << QByteArray("\"Gi\\xf2\"");
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << QByteArray("\"\\xc0\\xaf\"");
        QTest::newRow("a surrogate")
            << QByteArray("\xed\xa0\x80") << QByteArray("\"\\xed\\xa0\\x80\"");
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xf4\x90\x80\x80") << QByteArray("\"\\xf4\\x90\\x80\\x80\"");
        QTest::newRow("cut short") << QByteArray("a\xe2\x80") << QByteArray("\"a\\xe2\\x80\"");
    }
    void loggedName() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, logged);
        QCOMPARE(QByteArray::fromStdString(records::loggedName(name.toStdString())), logged);
    }

    // Started without its connection on 0 and 1 the service touches nothing; without a
    // standard error its log still lands nowhere near a record file.
    void closedDescriptors() {
        Directory dir;
        Store(dir.path).createMissing();
        dir.write(records::scoreName, "3\r\n");
        const std::string before = recordOf(dir);
        const std::string complaint = dir.tmp.path().toStdString() + "/stderr";
        const int err = ::open(complaint.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const pid_t noConnection = spawn({serviceProgram, "serve", dir.path}, -1, -1, err);
        ::close(err);
        QCOMPARE(exitStatusOf(noConnection), 1);
        QCOMPARE(recordOf(dir), before);
        QCOMPARE(q(Directory::bytesOf(complaint)),
                 QStringLiteral("<3>memoria-record-service serve: la connessione non è sullo "
                                "standard input e output\n"));

        // Run by hand with nothing open, the files it opens would take 0, 1 and 2, and its
        // complaint would land in the last of them.
        Directory fresh;
        fresh.make();
        fresh.plant(records::lockName, Kind::Folder);
        QCOMPARE(exitStatusOf(spawn({serviceProgram, "create", fresh.path}, -1, -1, -1)), 1);
        QCOMPARE(recordOf(fresh), std::string("|"));

        int pair[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        const pid_t noLog = spawn({serviceProgram, "serve", dir.path}, pair[1], pair[1], -1);
        ::close(pair[1]);
        QVERIFY(::send(pair[0], "create\n", 7, MSG_NOSIGNAL) == 7);
        ::shutdown(pair[0], SHUT_WR);
        QCOMPARE(exitStatusOf(noLog), 0);
        ::close(pair[0]);
        QCOMPARE(recordOf(dir), before);
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }

    // A service that takes the request and never answers fails the game within its bound.
    void answerWaitHasABound() {
        Directory dir;
        dir.make();
        const std::string socket = dir.file("muto.socket");
        const int listener = listeningSocket(socket);
        std::atomic<bool> stop = false;
        std::thread silent([&] {
            std::vector<int> held;
            while (!stop) {
                pollfd ready{listener, POLLIN, 0};
                if (::poll(&ready, 1, 100) > 0)
                    held.push_back(::accept(listener, nullptr, nullptr));
            }
            for (const int fd : held)
                ::close(fd);
        });
        QElapsedTimer clock;
        clock.start();
        const Failure failure = failureOf([&] { Store(dir.path, socket).createMissing(); });
        const qint64 elapsed = clock.elapsed();
        stop = true;
        silent.join();
        ::close(listener);
        QCOMPARE(q(failure.reason), QStringLiteral("il servizio dei record non risponde"));
        QVERIFY2(elapsed >= protocol::answerWait.count() - 100 &&
                     elapsed < protocol::answerWait.count() + 3000,
                 qPrintable(QString::number(elapsed)));
        // Long enough for the service's own wait for the lock, and no longer than a
        // pupil would wait at the end of a game.
        QVERIFY(protocol::answerWait > records::defaultLockWait);
        QVERIFY(protocol::answerWait <= std::chrono::seconds(20));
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
                    Store(dir.path).saveIfBeaten(g, "giocatore " + std::to_string(g));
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
                QCOMPARE(pair.holder,
                         "giocatore " + pair.score.substr(0, pair.score.size() - 2) + "\r\n");
        } while (!done);
        watcher.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(reads > 0);
        QCOMPARE(recordOf(dir), std::string("20\r\n|giocatore 20\r\n"));
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "records_service_test.moc"
