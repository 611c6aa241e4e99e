#include "game_client.h"

#include "lab/lab.h"
#include "records/store.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <csignal>
#include <pwd.h>
#include <sys/wait.h>

using namespace gametest;
using namespace recordtest;

namespace {

std::string recordOf(const Directory &dir) {
    return dir.bytes(records::scoreName).value_or("<none>") + "|" +
           dir.bytes(records::holderName).value_or("<none>");
}

std::string who() {
    const passwd *entry = ::getpwuid(::geteuid());
    return "l'utente " + std::string(entry ? entry->pw_name : "?") + " (uid " +
           std::to_string(::geteuid()) + ")";
}

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// How many times part is in text.
int countOf(const std::string &text, const std::string &part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Waits until the journal has said part count times: an instance is known to run only once
// it has said so.
bool logged(const Service &service, const std::string &part, int count) {
    for (int i = 0; i < 500; ++i) {
        if (countOf(service.log(), part) >= count)
            return true;
        QTest::qSleep(10);
    }
    return false;
}

// The service with short bounds: a game's start-up and play, in seconds.
std::vector<std::string> bounded(int startUp, int play) {
    return {std::to_string(startUp), std::to_string(play)};
}

} // namespace

class ServiceGameTest : public QObject {
    Q_OBJECT

private slots:
    // A whole board played through the service, the exit, and the record the service
    // saves itself; no card's value ever comes but with its own click.
    void wholeBoardAndRecord() {
        Directory dir;
        dir.make();
        Service service(dir.path);
        Client window(service.socket);
        window.begin("Giò");
        QVERIFY(window.playBoard());
        QVERIFY(!window.faceOfAnother);
        const std::optional<Message> score = [&] {
            for (const Message &m : window.seen) {
                if (m.verb == Verb::Label && m.numbers[0] == 1)
                    return std::optional<Message>(m);
            }
            return std::optional<Message>();
        }();
        QVERIFY(score);
        QCOMPARE(score->texts[0], std::string("1"));

        window.send({Verb::Exit, {}, {}});
        QCOMPARE(window.answerBox(1), std::string("Vuoi veramente lasciarmi  ?"));
        QCOMPARE(window.answerBox(0),
                 std::string("Ok ho registrato il tuo record, C A M P I O N E\""));
        const std::optional<Message> end = window.until(Verb::End);
        QVERIFY(end);
        QCOMPARE(end->numbers[0], 0);
        QVERIFY(window.endsWithin(2000));
        service.settle();
        QCOMPARE(recordOf(dir), std::string("1\r\n|Giò\r\n"));
        // The reserve for a full disk is there again after the save.
        for (const char *name : {".tris.txt.Scorta", ".ntris.txt.Scorta"})
            QCOMPARE(dir.bytes(name), std::optional(std::string(8192, '\0')));

        const std::string log = service.log();
        const QRegularExpression saved(QString::fromStdString(
            "<5>record salvato da " +
            QRegularExpression::escape(QString::fromStdString(who())).toStdString() +
            ": 1 punti, nome \"Giò\", quadri completati con il tempo a 00:1\\d:\\d\\d, " +
            std::to_string(window.clicks) + " clic\n"));
        QVERIFY2(saved.match(QString::fromStdString(log)).hasMatch(), log.c_str());
        qInfo("click round trip through the service: mean %.3f ms, slowest %.3f ms over %d",
              window.total / 1e6 / window.clicks, window.slowest / 1e6, window.clicks);
    }

    // With the lab's record on, the record line shows it and only beating it gets the
    // record box, with the record in the outbox with its evidence; the computer's record
    // is saved as ever.
    void labRecord_data() {
        QTest::addColumn<std::string>("copy");
        QTest::addColumn<bool>("beaten");
        QTest::addColumn<bool>("outboxWritable");
        QTest::newRow("no lab record yet") << std::string("\n\n") << true << true;
        QTest::newRow("a higher lab record") << std::string("5\nAlta\n") << false << true;
        QTest::newRow("an outbox that cannot be written") << std::string("\n\n") << true << false;
    }
    void labRecord() {
        QFETCH(std::string, copy);
        QFETCH(bool, beaten);
        QFETCH(bool, outboxWritable);
        Directory dir;
        dir.make();
        QVERIFY(::mkdir(dir.file("lab").c_str(), 0755) == 0);
        dir.write("lab/record", copy);
        if (!outboxWritable)
            QVERIFY(::chmod(dir.file("lab").c_str(), 0555) == 0);
        Service service(dir.path);
        Client window(service.socket);
        window.begin("Giò");
        // The core's labels as the wire numbers them.
        enum { lblnome = 2, lblpunti = 4 };
        const auto label = [&](int which) {
            std::string last; // as the window starts it, if never changed
            for (const Message &m : window.seen)
                if (m.verb == Verb::Label && m.numbers[0] == which)
                    last = m.texts[0];
            return last;
        };
        QCOMPARE(label(lblpunti), copy.substr(0, copy.find('\n')));
        QCOMPARE(label(lblnome), beaten ? std::string() : std::string("Alta"));
        QVERIFY(window.playBoard());
        window.send({Verb::Exit, {}, {}});
        QCOMPARE(window.answerBox(1), std::string("Vuoi veramente lasciarmi  ?"));
        // Never told it is registered when it is not.
        if (beaten)
            QCOMPARE(window.answerBox(0),
                     outboxWritable
                         ? std::string("Ok ho registrato il tuo record, C A M P I O N E\"")
                         : std::string("Hai battuto il record, ma non ho potuto registrarlo: la "
                                       "cartella del record del laboratorio non si scrive."));
        QVERIFY(window.until(Verb::End));
        QVERIFY(window.endsWithin(2000));
        service.settle();
        QCOMPARE(recordOf(dir), std::string("1\r\n|Giò\r\n"));

        const lab::Lab lab(dir.path);
        const auto pending = lab.pending();
        QCOMPARE(pending.size(), std::size_t(beaten && outboxWritable ? 1 : 0));
        if (!outboxWritable)
            QVERIFY(contains(service.log(), "<3>record del laboratorio di " + who() +
                                                " non messo nella cartella di uscita: "));
        if (pending.empty())
            return;
        const auto offered = lab::decode(lab.read(pending[0]).value_or(""));
        QVERIFY(offered);
        QCOMPARE(offered->name, std::string("Giò"));
        QCOMPARE(offered->score, 1);
        QCOMPARE(offered->clicks, window.clicks);
        QCOMPARE(offered->account, who());
        QCOMPARE(offered->boardTimes.size(), std::size_t(1));
        QVERIFY(contains(service.log(), "<5>record del laboratorio da consegnare (" + pending[0] +
                                            ") di " + who()));
    }

    // What a window that lies sends, and what the service does with it: nothing but say
    // no and log it.
    void lies_data() {
        QTest::addColumn<QString>("setup"); // what the window does first, honestly
        QTest::addColumn<QByteArray>("lie");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a click on a found card")
            << "pair" << QByteArray("click FOUND\n") << "clic non valido sulla carta";
        QTest::newRow("the waiting first card again")
            << "first" << QByteArray("click FIRST\n") << "clic non valido sulla carta";
        QTest::newRow("a card past the last")
            << "" << QByteArray("click 24\n") << "carta inesistente: 24";
        QTest::newRow("a card before the first")
            << "" << QByteArray("click -1\n") << "carta inesistente: -1";
        QTest::newRow("a number out of every range")
            << "" << QByteArray("click 99999999999\n") << "messaggio non valido";
        QTest::newRow("a name sent twice") << "" << QByteArray("name Bea\n") << "nome già dato";
        QTest::newRow("an answer to no box")
            << "" << QByteArray("answer 1 0\n") << "risposta a una domanda non aperta";
        QTest::newRow("Yes to a box that has only OK")
            << "help" << QByteArray("answer BOX 1\n") << "risposta a una domanda non aperta";
        QTest::newRow("a click under an open box")
            << "help" << QByteArray("click 0\n") << "clic non valido sulla carta 0";
        QTest::newRow("the exit under an open box")
            << "help" << QByteArray("exit\n") << "comando mentre il gioco non lo accetta";
        QTest::newRow("what only the service says")
            << "" << QByteArray("card 3 0 4 0\n") << "messaggio inatteso: card";
        QTest::newRow("a second game on the same connection")
            << "" << QByteArray("play\n") << "messaggio inatteso: play";
        QTest::newRow("not a message") << "" << QByteArray("click  3\n") << "messaggio non valido";
    }
    void lies() {
        QFETCH(QString, setup);
        QFETCH(QByteArray, lie);
        QFETCH(QString, refusal);
        Directory dir;
        dir.make();
        Service service(dir.path);
        Client window(service.socket);
        window.begin();
        std::string line = lie.toStdString();
        const auto put = [&](const char *word, int value) {
            const auto at = line.find(word);
            if (at != std::string::npos)
                line.replace(at, std::strlen(word), std::to_string(value));
        };
        if (setup == u"pair") {
            // Clicks until a pair is found, then lies about one of its cards.
            int found = -1;
            while (found < 0) {
                const int a = window.pick(-1);
                window.click(a);
                const int b = window.pick(a);
                if (window.click(b).turn == 2)
                    found = b;
            }
            put("FOUND", found);
        } else if (setup == u"first") {
            QCOMPARE(window.click(5).turn, 1);
            put("FIRST", 5);
        } else if (setup == u"help") {
            window.send({Verb::Help, {}, {}});
            const std::optional<Message> box = window.until(Verb::Dialog);
            QVERIFY(box);
            put("BOX", box->numbers[0]);
        }
        const std::size_t from = window.seen.size();
        QVERIFY(window.sendLine(line));
        const std::optional<Message> refused = window.until(Verb::Refused);
        QVERIFY(refused);
        QVERIFY2(contains(refused->texts[0], refusal.toStdString()), refused->texts[0].c_str());
        QCOMPARE(window.drawnSince(from), 0);
        for (std::size_t i = from; i < window.seen.size(); ++i) {
            if (window.seen[i].verb == Verb::Turned)
                QCOMPARE(window.seen[i].numbers[0], 0);
        }
        // The game goes on as if nothing was said.
        if (setup == u"help")
            QVERIFY(window.send({Verb::Answer, {window.seen[from - 1].numbers[0], 0}, {}}));
        window.close();
        service.settle();
        QVERIFY(contains(service.log(),
                         "<4>atto rifiutato da " + who() + ": " + refusal.toStdString()));
        QCOMPARE(recordOf(dir), std::string("|"));
    }

    // Once the game is over nothing more reaches it.
    void nothingAfterTheEnd() {
        Directory dir;
        dir.make();
        Service service(dir.path);
        Client window(service.socket);
        window.begin();
        QVERIFY(window.playBoard());
        window.send({Verb::Exit, {}, {}});
        window.answerBox(1);
        // The record's box is open: a click is refused there, and after the end it finds
        // no one.
        const std::optional<Message> box = window.until(Verb::Dialog);
        QVERIFY(box);
        QCOMPARE(window.click(0).turn, 0);
        window.send({Verb::Answer, {box->numbers[0], 0}, {}});
        QVERIFY(window.until(Verb::End));
        QVERIFY(window.endsWithin(2000));
        window.sendLine("click 1\nclick 13\n");
        service.settle();
        QCOMPARE(recordOf(dir), std::string("1\r\n|Anna\r\n"));
    }

    // One account, one game in the service: a second one hears so at once, and may play
    // once the first is over.
    void oneGameAnAccount() {
        Directory dir;
        dir.make();
        Service service(dir.path);
        Client first(service.socket);
        first.begin();
        Client second(service.socket);
        QVERIFY(second.sendLine("play\n"));
        QVERIFY(second.until(Verb::Busy, 3000));
        QVERIFY(second.endsWithin(2000));
        first.close();
        service.settle();
        Client third(service.socket);
        third.begin();
        QVERIFY(contains(service.log(), "<5>partita rifiutata a " + who() + ": ne gioca già"));
    }

    // A window that vanishes mid-game ends its game as the exit button would: a beaten
    // record is saved, since the boards were played.
    void vanishedWindowEndsItsGame() {
        Directory dir;
        dir.make();
        Service service(dir.path);
        Client window(service.socket);
        window.begin();
        QVERIFY(window.playBoard());
        window.send({Verb::Help, {}, {}}); // and a box left open
        QVERIFY(window.until(Verb::Dialog));
        window.close();
        QElapsedTimer clock;
        clock.start();
        service.settle();
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(recordOf(dir), std::string("1\r\n|Anna\r\n"));
        QVERIFY(contains(service.log(), "finita senza la finestra"));
    }

    // A pupil who stops his own window keeps its game no longer than its bounds: before
    // the name, and mid-game. Here the bounds are seconds.
    void stoppedWindowCannotKeepItsGame() {
        Directory dir;
        dir.make();
        Service service(dir.path, {}, {}, bounded(2, 3));
        for (const bool named : {false, true}) {
            int fd = -1;
            {
                Client window(service.socket);
                if (named) {
                    window.begin();
                    if (QTest::currentTestFailed())
                        qWarning("%s", service.log().c_str());
                    QVERIFY(window.playBoard());
                } else {
                    QVERIFY(window.sendLine("play\n"));
                    QVERIFY(logged(service, "partita iniziata", 1));
                }
                fd = ::dup(window.descriptor());
            }
            // A process of the pupil holds the connection, stopped.
            const pid_t pupil = ::fork();
            if (pupil == 0) {
                for (;;)
                    ::pause();
            }
            ::close(fd);
            ::kill(pupil, SIGSTOP);
            QElapsedTimer clock;
            clock.start();
            service.settle();
            const qint64 took = clock.elapsed();
            ::kill(pupil, SIGKILL);
            ::waitpid(pupil, nullptr, 0);
            QVERIFY2(took < (named ? 3000 : 2000) + 1500,
                     qPrintable(QString::number(took) + "\n" + q(service.log())));
        }
        QCOMPARE(recordOf(dir), std::string("1\r\n|Anna\r\n"));
        QVERIFY(contains(service.log(), "tempo massimo della partita"));
    }

    // A save that finds the lock held waits ten seconds, then the player hears why in the
    // critical box, and the game ends with status 1.
    void lockHeldAtTheEnd() {
        Directory dir;
        dir.make();
        records::Store(dir.path).createMissing();
        Service service(dir.path);
        Client window(service.socket);
        window.begin();
        QVERIFY(window.playBoard());
        const LockHolder holder(dir.file(records::lockName), F_WRLCK);
        window.send({Verb::Exit, {}, {}});
        window.answerBox(1);
        QElapsedTimer clock;
        clock.start();
        const std::optional<Message> box = window.until(Verb::Dialog, 15'000);
        const qint64 elapsed = clock.elapsed();
        QVERIFY(box);
        QCOMPARE(box->numbers[2], 2); // the critical icon
        QCOMPARE(box->texts[1], "Problema con il file dei record\n" + dir.file(records::lockName) +
                                    "\n\ni record sono bloccati da un'altra partita");
        QVERIFY2(elapsed >= 10'000 && elapsed < 12'000, qPrintable(QString::number(elapsed)));
        window.send({Verb::Answer, {box->numbers[0], 0}, {}});
        const std::optional<Message> end = window.until(Verb::End);
        QVERIFY(end);
        QCOMPARE(end->numbers[0], 1);
        QCOMPARE(recordOf(dir), std::string("|"));
    }

    // Power lost after the service saved must not lose the record: each new file reaches
    // the disk before it is renamed into place, and the directory after the renames.
    void flushedBeforeRenamed() {
        Directory dir;
        dir.make();
        records::Store(dir.path).createMissing();
        const std::string trace = dir.tmp.path().toStdString() + "/trace";
        {
            Service service(dir.path, {"strace", "-f", "-qq", "-o", trace, "-e",
                                       "trace=openat,fsync,fdatasync,rename,renameat,renameat2"});
            Client window(service.socket);
            window.begin();
            QVERIFY(window.playBoard());
            window.send({Verb::Exit, {}, {}});
            window.answerBox(1);
            window.answerBox(0);
            QVERIFY(window.until(Verb::End, 10'000));
            service.settle();
        }
        const QStringList lines = q(Directory::bytesOf(trace)).split(u'\n');
        QHash<QString, QString> nameOfFd; // the fd's file, while open
        QSet<QString> flushed;
        QStringList renamed;
        bool directoryFlushedAfter = false;
        bool reserveAfter = false; // made again after the save
        const QRegularExpression opened(
            QString::fromLatin1("openat\\([^,]+, \"([^\"]+)\",.*\\) = (\\d+)"));
        const QRegularExpression flush(QString::fromLatin1("(?:fsync|fdatasync)\\((\\d+)\\) += 0"));
        const QRegularExpression rename(
            QString::fromLatin1("rename\\w*\\(.*\"([^\"]+)\",.*\"([^\"]+)\".*\\) = 0"));
        for (const QString &line : lines) {
            if (const auto m = opened.match(line); m.hasMatch()) {
                nameOfFd[m.captured(2)] = m.captured(1);
            } else if (const auto m = flush.match(line); m.hasMatch()) {
                QString name = nameOfFd.value(m.captured(1));
                if (name.size() > 1 && name.endsWith(u'/'))
                    name.chop(1); // the game names its directory with a separator at its end
                flushed << name;
                if (renamed.size() == 2 && !reserveAfter && (name == q(dir.path) || name == u"."))
                    directoryFlushedAfter = true;
            } else if (const auto m = rename.match(line); m.hasMatch()) {
                QVERIFY2(flushed.contains(m.captured(1)),
                         qPrintable(m.captured(1) + QStringLiteral(" renamed unflushed")));
                // The reserve, made before and after the save, is renamed into place whole
                // too, and flushes the directory itself.
                if (m.captured(2).endsWith(u".Scorta"))
                    reserveAfter = reserveAfter || renamed.size() == 2;
                else
                    renamed << m.captured(2);
            }
        }
        QCOMPARE(renamed, (QStringList{QStringLiteral("tris.txt"), QStringLiteral("ntris.txt")}));
        QVERIFY2(directoryFlushedAfter, "the directory is not flushed after the renames");
    }

    // The old request that named its own score is refused and logged; no record moves.
    void oldSaveRefused() {
        Directory dir;
        records::Store(dir.path).createMissing();
        Service service(dir.path);
        const std::string answer = ask(service.socket, "save\n32767\n4\nMaxi");
        QCOMPARE(answer, std::string("64\nun record si salva solo giocando\n"));
        service.settle();
        QCOMPARE(recordOf(dir), std::string("|"));
        QVERIFY(contains(service.log(), "<4>richiesta rifiutata da " + who() +
                                            ": un record si salva solo giocando"));
    }
};

QTEST_GUILESS_MAIN(ServiceGameTest)
#include "service_game_test.moc"
