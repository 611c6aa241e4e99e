/*
 * Checks the record helper from both sides. HelperTest first calls runHelper() in this process
 * with string streams and compares exit status, output and files; then it gives a Store the path
 * of the built program and expects the program's answers back as results and Failures, also with
 * the lock held and with several savers racing. Those later tests share the one directory compiled
 * into the program, so each starts by making it afresh and they cannot run side by side.
 * SetgidTest needs a specially prepared copy of the program and runs only when main() is given its
 * switch.
 */
#include "records_fixture.h"

#include "records/helper.h"

#include <QDir>
#include <QElapsedTimer>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include <sys/stat.h>

// TEST_HELPER: memoria-record built with TEST_HELPER_DIR as its record directory.

using namespace recordtest;
using records::Failure;
using records::Saved;
using records::Store;

namespace {

struct Run {
    int status;
    std::string output;
};

// Starts no program: the helper's code runs in this process, with the streams standing in for its
// standard input and output.
Run helper(std::string_view command, const std::string &directory, const QByteArray &input = {}) {
    std::istringstream in(input.toStdString());
    std::ostringstream out;
    const int status = records::runHelper(command, directory, in, out);
    return {status, out.str()};
}

// The compiled-in directory of the test helper, made afresh: whatever was at its place
// goes, a link as a link.
bool freshHelperDirectory() {
    struct stat status {};
    // lstat() looks at the link itself, so a link to a directory is unlinked and the directory
    // behind it keeps its content.
    if (::lstat(TEST_HELPER_DIR, &status) == 0) {
        if (S_ISDIR(status.st_mode))
            QDir(QStringLiteral(TEST_HELPER_DIR)).removeRecursively();
        else
            ::unlink(TEST_HELPER_DIR);
    }
    // The removals above are not checked one by one: anything still in the way makes mkdir() fail
    // with EEXIST, and the caller's QVERIFY ends the test.
    return ::mkdir(TEST_HELPER_DIR, 0755) == 0;
}

} // namespace

class HelperTest : public QObject {
    Q_OBJECT

private slots:
    void input_data() {
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("holder"); // ntris.txt afterwards
        // 2 bytes for "7\n", maxHelperInput - 3 for the name and 1 for the last line feed make
        // exactly maxHelperInput, so one more byte is over the limit.
        const QByteArray longest = "7\n" + QByteArray(records::maxHelperInput - 3, 'x') + "\n";
        QTest::newRow("a save") << QByteArray("save") << QByteArray("7\nGiò\n") << 0
                                << QByteArray("Giò\r\n");
        QTest::newRow("an empty name")
            << QByteArray("save") << QByteArray("7\n\n") << 0 << QByteArray("\r\n");
        QTest::newRow("five digits")
            << QByteArray("save") << QByteArray("99999\nA\n") << 0 << QByteArray("A\r\n");
        // The limit counts characters, not value: "00007" uses all five and is stored as a record
        // because 7 beats 3.
        QTest::newRow("leading zeros")
            << QByteArray("save") << QByteArray("00007\nA\n") << 0 << QByteArray("A\r\n");
        // mid(2) drops "7\n" and chopped(1) the final line feed, which leaves the bare name.
        QTest::newRow("the longest input")
            << QByteArray("save") << longest << 0 << longest.mid(2).chopped(1) + "\r\n";
        // Status 1 means a valid save that did not beat the record: 3 against 3 is not enough.
        // Refused input gives 64.
        QTest::newRow("a tie") << QByteArray("save") << QByteArray("3\nA\n") << 1
                               << QByteArray("Bea\r\n");
        QTest::newRow("one byte too many")
            << QByteArray("save") << longest + "x" << 64 << QByteArray("Bea\r\n");
        QTest::newRow("six digits")
            << QByteArray("save") << QByteArray("100000\nA\n") << 64 << QByteArray("Bea\r\n");
        QTest::newRow("no score") << QByteArray("save") << QByteArray("\nA\n") << 64
                                  << QByteArray("Bea\r\n");
        QTest::newRow("a sign") << QByteArray("save") << QByteArray("+7\nA\n") << 64
                                << QByteArray("Bea\r\n");
        QTest::newRow("negative") << QByteArray("save") << QByteArray("-7\nA\n") << 64
                                  << QByteArray("Bea\r\n");
        QTest::newRow("a blank after the score")
            << QByteArray("save") << QByteArray("7 \nA\n") << 64 << QByteArray("Bea\r\n");
        QTest::newRow("CR LF") << QByteArray("save") << QByteArray("7\r\nA\r\n") << 64
                               << QByteArray("Bea\r\n");
        QTest::newRow("no line end after the name")
            << QByteArray("save") << QByteArray("7\nA") << 64 << QByteArray("Bea\r\n");
        QTest::newRow("a third line")
            << QByteArray("save") << QByteArray("7\nA\nB\n") << 64 << QByteArray("Bea\r\n");
        // The length is given because the text would otherwise end at the NUL and become the row
        // without a line end.
        QTest::newRow("a NUL in the name")
            << QByteArray("save") << QByteArray("7\nA\0B\n", 6) << 64 << QByteArray("Bea\r\n");
        QTest::newRow("nothing") << QByteArray("save") << QByteArray() << 64
                                 << QByteArray("Bea\r\n");
        QTest::newRow("create") << QByteArray("create") << QByteArray() << 0
                                << QByteArray("Bea\r\n");
        QTest::newRow("an unknown command")
            << QByteArray("Save") << QByteArray("7\nA\n") << 64 << QByteArray("Bea\r\n");
        QTest::newRow("no command")
            << QByteArray() << QByteArray("7\nA\n") << 64 << QByteArray("Bea\r\n");
    }
    // Only the two bounded lines are taken; anything else is refused, and nothing written.
    void input() {
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QByteArray, holder);
        Directory dir;
        // Makes the lock file and the directory where needed; the record to beat, 3 by Bea, is
        // then written over the empty files.
        Store(dir.path).createMissing();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, "Bea\r\n");
        const Run run = helper(command.toStdString(), dir.path, input);
        QCOMPARE(run.status, status);
        QCOMPARE(run.output, std::string());
        QCOMPARE(dir.bytes(records::holderName), std::optional(holder.toStdString()));
        // A successful save replaces the score, so tris.txt must still read 3 in the other rows
        // only.
        if (status != 0 || command != "save")
            QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));
    }

    void kinds_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reason"); // empty: no failure
        QTest::newRow("regular") << Kind::Regular << QString();
        QTest::newRow("over 1 MiB") << Kind::Huge << QString();
        QTest::newRow("link to a regular file")
            << Kind::LinkToRegular << QStringLiteral("è un collegamento simbolico");
        QTest::newRow("dangling link")
            << Kind::DanglingLink << QStringLiteral("è un collegamento simbolico");
        QTest::newRow("folder") << Kind::Folder << QStringLiteral("non è un file normale");
        QTest::newRow("FIFO") << Kind::Fifo << QStringLiteral("non è un file normale");
        QTest::newRow("link to /dev/zero")
            << Kind::LinkToZero << QStringLiteral("è un collegamento simbolico");
    }
    // A hostile file at tris.txt: the helper's answer names it and says why, on two lines.
    void kinds() {
        QFETCH(Kind, kind);
        QFETCH(QString, reason);
        Directory dir;
        dir.make();
        dir.plant(records::scoreName, kind);
        const Run run = helper("create", dir.path);
        // Status 2 stands for a failure with a file to name, and only then is there output: path,
        // line feed, reason, with no line feed at the end.
        QCOMPARE(run.status, reason.isEmpty() ? 0 : 2);
        QCOMPARE(q(run.output),
                 reason.isEmpty() ? QString() : q(dir.file(records::scoreName)) + u'\n' + reason);
        QCOMPARE(dir.exists(records::holderName), reason.isEmpty());
    }

    // The game's side: the program's answers come back as the Store's results and
    // failures, whatever the program is.
    void throughTheProgram() {
        QVERIFY(freshHelperDirectory());
        Directory dir;
        dir.path = TEST_HELPER_DIR;
        Store store(dir.path, TEST_HELPER);
        store.createMissing();
        QCOMPARE(dir.mode(records::scoreName), mode_t(0644));
        // Group write is expected here, unlike the 0600 of a lock file that a Store makes without
        // a helper.
        QCOMPARE(dir.mode(records::lockName), mode_t(0664));
        QCOMPARE(store.saveIfBeaten(3, "Anna"), Saved::Yes);
        QCOMPARE(store.saveIfBeaten(3, "Bea"), Saved::NotBeaten);
        const records::Pair pair = store.read();
        QCOMPARE(pair.score + pair.holder, std::string("3\r\nAnna\r\n"));

        // The line feed would give the helper a third line, and 100000 has six digits; input()
        // shows both forms refused. No record file is at fault, so the Failure names the helper
        // program.
        const Failure refused = failureOf([&] { store.saveIfBeaten(4, "An\nna"); });
        QCOMPARE(q(refused.file), QStringLiteral(TEST_HELPER));
        QCOMPARE(q(failureOf([&] { store.saveIfBeaten(100000, "Anna"); }).file),
                 QStringLiteral(TEST_HELPER));

        QVERIFY(::unlink(dir.file(records::holderName).c_str()) == 0);
        dir.plant(records::holderName, Kind::Folder);
        // 4 beats 3, so the save goes ahead and meets the folder at ntris.txt. The score must
        // still be 3 afterwards, or it would stand without its holder.
        const Failure failed = failureOf([&] { store.saveIfBeaten(4, "Anna"); });
        QCOMPARE(q(failed.file), q(dir.file(records::holderName)));
        QVERIFY(!failed.reason.empty());
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));

        const std::string missing = dir.file("no-such-helper");
        const Failure notThere =
            failureOf([&] { Store(dir.path, missing).saveIfBeaten(9, "Anna"); });
        QCOMPARE(q(notThere.file), q(missing));
        QDir(QStringLiteral(TEST_HELPER_DIR)).removeRecursively();
    }

    // Through the program too, a lock held for ever ends in a failure, not a hang.
    void lockHeldThroughTheProgram() {
        QVERIFY(freshHelperDirectory());
        Store store(TEST_HELPER_DIR, TEST_HELPER);
        store.createMissing();
        // Comes after createMissing(), which makes the lock file, and stays in scope until the
        // test ends.
        const LockHolder holder(store.path(records::lockName), F_WRLCK);
        QElapsedTimer clock;
        clock.start();
        const Failure failure = failureOf([&] { store.saveIfBeaten(9, "Anna"); });
        QCOMPARE(q(failure.file), q(store.path(records::lockName)));
        QCOMPARE(q(failure.reason), QStringLiteral("i record sono bloccati da un'altra partita"));
        // setLockWait() is not called, so the default wait applies, with 5 seconds on top for
        // starting the program. The sum is in milliseconds, like elapsed().
        QVERIFY(clock.elapsed() < records::defaultLockWait.count() + 5000);
        QDir(QStringLiteral(TEST_HELPER_DIR)).removeRecursively();
    }

    // Games saving at once through their own helper processes, one game reading all the
    // while: no pair torn, and the highest score wins.
    void racingThroughTheProgram() {
        QVERIFY(freshHelperDirectory());
        Store reader(TEST_HELPER_DIR, TEST_HELPER);
        reader.createMissing();
        constexpr int games = 4, scores = 24;
        std::atomic<int> failures = 0;
        std::vector<std::thread> threads;
        for (int g = 0; g < games; ++g) {
            threads.emplace_back([&, g] {
                Store own(TEST_HELPER_DIR, TEST_HELPER);
                // Deals the scores out in turn: the first thread tries 1, 5, 9 up to 21, the
                // fourth 4, 8 up to 24, so each score is tried exactly once.
                for (int s = g + 1; s <= scores; s += games) {
                    try {
                        own.saveIfBeaten(s, "giocatore " + std::to_string(s));
                    } catch (const Failure &) {
                        // Counted here and compared after the join: an exception leaving a
                        // thread's function would end the whole process. A save that was not
                        // beaten is no failure, as a higher score may have come first.
                        ++failures;
                    }
                }
            });
        }
        std::atomic<bool> done = false;
        // Joining happens on a thread of its own, so that this one can go on reading while the
        // games save.
        std::thread watcher([&] {
            for (auto &thread : threads)
                thread.join();
            done = true;
        });
        int reads = 0;
        do {
            const records::Pair pair = reader.read();
            ++reads;
            // An empty score means that no save has landed yet. Otherwise the name must match the
            // number: "17\r\n" without its last two characters gives "giocatore 17\r\n".
            if (!pair.score.empty())
                QCOMPARE(pair.holder,
                         "giocatore " + pair.score.substr(0, pair.score.size() - 2) + "\r\n");
        } while (!done);
        watcher.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(reads > 0);
        const records::Pair last = reader.read();
        // Whatever the order of the saves, nothing tried is higher than 24, so no later one can
        // replace it.
        QCOMPARE(last.score + last.holder, std::string("24\r\ngiocatore 24\r\n"));
        QDir(QStringLiteral(TEST_HELPER_DIR)).removeRecursively();
    }
};

// Run by tests/as-plain-user.sh with a setgid copy of the test helper, in a directory that
// only the copy's group may write: the game saves, the player's hand cannot.
class SetgidTest : public QObject {
    Q_OBJECT

private slots:
    void savesWhereThePlayerCannot() {
        QVERIFY2(::geteuid() != 0, "run through tests/as-plain-user.sh");
        const char *copy = std::getenv("MEMORIA_TEST_SETGID_HELPER");
        QVERIFY2(copy && *copy, "run through tests/as-plain-user.sh --setgid-helper");
        Directory dir;
        dir.path = TEST_HELPER_DIR;
        Store store(dir.path, copy);
        store.createMissing();
        QCOMPARE(store.saveIfBeaten(5, "Anna"), Saved::Yes);
        const records::Pair pair = store.read();
        QCOMPARE(pair.score + pair.holder, std::string("5\r\nAnna\r\n"));

        // By hand, the same user can neither add, rename nor remove anything there.
        errno = 0;
        QCOMPARE(::open(dir.file("mio.txt").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644), -1);
        QCOMPARE(errno, EACCES);
        QCOMPARE(::rename(dir.file(records::scoreName).c_str(), dir.file("x").c_str()), -1);
        QCOMPARE(errno, EACCES);
        QCOMPARE(::unlink(dir.file(records::holderName).c_str()), -1);
        QCOMPARE(errno, EACCES);
        // errno is left out here: tris.txt already exists, so the call may fail for that reason
        // before the missing write right counts.
        QCOMPARE(::symlink("/dev/zero", dir.file(records::scoreName).c_str()), -1);
        QCOMPARE(store.read().score, std::string("5\r\n"));
    }
};

int main(int argc, char **argv) {
    // records_helper_test --setgid [Qt Test arguments]
    if (argc > 1 && std::string_view(argv[1]) == "--setgid") {
        SetgidTest test;
        // Puts the program name where the switch was, so that argv + 1 is a complete argument
        // list.
        argv[1] = argv[0];
        return QTest::qExec(&test, argc - 1, argv + 1);
    }
    HelperTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "records_helper_test.moc"
