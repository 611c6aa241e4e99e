#include "service_fixture.h"

#include "service/journal.h"
#include "wire/protocol.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <optional>

#include <pwd.h>

using namespace recordtest;
using records::Store;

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
        // A record is made by playing: a request that names its score is refused whole.
        QTest::newRow("a save that would beat the record") << save("7", "Giò");
        QTest::newRow("a forged score") << save("32767", "Maxi");
        QTest::newRow("a save cut short") << QByteArray("save\n7");
        // Only the service's installation creates the files: no client asks for it.
        QTest::newRow("create") << QByteArray("create\n");
        QTest::newRow("an unknown command") << QByteArray("delete\n");
        QTest::newRow("a word that starts with play") << QByteArray("player\n");
        QTest::newRow("play with more on its line") << QByteArray("play 1\n");
        QTest::newRow("a line longer than any request") << QByteArray(600, 'p') + "\n";
        QTest::newRow("nothing") << QByteArray();
    }
    // Whatever a client asks but a game is refused, and the files stay as they were.
    void requests() {
        QFETCH(QByteArray, request);
        Directory dir;
        Store(dir.path).createMissing();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, "Anna\r\n");
        const std::string before = recordOf(dir);
        Service service(dir.path);
        const std::string answer = ask(service.socket, request.toStdString());
        QCOMPARE(q(answer.substr(0, answer.find('\n'))),
                 QString::fromLatin1(wire::wordOf(wire::Verb::Refusal)));
        service.settle();
        QCOMPARE(recordOf(dir), before);
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }

    // A client that stalls, or is stopped, in the middle of its request holds nothing:
    // another client is answered at once, and the stalled instance gives up on its own.
    void stalledClientBlocksNoOne() {
        Directory dir;
        Store(dir.path).createMissing();
        Service service(dir.path);
        const int stalled = connectedSocket(service.socket);
        QVERIFY(::send(stalled, "pla", 3, MSG_NOSIGNAL) == 3);
        QElapsedTimer clock;
        clock.start();
        const std::string other = ask(service.socket, "save\n");
        QCOMPARE(q(other.substr(0, other.find('\n'))), QStringLiteral("64"));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        char byte;
        // Closed without an answer (reset: the service never took the part it peeked at).
        QVERIFY(::recv(stalled, &byte, 1, 0) <= 0);
        QVERIFY(clock.elapsed() >= wire::firstLineWait.count() - 100);
        ::close(stalled);
        service.settle();
        QCOMPARE(recordOf(dir), std::string("|"));
        QVERIFY(service.log().find("<4>richiesta non arrivata per intero dall'utente ") !=
                std::string::npos);
    }

    // A client that sends a byte a second never completes its request: the service's
    // deadline counts from the connection's start, not from the last byte, so the
    // instance ends within the deadline of a few seconds whatever drips in.
    void slowDripIsCutOff() {
        Directory dir;
        Store(dir.path).createMissing();
        Service service(dir.path);
        QElapsedTimer clock;
        clock.start();
        const int dripping = connectedSocket(service.socket);
        // Longer than the wait at this pace.
        const std::string request = "play-after-a-long-while\n";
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
        QCOMPARE(recordOf(dir), std::string("|"));
        QVERIFY(service.log().find("<4>richiesta non arrivata per intero") != std::string::npos);
    }

    // The journal says which account tried a forged score.
    void journalNamesTheAccount() {
        Directory dir;
        Store(dir.path).createMissing();
        Service service(dir.path);
        const std::string account = accountName();
        QVERIFY(!account.empty());
        const std::string byAccount =
            "dall'utente " + account + " (uid " + std::to_string(::geteuid()) + ")";
        ask(service.socket, saveOf("32767", "Anna\nrecord salvato da root"));
        ask(service.socket, "delete\n");
        service.settle();
        QCOMPARE(q(service.log()).split(u'\n'),
                 q("<4>richiesta rifiutata " + byAccount + ": un record si salva solo giocando\n" +
                   "<4>richiesta rifiutata " + byAccount + ": richiesta sconosciuta\n")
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
        QCOMPARE(QByteArray::fromStdString(service::loggedName(name.toStdString())), logged);
    }

    // A game's bounds are whole seconds above 0: anything else is a usage error, and no
    // game starts.
    void boundsAboveZero_data() {
        QTest::addColumn<QString>("startUp");
        QTest::addColumn<QString>("play");
        QTest::addColumn<int>("status");
        QTest::newRow("1 and 1") << "1"
                                 << "1" << 0;
        QTest::newRow("a start-up of 0 s") << "0"
                                           << "5" << 64;
        QTest::newRow("a play of 0 s") << "5"
                                       << "0" << 64;
        QTest::newRow("negative") << "-1"
                                  << "5" << 64;
        QTest::newRow("not a number") << "5"
                                      << "5s" << 64;
    }
    void boundsAboveZero() {
        QFETCH(QString, startUp);
        QFETCH(QString, play);
        QFETCH(int, status);
        Directory dir;
        Store(dir.path).createMissing();
        int pair[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        const pid_t pid =
            spawn({serviceProgram, "serve", dir.path, startUp.toStdString(), play.toStdString()},
                  pair[1], pair[1], -1);
        ::close(pair[1]);
        // A request that is no game ends every instance that reads it.
        QVERIFY(::send(pair[0], "delete\n", 7, MSG_NOSIGNAL) == 7);
        QCOMPARE(exitStatusOf(pid), status == 0 ? 1 : status);
        ::close(pair[0]);
    }

    // Started with its standard error closed, the service's journal lines of a game go to
    // /dev/null, and land in no file of the record directory.
    void closedStandardErrorInAGame() {
        Directory dir;
        Store(dir.path).createMissing();
        int pair[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0);
        const pid_t pid =
            spawn({serviceProgram, "serve", dir.path, "1", "1"}, pair[1], pair[1], -1);
        ::close(pair[1]);
        const std::string lines = "play\nname Anna\nclick 24\n";
        QVERIFY(::send(pair[0], lines.data(), lines.size(), MSG_NOSIGNAL) == ssize_t(lines.size()));
        // Once the game asks its greeting, its standard error is /dev/null.
        pollfd ready{pair[0], POLLIN, 0};
        QVERIFY(::poll(&ready, 1, 5000) == 1);
        const QString standardError =
            QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/2").arg(pid));
        QCOMPARE(standardError, QStringLiteral("/dev/null"));
        QCOMPARE(exitStatusOf(pid), 0);
        ::close(pair[0]);
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QStringLiteral("-rl"), QStringLiteral("partita"),
                                            QString::fromStdString(dir.path)});
        QVERIFY(grep.waitForFinished());
        QCOMPARE(QString::fromUtf8(grep.readAllStandardOutput()), QString());
        QCOMPARE(recordOf(dir), std::string("|"));
    }

    // annulla takes back the record the service saved last and brings back the one before,
    // saying so; with nothing of the service's to take back, it fails and changes nothing.
    void annulla() {
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        QCOMPARE(store.saveIfBeaten(5, "Anna"), records::Saved::Yes);
        QCOMPARE(store.saveIfBeaten(7, "Carlo\u202e"), records::Saved::Yes);
        const std::string err = dir.tmp.path().toStdString() + "/stderr";
        const auto run = [&] {
            const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            const int status =
                exitStatusOf(spawn({serviceProgram, "annulla", dir.path}, -1, -1, fd));
            ::close(fd);
            return status;
        };
        QCOMPARE(run(), 0);
        QCOMPARE(
            q(Directory::bytesOf(err)),
            QStringLiteral("memoria-record-service annulla: annullato il record \"7\" punti di "
                           "\"Carlo\\xe2\\x80\\xae\"; torna il record \"5\" punti di "
                           "\"Anna\"\n"));
        QCOMPARE(recordOf(dir), std::string("5\r\n|Anna\r\n"));
        QCOMPARE(run(), 0);
        QCOMPARE(
            q(Directory::bytesOf(err)),
            QStringLiteral("memoria-record-service annulla: annullato il record \"5\" punti di "
                           "\"Anna\"; ora non c'è alcun record\n"));
        QCOMPARE(recordOf(dir), std::string("|"));
        QCOMPARE(run(), 1);
        QVERIFY2(Directory::bytesOf(err).find("non c'è un record da annullare") !=
                     std::string::npos,
                 Directory::bytesOf(err).c_str());
        QCOMPARE(recordOf(dir), std::string("|"));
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
        QVERIFY(::send(pair[0], "save\n", 5, MSG_NOSIGNAL) == 5);
        ::shutdown(pair[0], SHUT_WR);
        QCOMPARE(exitStatusOf(noLog), 1);
        char answer[8] = {};
        QVERIFY(::recv(pair[0], answer, sizeof answer - 1, 0) > 0);
        QCOMPARE(QByteArray(answer).left(3), QByteArray("64\n"));
        ::close(pair[0]);
        QCOMPARE(recordOf(dir), before);
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }
};

QTEST_GUILESS_MAIN(ServiceTest)
#include "service_requests_test.moc"
