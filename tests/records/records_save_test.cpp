#include "records_fixture.h"

#include <QDir>
#include <QElapsedTimer>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

using namespace recordtest;
using records::Failure;
using records::Saved;
using records::Store;

class RecordsSaveTest : public QObject {
    Q_OBJECT

private slots:
    void swapDuringGame_data() {
        QTest::addColumn<Kind>("atScore");
        QTest::addColumn<bool>("folderAtHolder");
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QByteArray>("scoreAfter"); // empty: whatever is there is left
        QTest::addColumn<QByteArray>("holderAfter");
        QTest::newRow("folder at ntris.txt") << Kind::Regular << true << QStringLiteral("ntris.txt")
                                             << QByteArray("3\r\n") << QByteArray();
        QTest::newRow("and tris.txt a link to a private file")
            << Kind::LinkToRegular << true << QStringLiteral("ntris.txt") << QByteArray("")
            << QByteArray();
        QTest::newRow("folder at tris.txt") << Kind::Folder << false << QStringLiteral("tris.txt")
                                            << QByteArray() << QByteArray("Bea\r\n");
    }
    // Another user swaps the files while the game is played: the save fails naming the
    // file, tris.txt first, and a rollback gives tris.txt only bytes that were its own.
    void swapDuringGame() {
        QFETCH(Kind, atScore);
        QFETCH(bool, folderAtHolder);
        QFETCH(QString, failing);
        QFETCH(QByteArray, scoreAfter);
        QFETCH(QByteArray, holderAfter);
        Directory dir;
        Store store = dir.storeHolding("3\r\n", "Bea\r\n");
        QCOMPARE(store.read().score, std::string("3\r\n"));

        if (atScore != Kind::Regular) {
            QVERIFY(::unlink(dir.file(records::scoreName).c_str()) == 0);
            dir.plant(records::scoreName, atScore);
        }
        if (folderAtHolder) {
            QVERIFY(::unlink(dir.file(records::holderName).c_str()) == 0);
            dir.plant(records::holderName, Kind::Folder);
        }

        const Failure failure = failureOf([&] { store.saveIfBeaten(4, "Anna"); });
        QCOMPARE(q(failure.file), q(store.path(failing.toStdString())));
        if (!scoreAfter.isNull()) {
            QCOMPARE(dir.bytes(records::scoreName), std::optional(scoreAfter.toStdString()));
            QCOMPARE(dir.mode(records::scoreName), mode_t(0644));
        }
        if (!holderAfter.isNull())
            QCOMPARE(dir.bytes(records::holderName), std::optional(holderAfter.toStdString()));
        if (atScore == Kind::LinkToRegular)
            QCOMPARE(Directory::bytesOf(dir.privateFile), privateBytes);
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }

    void deadSaves_data() {
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QString>("how"); // what the planted holder file is, if not ours
        QTest::addColumn<QByteArray>("holderAfter");
        QTest::addColumn<bool>("plantedKept");
        QTest::newRow("died before the first rename")
            << QStringList{".tris.txt.Ab3xYz", ".ntris.txt.Qw9eRt"} << "" << QByteArray("Bea\r\n")
            << false;
        QTest::newRow("died while writing the score")
            << QStringList{".tris.txt.Ab3xYz"} << "" << QByteArray("Bea\r\n") << false;
        QTest::newRow("died between the renames")
            << QStringList{".ntris.txt.Qw9eRt"} << "" << QByteArray("Zed\r\n") << false;
        QTest::newRow("two holder files: neither is taken")
            << QStringList{".ntris.txt.Qw9eRt", ".ntris.txt.Zx8cVb"} << "" << QByteArray("Bea\r\n")
            << false;
        // Ours by name and owner, but not as a save leaves its file: removed, never taken.
        QTest::newRow("a second name of another file")
            << QStringList{".ntris.txt.Qw9eRt"} << "hard link" << QByteArray("Bea\r\n") << false;
        QTest::newRow("writable by all")
            << QStringList{".ntris.txt.Qw9eRt"} << "mode 0666" << QByteArray("Bea\r\n") << false;
        // Not this user's save: left alone, neither taken nor read.
        QTest::newRow("another user's")
            << QStringList{".ntris.txt.Qw9eRt"} << "owner" << QByteArray("Bea\r\n") << true;
        QTest::newRow("a link") << QStringList{".ntris.txt.Qw9eRt"} << "link"
                                << QByteArray("Bea\r\n") << true;
    }
    // What a save of this user's that died left behind goes at the next save, which leaves
    // the pair whole. Every other entry of the directory is left as it is, and is never
    // opened (a FIFO among them would hang whatever opened it); a reader does not wait for
    // a holder file that no save of the record made.
    void deadSaves() {
        QFETCH(QStringList, planted);
        QFETCH(QString, how);
        QFETCH(QByteArray, holderAfter);
        QFETCH(bool, plantedKept);
        Directory dir;
        Store store = dir.storeHolding("7\r\n", "Bea\r\n");
        const std::string planted0 = dir.file(planted.front().toStdString());
        std::ofstream(dir.privateFile) << privateBytes;
        if (how == u"link") {
            QVERIFY(::symlink(dir.privateFile.c_str(), planted0.c_str()) == 0);
        } else {
            for (const QString &name : planted)
                dir.write(name.toStdString(), "Zed\r\n");
        }
        if (how == u"hard link") {
            QVERIFY(::unlink(planted0.c_str()) == 0);
            QVERIFY(::link(dir.privateFile.c_str(), planted0.c_str()) == 0);
        } else if (how == u"mode 0666") {
            QVERIFY(::chmod(planted0.c_str(), 0666) == 0);
        } else if (how == u"owner") {
            if (::geteuid() != 0)
                QSKIP("only root can give a file to another user");
            QVERIFY(::chown(planted0.c_str(), 65534, 65534) == 0);
        }
        const QStringList unrelated = {QStringLiteral(".tris.txt.Ab3xY"),
                                       QStringLiteral(".tris.txt.Ab3x-z"),
                                       QStringLiteral("nuovo.txt")};
        for (const QString &name : unrelated)
            dir.write(name.toStdString(), "x");
        QVERIFY(::mkdir(dir.file("cartella").c_str(), 0755) == 0);
        QVERIFY(::mkfifo(dir.file("tubo").c_str(), 0644) == 0);

        QCOMPARE(store.saveIfBeaten(2, "Anna"), Saved::NotBeaten);
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("7\r\n"));
        QCOMPARE(dir.bytes(records::holderName), std::optional(holderAfter.toStdString()));
        QStringList expected =
            unrelated + QStringList{QStringLiteral("cartella"), QStringLiteral("memoria.lock"),
                                    QStringLiteral("ntris.txt"), QStringLiteral("tris.txt"),
                                    QStringLiteral("tubo")};
        if (plantedKept)
            expected << planted;
        expected.sort();
        QDir entries(QString::fromStdString(dir.path));
        QCOMPARE(
            entries.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                              QDir::Name),
            expected);
        for (const QString &name : unrelated)
            QCOMPARE(dir.bytes(name.toStdString()), std::optional<std::string>("x"));
        QCOMPARE(Directory::bytesOf(dir.privateFile), privateBytes);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(store.read().holder, holderAfter.toStdString());
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
    }

    // The next pupil must be able to read the record, whatever umask the saver had.
    void savedFilesReadableByAll() {
        Directory dir;
        // A temporary folder closed to others would stop the second user below, whatever the modes
        // of the files in it.
        QVERIFY(::chmod(dir.tmp.path().toLocal8Bit().constData(), 0755) == 0);
        Store store(dir.path);
        store.createMissing();
        // Under 077 a file created as 0644 comes out as 0600, so the save has to set the mode
        // itself. The umask belongs to the whole process and is put back before the checks, which
        // may leave the function.
        const mode_t umask = ::umask(077);
        const Saved saved = store.saveIfBeaten(2, "Giò Rossi");
        ::umask(umask);
        QCOMPARE(saved, Saved::Yes);
        QCOMPARE(dir.mode(records::scoreName), mode_t(0644));
        QCOMPARE(dir.mode(records::holderName), mode_t(0644));
        QCOMPARE(dir.bytes(records::holderName), std::optional<std::string>("Giò Rossi\r\n"));
        if (::geteuid() != 0)
            return; // only root can be another user; CI runs as root
        const passwd *nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        // Giving up root cannot be undone, so it is done in a child and the test process keeps its
        // rights.
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // The groups go first and the user last: after setuid the process would no longer be
            // allowed to change its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(2);
            try {
                // The exit status tells the parent what went wrong: 2 for the change of user, 3
                // for a wrong pair, 4 for a Failure.
                const records::Pair pair = Store(dir.path).read();
                ::_exit(pair.score == "2\r\n" && pair.holder == "Giò Rossi\r\n" ? 0 : 3);
            } catch (const Failure &) {
                ::_exit(4);
            }
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        // The exit status has a meaning only if the child ended by exiting and not by a signal.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    void saveContent_data() {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<int>("score");
        QTest::addColumn<bool>("beaten");
        QTest::newRow("1 against 2") << QByteArray("1\r\n") << 2 << true;
        QTest::newRow("a tie") << QByteArray("2\r\n") << 2 << false;
        QTest::newRow("2.6 is not rounded up") << QByteArray("2.6\r\n") << 3 << true;
        QTest::newRow("2.4 is not rounded down") << QByteArray("2.4\r\n") << 2 << false;
        QTest::newRow("empty against 1") << QByteArray() << 1 << true;
        QTest::newRow("empty against 0") << QByteArray() << 0 << false;
        QTest::newRow("negative against 0") << QByteArray("-1\r\n") << 0 << true;
        QTest::newRow("tiny fraction against 1")
            << QByteArray("0." + QByteArray(400, '0') + "1") << 1 << true;
        QTest::newRow("1e400 is never beaten") << QByteArray("1e400") << 32767 << false;
    }
    // Only a strictly higher score is saved, as one CR LF line in each file.
    void saveContent() {
        QFETCH(QByteArray, record);
        QFETCH(int, score);
        QFETCH(bool, beaten);
        Directory dir;
        Store store = dir.storeHolding(record.toStdString(), "Bea\r\n");
        QCOMPARE(store.saveIfBeaten(score, "Anna"), beaten ? Saved::Yes : Saved::NotBeaten);
        const std::string line = std::to_string(score) + "\r\n";
        QCOMPARE(dir.bytes(records::scoreName),
                 std::optional(beaten ? line : record.toStdString()));
        QCOMPARE(dir.bytes(records::holderName),
                 std::optional<std::string>(beaten ? "Anna\r\n" : "Bea\r\n"));
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }

    // The history keeps each saved record, newest first, with the one it beat when that
    // came from before the history; annul() takes records back one by one, each pair of
    // files exactly as it was, down to no record.
    void historyAndAnnul() {
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        // An old holder's bytes, with what the history's lines must carry through.
        const std::string oldHolder = "B\te%a\xe8\r\n";
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, oldHolder);
        QCOMPARE(store.saveIfBeaten(5, "Anna"), Saved::Yes);
        QCOMPARE(store.saveIfBeaten(4, "Bea"), Saved::NotBeaten);
        QCOMPARE(store.saveIfBeaten(7, "Carlo"), Saved::Yes);
        using records::Pair;
        const Pair carlo{"7\r\n", "Carlo\r\n"}, anna{"5\r\n", "Anna\r\n"}, old{"3\r\n", oldHolder};
        QCOMPARE(store.history(), (std::vector<Pair>{carlo, anna, old}));
        QCOMPARE(store.historyTrouble(), std::string());

        for (const auto &[taken, restored] :
             std::vector<std::pair<Pair, Pair>>{{carlo, anna}, {anna, old}, {old, {}}}) {
            const records::Annulled undone = store.annul();
            QCOMPARE(undone.taken, taken);
            QCOMPARE(undone.restored, restored);
            QCOMPARE(store.read(), restored);
        }
        QCOMPARE(store.history(), std::vector<Pair>());
        const Failure none = failureOf([&] { store.annul(); });
        QCOMPARE(none.reason, std::string("non c'è un record da annullare"));
        // Saved again from no record: annulled, no record again.
        QCOMPARE(store.saveIfBeaten(1, "Dora"), Saved::Yes);
        QCOMPARE(store.annul().restored, Pair());
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }

    // A record the service did not save last (a reset since, a file edited by hand) is not
    // the history's to take back: nothing changes.
    void annulOnlyTheLastSaved() {
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        QCOMPARE(store.saveIfBeaten(5, "Anna"), Saved::Yes);
        store.reset();
        QCOMPARE(store.history().front(), records::Pair());
        QCOMPARE(failureOf([&] { store.annul(); }).reason,
                 std::string("non c'è un record da annullare"));
        // After the reset, a new record taken back gives no record, not last year's.
        QCOMPARE(store.saveIfBeaten(2, "Bea"), Saved::Yes);
        QCOMPARE(store.annul().restored, records::Pair());

        dir.write(records::scoreName, "9\r\n");
        dir.write(records::holderName, "Mano\r\n");
        const Failure edited = failureOf([&] { store.annul(); });
        QCOMPARE(q(edited.file), q(store.path(records::historyName)));
        QCOMPARE(store.read(), (records::Pair{"9\r\n", "Mano\r\n"}));
    }

    // The history is bounded: the newest records, and a dead save's history file goes.
    void historyBounded() {
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        dir.write(".storia.txt.Ab3xYz", "x");
        for (int score = 1; score <= int(records::maxHistory) + 5; ++score)
            QCOMPARE(store.saveIfBeaten(score, "Anna"), Saved::Yes);
        const std::vector<records::Pair> history = store.history();
        QCOMPARE(history.size(), records::maxHistory);
        QCOMPARE(history.front().score, std::to_string(records::maxHistory + 5) + "\r\n");
        QCOMPARE(history.back().score, std::string("6\r\n"));
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }
};

QTEST_MAIN(RecordsSaveTest)
#include "records_save_test.moc"
