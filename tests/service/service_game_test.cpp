#include "game_client.h"

#include "lab/lab.h"
#include "records/store.h"

#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <atomic>
#include <csignal>
#include <thread>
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

// What was wrong in the messages of a game, if anything: a face that came for a card
// other than the one just clicked and not shown since, or a face in the answer to a click
// that turned nothing. Every message counts, the start-up's and the end's too.
std::string faceLeak(const Client &window) {
    std::array<int, 24> revealed{}; // the face each card showed by its own click
    std::size_t answers = 0;
    for (std::size_t i = 0; i < window.seen.size(); ++i) {
        const Message &m = window.seen[i];
        const int clickedCard = answers < window.clicked.size() ? window.clicked[answers] : -1;
        if (m.verb == Verb::Card && m.numbers[1] == 0) {
            const int card = m.numbers[0];
            if (card != clickedCard && revealed[card] != m.numbers[2])
                return "message " + std::to_string(i) + ": the face of card " +
                       std::to_string(card) + ", clicked " + std::to_string(clickedCard);
        }
        if (m.verb != Verb::Turned)
            continue;
        ++answers;
        const int turn = m.numbers[0], face = m.numbers[1];
        if (turn == 0 && face != 0)
            return "message " + std::to_string(i) + ": a face for a click that turned nothing";
        if (turn == 4)
            revealed.fill(0);
        else if (turn != 0 && clickedCard >= 0)
            revealed[clickedCard] = face;
    }
    return {};
}

// Two cards that are no pair, found by clicking them: a window may click one after the
// other for ever.
std::pair<int, int> twoThatDiffer(Client &window) {
    for (int a = 0; a + 1 < 24; a += 2) {
        if (window.click(a).turn != 1)
            return {-1, -1};
        if (window.click(a + 1).turn == 3)
            return {a, a + 1};
    }
    return {-1, -1};
}

// The Help box asked and answered count times, for boxes 2 on (1 is the greeting): the
// service's output grows, and a window that reads none of it holds it back.
std::string helpsAndAnswers(int count) {
    std::string lines;
    for (int id = 2; id < count + 2; ++id)
        lines += "help\nanswer " + std::to_string(id) + " 0\n";
    return lines;
}

// What the service sends until its end or the timeout, read as fast as any flood makes it:
// whether the end came, and the last clock.
std::pair<bool, std::string> readToTheEnd(int fd, int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    std::string pending, lastClock;
    char buffer[65536];
    while (clock.elapsed() < milliseconds) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            return {false, lastClock};
        pending.append(buffer, std::size_t(got));
        std::size_t at = 0;
        for (auto end = pending.find('\n'); end != std::string::npos;
             at = end + 1, end = pending.find('\n', at)) {
            const std::string_view line(pending.data() + at, end - at);
            if (line.starts_with("label 0 "))
                lastClock = line.substr(8);
            if (line.starts_with("end "))
                return {true, lastClock};
        }
        pending.erase(0, at);
    }
    return {false, lastClock};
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
        ServedGame served;
        auto &[dir, service, window] = served;
        window.begin("Giò");
        QVERIFY(window.playBoard());
        window.handsPace();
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
            "<5>record salvato dall'" +
            QRegularExpression::escape(QString::fromStdString(who().substr(2))).toStdString() +
            ": 1 punti, nome \"Giò\", quadri completati con il tempo a 00:1\\d:\\d\\d, " +
            std::to_string(window.clicks) + " clic in \\d+,\\d s\n"));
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
        // Else the folder could not be removed after the test.
        const auto writable = qScopeGuard([&] { ::chmod(dir.file("lab").c_str(), 0755); });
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
        window.handsPace();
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
            QVERIFY(contains(service.log(), "<3>record del laboratorio dell'" + who().substr(2) +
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
                                            ") dell'" + who().substr(2)));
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
        QTest::newRow("an answer to another box than the open one")
            << "help" << QByteArray("answer OTHER 0\n") << "risposta a una domanda non aperta";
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
        ServedGame served;
        auto &[dir, service, window] = served;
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
            put("OTHER", box->numbers[0] + 1);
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
        QVERIFY(contains(service.log(), "<4>atto rifiutato dall'" + who().substr(2) + ": " +
                                            refusal.toStdString()));
        QCOMPARE(recordOf(dir), std::string("|"));
    }

    // Once the game is over nothing more reaches it.
    void nothingAfterTheEnd() {
        ServedGame served;
        auto &[dir, service, window] = served;
        window.begin();
        QVERIFY(window.playBoard());
        window.handsPace();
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
        QVERIFY(contains(service.log(),
                         "<5>partita rifiutata all'" + who().substr(2) + ": ne gioca già"));
    }

    // A window that vanishes mid-game ends its game as the exit button would: a beaten
    // record is saved, since the boards were played.
    void vanishedWindowEndsItsGame() {
        ServedGame served;
        auto &[dir, service, window] = served;
        window.begin();
        QVERIFY(window.playBoard());
        window.handsPace();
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
        Service service(dir.path, {}, {}, bounded(2, 5));
        for (const bool named : {false, true}) {
            int fd = -1;
            {
                Client window(service.socket);
                if (named) {
                    window.begin();
                    if (QTest::currentTestFailed())
                        qWarning("%s", service.log().c_str());
                    QVERIFY(window.playBoard());
                    window.handsPace();
                    window.handsPace();
                    window.handsPace();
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
            QVERIFY2(took < (named ? 5000 : 2000) + 1500,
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
        window.handsPace();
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
            window.handsPace();
            window.handsPace();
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
        bool historyAfter = false;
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
                // The reserve, made before and after the save, and the history, written
                // after it, are renamed into place whole too, and flush the directory
                // themselves.
                if (m.captured(2) == u"storia.txt")
                    historyAfter = renamed.size() == 2;
                else if (m.captured(2).endsWith(u".Scorta"))
                    reserveAfter = reserveAfter || renamed.size() == 2;
                else
                    renamed << m.captured(2);
            }
        }
        QCOMPARE(renamed, (QStringList{QStringLiteral("tris.txt"), QStringLiteral("ntris.txt")}));
        QVERIFY2(directoryFlushedAfter, "the directory is not flushed after the renames");
        QVERIFY2(historyAfter, "the history is not written after the record");
    }

    // No face of a card that lies face down ever leaves the service, in any message of a
    // whole game: the boards, refused clicks, a box, the exit and the record.
    void noFaceOfAFaceDownCard() {
        ServedGame served;
        auto &[dir, service, window] = served;
        window.begin();
        QVERIFY(window.playBoard());
        // A click on a card of a pair in play, then on a card under the Help box: refused.
        const int a = window.pick(-1);
        QCOMPARE(window.click(a).turn, 1);
        QCOMPARE(window.click(a).turn, 0);
        const int b = window.pick(a);
        window.click(b);
        window.send({Verb::Help, {}, {}});
        const std::optional<Message> box = window.until(Verb::Dialog);
        QVERIFY(box);
        QCOMPARE(window.click(window.pick(-1)).turn, 0);
        window.send({Verb::Answer, {box->numbers[0], 0}, {}});
        QVERIFY(window.playBoard());
        window.handsPace();
        window.send({Verb::Exit, {}, {}});
        window.answerBox(1);
        window.answerBox(0);
        QVERIFY(window.until(Verb::End));
        QVERIFY(window.endsWithin(2000));
        const std::string leak = faceLeak(window);
        QVERIFY2(leak.empty(), leak.c_str());
        service.settle();
        QCOMPARE(recordOf(dir), std::string("2\r\n|Anna\r\n"));
    }

    // A game played faster than a hand turns cards is no record: the player hears why, the
    // journal says it with the evidence, at warning, and the files keep the record.
    void fasterThanAHandIsNoRecord() {
        ServedGame served;
        auto &[dir, service, window] = served;
        window.begin();
        QVERIFY(window.playBoard());
        QVERIFY(window.playBoard());
        window.send({Verb::Exit, {}, {}});
        window.answerBox(1);
        QCOMPARE(window.answerBox(0),
                 std::string("Hai battuto il record, ma non posso registrarlo: hai girato le "
                             "carte più in fretta di quanto possa una mano."));
        QVERIFY(window.until(Verb::End));
        service.settle();
        QCOMPARE(recordOf(dir), std::string("|"));
        const std::string log = service.log();
        QVERIFY2(contains(log, "<4>record non salvato per " + who() +
                                   ": carte girate più in fretta di una mano (più di 10 al "
                                   "secondo): 2 punti, nome \"Anna\", quadri completati con il "
                                   "tempo a 00:"),
                 log.c_str());
        QVERIFY(!contains(log, "record salvato"));
    }

    // A higher record saved by another game while this one was played is kept, and no one
    // hears or reads that this game saved one.
    void noRecordOverAHigherOne() {
        ServedGame served;
        auto &[dir, service, window] = served;
        window.begin();
        dir.write(records::scoreName, "5\r\n");
        dir.write(records::holderName, "Bea\r\n");
        QVERIFY(window.playBoard());
        window.handsPace();
        window.send({Verb::Exit, {}, {}});
        window.answerBox(1);
        const std::optional<Message> end = window.until(Verb::End);
        QVERIFY(end);
        QCOMPARE(end->numbers[0], 0);
        for (const Message &m : window.seen)
            QVERIFY(m.verb != Verb::Dialog || !contains(m.texts[1], "registrato"));
        service.settle();
        QCOMPARE(recordOf(dir), std::string("5\r\n|Bea\r\n"));
        QVERIFY(!contains(service.log(), "record salvato"));
    }

    // A stop of the system mid-game (SIGTERM) ends it as leaving does, at once: the
    // beaten record is saved, and the journal says why the game ended.
    void stopSavesTheRecord() {
        ServedGame served;
        auto &[dir, service, window] = served;
        window.begin();
        QVERIFY(window.playBoard());
        window.handsPace();
        const std::vector<pid_t> instances = service.running();
        QCOMPARE(instances.size(), std::size_t(1));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(::kill(instances.front(), SIGTERM) == 0);
        const std::optional<Message> end = window.until(Verb::End);
        QVERIFY(end);
        QCOMPARE(end->numbers[0], 0);
        service.settle();
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(recordOf(dir), std::string("1\r\n|Anna\r\n"));
        const std::string log = service.log();
        QVERIFY2(contains(log, "<5>partita dell'" + who().substr(2) + " interrotta da SIGTERM"),
                 log.c_str());
        QVERIFY(contains(log, "<5>record salvato dall'" + who().substr(2) + ": 1 punti"));
    }

    // The play bound is its own, far from the start-up's: a game goes on past the start-up
    // bound, and ends at the play bound as leaving does.
    void playBoundApartFromStartUp() {
        Directory dir;
        dir.make();
        Service service(dir.path, {}, {}, bounded(1, 6));
        Client window(service.socket);
        QElapsedTimer sinceReady;
        window.begin();
        sinceReady.start();
        QTest::qSleep(2500);
        QCOMPARE(window.click(window.pick(-1)).turn, 1);
        const std::optional<Message> end = window.until(Verb::End, 10'000);
        const qint64 took = sinceReady.elapsed();
        QVERIFY(end);
        QVERIFY2(took >= 5800 && took < 7500, qPrintable(QString::number(took)));
        service.settle();
        QVERIFY(contains(service.log(), "tempo massimo della partita"));
    }

    // Valid clicks sent without a pause hold back neither the clock nor the bound.
    void pipelinedClicksKeepTheClock() {
        Directory dir;
        dir.make();
        Service service(dir.path, {}, {}, bounded(5, 4));
        Client window(service.socket);
        window.begin();
        QElapsedTimer sinceReady;
        sinceReady.start();
        const auto [a, b] = twoThatDiffer(window);
        QVERIFY(a >= 0);
        std::string burst;
        for (int i = 0; i < 2000; ++i)
            burst += "click " + std::to_string(a) + "\nclick " + std::to_string(b) + "\n";
        std::atomic<bool> stop = false;
        std::thread clicker([&] {
            while (!stop && window.sendLine(burst)) {
            }
        });
        const auto [ended, clock] = readToTheEnd(window.descriptor(), 15'000);
        const qint64 took = sinceReady.elapsed();
        stop = true;
        ::shutdown(window.descriptor(), SHUT_RDWR);
        clicker.join();
        service.settle();
        QVERIFY2(ended,
                 qPrintable(QString::number(took) + " " + q(clock) + "\n" + q(service.log())));
        QVERIFY2(took < 5500, qPrintable(QString::number(took)));
        QVERIFY2(clock <= "00:14:57", clock.c_str());
        qInfo("pipelined clicks: the game ended %lld ms after it was shown, the clock at %s", took,
              clock.c_str());
        QVERIFY(contains(service.log(), "tempo massimo della partita"));
    }

    // Half a million invalid lines in one write: the refusal bound ends the game, and the
    // journal has the first refusal and a count, not a line each.
    void floodOfRefusalsLogsOnce() {
        Directory dir;
        records::Store(dir.path).createMissing();
        Service service(dir.path);
        Client window(service.socket);
        window.begin();
        std::string lines;
        for (int i = 0; i < 500'000; ++i)
            lines += "x\n";
        std::thread flood([&] { window.sendLine(lines); });
        QVERIFY(window.endsWithin(5000));
        window.close();
        flood.join();
        service.settle();
        const std::string log = service.log();
        QCOMPARE(countOf(log, "atto rifiutato"), 1);
        QVERIFY2(
            contains(log, "finita senza la finestra: troppi atti rifiutati, 21 atti rifiutati"),
            log.c_str());
        QVERIFY2(countOf(log, "\n") <= 4, log.c_str());
    }

    // A name that is not UTF-8 is not one the prompt gives: refused, and the real one
    // that follows starts the game.
    void nameNotUtf8() {
        ServedGame served;
        auto &[dir, service, window] = served;
        QVERIFY(window.sendLine("play\nname Gi%F2\n"));
        const std::optional<Message> refused = window.until(Verb::Refused);
        QVERIFY(refused);
        QCOMPARE(refused->texts[0], std::string("nome non in UTF-8"));
        QVERIFY(window.send({Verb::Name, {}, {"Giò"}}));
        QCOMPARE(window.answerBox(0), std::string(" Giò vediamo se sei un vero campione  "));
    }

    // A record file of any size: the game plays, what is sent of it is bounded, and the
    // journal names the file at warning.
    void hugeRecordFile() {
        Directory dir;
        dir.make();
        records::Store(dir.path).createMissing();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, std::string(3 << 20, 'A'));
        Service service(dir.path);
        Client window(service.socket);
        window.begin();
        std::size_t longest = 0;
        for (const Message &m : window.seen) {
            if (m.verb == Verb::Label && m.numbers[0] == 2)
                longest = std::max(longest, m.texts[0].size());
        }
        QVERIFY(longest > 0 && longest <= 1000);
        QCOMPARE(window.click(0).turn, 1);
        window.close();
        service.settle();
        QVERIFY2(contains(service.log(), "<4>il file dei record " + dir.file(records::holderName) +
                                             " è più lungo di quanto un record scriva"),
                 service.log().c_str());
    }

    // A window that never reads holds no more than the output cap: past it the service
    // ends the game at once, not at its bound.
    void unreadOutputIsCapped() {
        Directory dir;
        dir.make();
        Service service(dir.path, {}, {}, bounded(5, 30));
        Client window(service.socket);
        window.begin();
        std::thread asker([&] { window.sendLine(helpsAndAnswers(30'000)); });
        QElapsedTimer clock;
        clock.start();
        service.settle();
        const qint64 took = clock.elapsed();
        window.close();
        asker.join();
        QVERIFY2(took < 10'000, qPrintable(QString::number(took)));
        QVERIFY(contains(service.log(), "la finestra ha chiuso la connessione"));
    }

    // At the end, what a window that stopped reading has not read is given up on after a
    // moment: the instance ends soon after the bound.
    void endGivesUpOnAStalledWindow() {
        Directory dir;
        dir.make();
        Service service(dir.path, {}, {}, bounded(1, 3));
        Client window(service.socket);
        window.begin();
        QElapsedTimer sinceReady;
        sinceReady.start();
        QVERIFY(window.sendLine(helpsAndAnswers(6'000)));
        service.settle();
        const qint64 took = sinceReady.elapsed();
        QVERIFY2(took >= 2800 && took < 6000, qPrintable(QString::number(took)));
        QVERIFY(contains(service.log(), "tempo massimo della partita"));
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
        QVERIFY(contains(service.log(), "<4>richiesta rifiutata dall'" + who().substr(2) +
                                            ": un record si salva solo giocando"));
    }
};

QTEST_GUILESS_MAIN(ServiceGameTest)
#include "service_game_test.moc"
