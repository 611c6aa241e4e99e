/*
 * Runs records::Store against real files in temporary directories and checks what is on disk
 * afterwards. A typical test plants files with a Directory, calls the Store inside failureOf,
 * which turns a thrown Failure into a value with empty fields on success, then compares the
 * failing file, the reason and the bytes left behind. Locks held by a LockHolder, forked processes
 * and a thread stand in for other games. The umask, the locale and file rights are changed around
 * a call and put back before the checks, because a failed Qt Test check returns from the test at
 * once. main runs one of two suites, as the second cannot run as root.
 */
#include "records_fixture.h"

#include <QElapsedTimer>
#include <QProcess>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

#include <clocale>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

using namespace recordtest;
using records::Failure;
using records::Saved;
using records::Store;

// Lets Kind be the type of a data column, so that addColumn and QFETCH can carry it. The macro has
// to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(recordtest::Kind)

namespace {

// These texts are compared whole with the reason in the Failure, so a change of wording in the
// store has to be made here too.
const QString linkReason = QStringLiteral("è un collegamento simbolico");
const QString notRegularReason = QStringLiteral("non è un file normale");
// Expected when the lock wait runs out, as opposed to a lock file that cannot be used at all.
const QString busyReason = QStringLiteral("i record sono bloccati da un'altra partita");

// Entries of the directory whose names begin with a dot: the game's temporary files.
QStringList hiddenEntries(const std::string &path) {
    // A path that cannot be opened gives the same empty list as a directory without dot entries,
    // so callers pass a directory they know exists.
    QStringList names;
    if (DIR *listing = ::opendir(path.c_str())) {
        while (const dirent *entry = ::readdir(listing)) {
            const QString name = QString::fromUtf8(entry->d_name);
            // The directory itself and its parent also begin with a dot and are listed by readdir,
            // so they are left out by name.
            if (name.startsWith(u'.') && name != u"." && name != u"..")
                names << name;
        }
        ::closedir(listing);
    }
    // readdir promises no order; sorting lets a caller compare the result with a sorted list of
    // its own.
    names.sort();
    return names;
}

} // namespace

// The suite that can run as any user. Qt Test calls initTestCase first, then each other slot, once
// per row where a slot of the same name ending in _data supplies rows.
class RecordsTest : public QObject {
    Q_OBJECT

    // A comma for a decimal point, as an Italian desktop has it.
    QTemporaryDir locales;
    // Set once the Italian locale has been seen to change how strtod reads a number, not merely to
    // have been accepted by setlocale.
    bool commaLocale = false;

private slots:
    // Builds the locale in a temporary directory, so the machine need not have it installed.
    // LOCPATH has to be set before setlocale, which looks there for it. A failed check here stops
    // the whole suite, and leadingNumber relies on that: it selects this locale by name.
    void initTestCase() {
        const QString target = locales.filePath(QStringLiteral("it_IT.UTF-8"));
        const int status = QProcess::execute(
            QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("it_IT"),
                                          QStringLiteral("-f"), QStringLiteral("UTF-8"), target});
        // localedef exits with 1 when it gave warnings but still wrote its output, so 1 counts as
        // success. QProcess reports a program that did not start or crashed as a negative number,
        // which fails here.
        QVERIFY2(status == 0 || status == 1, "localedef (Debian package locales) failed");
        ::setenv("LOCPATH", locales.path().toLocal8Bit().constData(), 1);
        // With a decimal comma strtod stops at the point, so "2.5" reads as 2.0; 2.5 would mean
        // the locale had no effect.
        commaLocale = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr &&
                      std::strtod("2.5", nullptr) == 2.0;
        // Put back before the check, which may return, so that the other tests start in the C
        // locale.
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY2(commaLocale, "the Italian locale was not made");
    }

    // A link is refused for being a link, whatever it leads to: one to a regular file and one to
    // /dev/zero give the same reason. A file that is too large is no failure; only its beginning
    // is read.
    void kinds_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reason"); // empty: no failure
        QTest::newRow("regular") << Kind::Regular << QString();
        QTest::newRow("empty") << Kind::Empty << QString();
        QTest::newRow("over 1 MiB") << Kind::Huge << QString();
        QTest::newRow("link to a regular file") << Kind::LinkToRegular << linkReason;
        QTest::newRow("dangling link") << Kind::DanglingLink << linkReason;
        QTest::newRow("folder") << Kind::Folder << notRegularReason;
        QTest::newRow("FIFO") << Kind::Fifo << notRegularReason;
        QTest::newRow("link to /dev/zero") << Kind::LinkToZero << linkReason;
    }
    // Whatever a pupil leaves at either record file's place: start-up never blocks, never
    // reads another file, never changes what is there, and names the file when it fails.
    void kinds() {
        // Each row runs twice, with the odd entry at tris.txt and then at ntris.txt, in a fresh
        // directory each time.
        QFETCH(Kind, kind);
        QFETCH(QString, reason);
        for (std::string_view name : {records::scoreName, records::holderName}) {
            Directory dir;
            dir.make();
            dir.plant(name, kind);
            // Taken before the store touches anything. It is compared again at the end, and in the
            // rows without a failure it also supplies the expected text.
            const auto before = dir.bytes(name);
            Store store(dir.path);
            store.setLockWait(std::chrono::milliseconds(500));

            // One clock covers both createMissing and read, so a long wait in either shows up in
            // the check against 5 seconds.
            QElapsedTimer clock;
            clock.start();
            const Failure created = failureOf([&] { store.createMissing(); });
            // In a row with no reason the Failure must be empty; otherwise it must name the
            // planted file, not the other one.
            QCOMPARE(q(created.file), reason.isEmpty() ? QString() : q(store.path(name)));
            QCOMPARE(q(created.reason), reason);
            // tris.txt comes first, so its failure must leave ntris.txt unmade. With the entry at
            // ntris.txt, tris.txt has already been made by then.
            if (!reason.isEmpty() && name == records::scoreName)
                QVERIFY(!dir.exists(records::holderName));

            // A failed createMissing leaves later files unmade. They are filled in here so that
            // read fails because of the planted entry and not because something else is missing.
            if (!dir.exists(records::lockName))
                dir.write(records::lockName, "");
            if (!dir.exists(records::scoreName))
                dir.write(records::scoreName, "");
            if (!dir.exists(records::holderName))
                dir.write(records::holderName, "");
            records::Pair pair;
            const Failure read = failureOf([&] { pair = store.read(); });
            QVERIFY2(clock.elapsed() < 5000, "start-up waited");
            QCOMPARE(q(read.file), reason.isEmpty() ? QString() : q(store.path(name)));
            QCOMPARE(q(read.reason), reason);
            if (reason.isEmpty()) {
                const std::string &got = name == records::scoreName ? pair.score : pair.holder;
                // Reading stops at maxFileSize bytes, so for the huge file just that much is
                // expected. A shorter file is compared whole, since substr cuts at the end of the
                // string.
                QCOMPARE(got, before->substr(0, records::maxFileSize));
            }
            // Neither call may have altered the planted entry, in the failing rows as well as the
            // successful ones.
            QCOMPARE(dir.bytes(name), before);
            if (kind == Kind::LinkToRegular)
                QCOMPARE(Directory::bytesOf(dir.privateFile), privateBytes);
            if (kind == Kind::DanglingLink)
                QVERIFY(!dir.exists("nowhere"));
        }
    }

    // tris.txt is dealt with first: when it fails, nothing after it is created.
    void startUpOrder() {
        // A folder is used because it cannot be taken for a record file. The lock file is checked
        // too: it must not be made ahead of tris.txt.
        Directory dir;
        dir.make();
        dir.plant(records::scoreName, Kind::Folder);
        Store store(dir.path);
        const Failure failure = failureOf([&] { store.createMissing(); });
        QCOMPARE(q(failure.file), q(store.path(records::scoreName)));
        QVERIFY(!dir.exists(records::holderName));
        QVERIFY(!dir.exists(records::lockName));
    }

    // First run: the directory and every file are made, readable by every user whatever
    // the umask; a second start-up keeps what is there byte for byte.
    void createsWhatIsMissing() {
        // Nothing here makes a or b, so createMissing has to create both levels itself.
        Directory dir;
        const std::string nested = dir.path + "/a/b";
        // With this umask a file created with mode 0666 would end up as 0600. Seeing 0644 below
        // therefore shows that the store sets the mode itself.
        const mode_t umask = ::umask(077);
        // The trailing slash must not be doubled; the last check expects a single one before
        // tris.txt.
        Store store(nested + "/");
        store.createMissing();
        ::umask(umask);
        // A second Directory pointed at the nested path, so that its helpers look at the files
        // made there.
        Directory made;
        made.path = nested;
        QCOMPARE(made.bytes(records::scoreName), std::optional<std::string>(""));
        QCOMPARE(made.bytes(records::holderName), std::optional<std::string>(""));
        QCOMPARE(made.mode(records::scoreName), mode_t(0644));
        QCOMPARE(made.mode(records::holderName), mode_t(0644));
        // The lock file is group-writable, unlike the records: an exclusive lock needs a
        // descriptor open for writing, while records are only read by others.
        QCOMPARE(made.mode(records::lockName), mode_t(0664));
        QCOMPARE(store.read().score, std::string());

        // The second start-up must find these files present and leave them alone; truncating or
        // rewriting them would lose the record.
        made.write(records::scoreName, "5\r\n");
        made.write(records::holderName, "Bea\r\n");
        store.createMissing();
        QCOMPARE(made.bytes(records::scoreName), std::optional<std::string>("5\r\n"));
        QCOMPARE(made.bytes(records::holderName), std::optional<std::string>("Bea\r\n"));
        QCOMPARE(store.path(records::scoreName), nested + "/tris.txt");
    }

    // The column is an int so that -1 can mean no file. It is turned back into a Kind only when it
    // is not negative.
    void lockFile_data() {
        QTest::addColumn<int>("kind"); // -1: missing
        QTest::newRow("missing") << -1;
        QTest::newRow("link to a regular file") << int(Kind::LinkToRegular);
        QTest::newRow("FIFO") << int(Kind::Fifo);
        QTest::newRow("folder") << int(Kind::Folder);
    }
    // Without a lock file of its own, no game reads or saves, and none waits for ever.
    void lockFile() {
        QFETCH(int, kind);
        // The files are written by hand, without createMissing, because that would make the lock
        // file that the first row needs absent.
        Directory dir;
        dir.make();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, "Bea\r\n");
        if (kind >= 0)
            dir.plant(records::lockName, Kind(kind));
        Store store(dir.path);
        // Bounds the wait at 200 ms, in case a row leads to waiting for a lock.
        store.setLockWait(std::chrono::milliseconds(200));
        // Both calls must name the lock file although the records are in order, so neither goes on
        // without the lock.
        QCOMPARE(q(failureOf([&] { store.read(); }).file), q(store.path(records::lockName)));
        QCOMPARE(q(failureOf([&] { store.saveIfBeaten(9, "Anna"); }).file),
                 q(store.path(records::lockName)));
        // 9 would beat 3, so an unchanged file shows that the save was refused and not merely
        // unnecessary.
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));
        if (kind == int(Kind::LinkToRegular))
            QCOMPARE(Directory::bytesOf(dir.privateFile), privateBytes);
    }

    // A null QByteArray means the file is not checked; QByteArray("") is not null and means the
    // file must exist and be empty. In the second row tris.txt ends empty because the private
    // bytes behind the link are not its own and must not be put back. The third row fails at
    // tris.txt, so ntris.txt keeps its old holder.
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
        // The store starts with healthy files and reads the old record, so the swap happens
        // between start-up and save, as during a game.
        Store store(dir.path);
        store.createMissing();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, "Bea\r\n");
        QCOMPARE(store.read().score, std::string("3\r\n"));

        // Regular means that tris.txt is left as it is. Otherwise the file is removed first to
        // free its name for the link or folder.
        if (atScore != Kind::Regular) {
            QVERIFY(::unlink(dir.file(records::scoreName).c_str()) == 0);
            dir.plant(records::scoreName, atScore);
        }
        if (folderAtHolder) {
            QVERIFY(::unlink(dir.file(records::holderName).c_str()) == 0);
            dir.plant(records::holderName, Kind::Folder);
        }

        // 4 beats the recorded 3, so the save gets as far as replacing files. In the first row
        // ntris.txt cannot be replaced because a folder is there, and tris.txt must read 3 again
        // afterwards, since a 4 next to Bea would be a false pair.
        const Failure failure = failureOf([&] { store.saveIfBeaten(4, "Anna"); });
        QCOMPARE(q(failure.file), q(store.path(failing.toStdString())));
        // isNull, not isEmpty: an empty expected value still has to be compared.
        if (!scoreAfter.isNull()) {
            QCOMPARE(dir.bytes(records::scoreName), std::optional(scoreAfter.toStdString()));
            // A rolled-back tris.txt must be readable by everyone too, not just hold the right
            // bytes.
            QCOMPARE(dir.mode(records::scoreName), mode_t(0644));
        }
        if (!holderAfter.isNull())
            QCOMPARE(dir.bytes(records::holderName), std::optional(holderAfter.toStdString()));
        if (atScore == Kind::LinkToRegular)
            QCOMPARE(Directory::bytesOf(dir.privateFile), privateBytes);
        // A failed save must clear away its temporary files as well.
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }

    // While another game holds the lock, this one neither reads half a save nor saves,
    // and it gives up within its wait instead of hanging.
    void lockHeldByAnotherProcess() {
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        dir.write(records::scoreName, "3\r\n");
        // An exclusive lock shuts out readers as well as savers, so both calls in the loop below
        // have to fail.
        LockHolder holder(store.path(records::lockName), F_WRLCK);
        store.setLockWait(std::chrono::milliseconds(300));
        for (bool saving : {false, true}) {
            QElapsedTimer clock;
            clock.start();
            const Failure failure = failureOf([&] {
                if (saving)
                    store.saveIfBeaten(9, "Anna");
                else
                    store.read();
            });
            QCOMPARE(q(failure.file), q(store.path(records::lockName)));
            QCOMPARE(q(failure.reason), busyReason);
            // The lower bound shows that the store kept trying for its whole 300 ms instead of
            // failing at the first refusal. The upper bound leaves ample room for a slow machine.
            QVERIFY(clock.elapsed() >= 300);
            QVERIFY2(clock.elapsed() < 3000, "waited far beyond the lock wait");
        }
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));

        // The exclusive lock must go first, or the shared one below could not be granted.
        holder.release();

        // Readers share: a game may read while another only reads, but not save.
        const LockHolder reader(store.path(records::lockName), F_RDLCK);
        // read takes a shared lock and goes through beside the other reader. saveIfBeaten needs an
        // exclusive one and runs out of time.
        QCOMPARE(store.read().score, std::string("3\r\n"));
        QCOMPARE(q(failureOf([&] { store.saveIfBeaten(9, "Anna"); }).reason), busyReason);
    }

    // The game that scored 4 waits for the one saving 5, then finds 5 and keeps it.
    void higherRecordSavedMeanwhile() {
        // Checks that the comparison is made with the record found under the lock. A save that
        // relied on the 3 read earlier would take 4 for a new record and overwrite the 5.
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        dir.write(records::scoreName, "3\r\n");
        dir.write(records::holderName, "Bea\r\n");
        QCOMPARE(store.read().score, std::string("3\r\n"));

        LockHolder other(store.path(records::lockName), F_WRLCK);
        // -1 means no result yet and -2 a Failure; other values are those of Saved. It is atomic
        // because the thread writes it.
        std::atomic<int> result = -1;
        std::thread game([&] {
            try {
                result = int(store.saveIfBeaten(4, "Quattro"));
            } catch (const Failure &) {
                // An exception leaving the thread's function would end the whole program, so it
                // becomes a value that the main thread can check.
                result = -2;
            }
        });
        // Both files change while the lock is held. Should the thread start late, it finds 5 all
        // the same, so the outcome does not depend on timing.
        dir.write(records::scoreName, "5\r\n");
        dir.write(records::holderName, "Cinque\r\n");
        other.release();
        // The result is read after the join, when the save has surely ended.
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
        // With these numbers game 0 saves 1, 5, ... 29, game 1 saves 2, 6, ... 30, game 2 ends at
        // 27 and game 3 at 28. Most saves therefore meet scores from other games, some higher and
        // some lower.
        constexpr int games = 4, scores = 30;
        std::vector<pid_t> children;
        for (int g = 0; g < games; ++g) {
            // Separate processes, as real games are, so the lock file has to keep them apart.
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                int status = 0;
                try {
                    Store own(dir.path);
                    // Interleaved: game g saves g + 1, g + 1 + games, ...
                    for (int s = g + 1; s <= scores; s += games)
                        own.saveIfBeaten(s, "giocatore " + std::to_string(s));
                } catch (const Failure &) {
                    // A child cannot report through Qt Test, so it records a failure in its exit
                    // status. It leaves with _exit, which skips the destructors and exit handlers
                    // it shares with the parent and keeps it from running the remaining tests.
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
            // An empty score means that no save has finished yet. Otherwise the two bytes of CR LF
            // are cut off: "17\r\n" gives 17, and the holder must be "giocatore 17\r\n". A score
            // and holder from different saves would not match.
            if (!pair.score.empty())
                QCOMPARE(pair.holder,
                         "giocatore " + pair.score.substr(0, pair.score.size() - 2) + "\r\n");
            // With WNOHANG waitpid returns 0 for a child still running. One such child keeps the
            // reading going, and the rest are then not asked in this round.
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
        // 30 is the highest score of all, and lower ones saved after it must not replace it.
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("30\r\n"));
        QCOMPARE(dir.bytes(records::holderName), std::optional<std::string>("giocatore 30\r\n"));
    }

    // What lies about tells how far the dead save got. A score file still there means tris.txt was
    // not yet replaced, so the old holder stays. A holder file alone means the score went in and
    // its holder did not, so that file is the right holder and is put in place. With two of them
    // there is no telling which belongs to the score.
    void deadSaves_data() {
        QTest::addColumn<QStringList>("planted");
        QTest::addColumn<QByteArray>("holderAfter");
        QTest::newRow("died before the first rename")
            << QStringList{".tris.txt.Ab3xYz", ".ntris.txt.Qw9eRt"} << QByteArray("Bea\r\n");
        QTest::newRow("died while writing the score")
            << QStringList{".tris.txt.Ab3xYz"} << QByteArray("Bea\r\n");
        QTest::newRow("died between the renames")
            << QStringList{".ntris.txt.Qw9eRt"} << QByteArray("Zed\r\n");
        QTest::newRow("two holder files: neither is taken")
            << QStringList{".ntris.txt.Qw9eRt", ".ntris.txt.Zx8cVb"} << QByteArray("Bea\r\n");
    }
    // What a game killed in its save left behind goes at the next save, which leaves the
    // pair whole; names that only look alike are not the game's and stay.
    void deadSaves() {
        QFETCH(QStringList, planted);
        QFETCH(QByteArray, holderAfter);
        Directory dir;
        Store store(dir.path);
        store.createMissing();
        // In the row that died between the renames, this 7 plays the score already put in place,
        // and Zed is the holder it still lacks.
        dir.write(records::scoreName, "7\r\n");
        dir.write(records::holderName, "Bea\r\n");
        for (const QString &name : planted)
            dir.write(name.toStdString(), "Zed\r\n");
        // The game's own temporary names end in six letters or digits. These have five characters,
        // a hyphen among six, and seven characters.
        const QStringList unrelated = {".tris.txt.Ab3xY", ".tris.txt.Ab3x-z", ".tris.txt.bak001x"};
        for (const QString &name : unrelated)
            dir.write(name.toStdString(), "x");

        // 2 does not beat 7, so nothing new is written, yet the leftovers must be dealt with all
        // the same.
        QCOMPARE(store.saveIfBeaten(2, "Anna"), Saved::NotBeaten);
        QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("7\r\n"));
        QCOMPARE(dir.bytes(records::holderName), std::optional(holderAfter.toStdString()));
        QStringList left = unrelated;
        // hiddenEntries returns its names sorted, so the expected list has to be sorted as well.
        left.sort();
        QCOMPARE(hiddenEntries(dir.path), left);
    }

    // The next pupil must be able to read the record, whatever umask the saver had.
    void savedFilesReadableByAll() {
        Directory dir;
        // A temporary directory is usually open to its owner alone. The other user below has to
        // pass through it to reach the records.
        QVERIFY(::chmod(dir.tmp.path().toLocal8Bit().constData(), 0755) == 0);
        Store store(dir.path);
        store.createMissing();
        // A strict umask in the saver would leave new files at 0600 unless the save sets the mode
        // itself.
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
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups. Clearing the supplementary groups keeps root's groups from granting
            // access that an ordinary user would lack.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
                ::setuid(nobody->pw_uid) != 0)
                ::_exit(2);
            try {
                // A fresh Store in the child opens everything with the new user's rights, the lock
                // file included, since reading takes a lock too.
                const records::Pair pair = Store(dir.path).read();
                ::_exit(pair.score == "2\r\n" && pair.holder == "Giò Rossi\r\n" ? 0 : 3);
            } catch (const Failure &) {
                ::_exit(4);
            }
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        // A failure here shows the child's code: 2 when the user could not be changed, 3 for a
        // wrong pair, 4 when read threw a Failure.
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // The record is compared as the number it holds. Were 2.6 rounded to 3, a score of 3 would be
    // a tie and not be saved. An empty record counts as 0, so 1 beats it and 0 does not. The
    // fraction with 400 zeros is too small for a double and also counts as 0, while 1e400 becomes
    // infinity, which no score exceeds.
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
        Store store(dir.path);
        store.createMissing();
        dir.write(records::scoreName, record.toStdString());
        dir.write(records::holderName, "Bea\r\n");
        QCOMPARE(store.saveIfBeaten(score, "Anna"), beaten ? Saved::Yes : Saved::NotBeaten);
        const std::string line = std::to_string(score) + "\r\n";
        // When the record stands, its bytes must be untouched: "1e400" must not even gain a line
        // ending.
        QCOMPARE(dir.bytes(records::scoreName),
                 std::optional(beaten ? line : record.toStdString()));
        QCOMPARE(dir.bytes(records::holderName),
                 std::optional<std::string>(beaten ? "Anna\r\n" : "Bea\r\n"));
        // No temporary file may remain, whether or not the score was saved.
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }

    // The rows follow strtod in much but not in all: a CR is not skipped as a blank, and nan, inf
    // and hexadecimal are not numbers here. Text after the number is ignored, and text without a
    // number gives 0.
    void leadingNumber_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected");
        // Numbers too large for a double are expected as infinity, with their sign, and not as an
        // error.
        const double inf = HUGE_VAL;
        QTest::newRow("3 CR LF") << QByteArray("3\r\n") << 3.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("no number") << QByteArray("abc") << 0.0;
        QTest::newRow("negative") << QByteArray("-2\r\n") << -2.0;
        QTest::newRow("blanks, tabs, line feeds first") << QByteArray(" \t\n12") << 12.0;
        QTest::newRow("a CR is not passed over") << QByteArray("\r5") << 0.0;
        QTest::newRow("trailing text") << QByteArray("7abc") << 7.0;
        QTest::newRow("2.6 not rounded") << QByteArray("2.6") << 2.6;
        QTest::newRow("-2.5 not rounded") << QByteArray("-2.5") << -2.5;
        QTest::newRow(".5") << QByteArray(".5") << 0.5;
        QTest::newRow("5.") << QByteArray("5.") << 5.0;
        QTest::newRow("point alone") << QByteArray(".") << 0.0;
        QTest::newRow("comma is not a point") << QByteArray("2,5") << 2.0;
        QTest::newRow("exponent") << QByteArray("1e3") << 1000.0;
        QTest::newRow("negative exponent") << QByteArray("25E-1") << 2.5;
        QTest::newRow("exponent without digits") << QByteArray("4e") << 4.0;
        QTest::newRow("exponent sign without digits") << QByteArray("4e+x") << 4.0;
        QTest::newRow("plus sign") << QByteArray("+4") << 4.0;
        QTest::newRow("two signs") << QByteArray("+-4") << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << 0.0;
        QTest::newRow("huge") << QByteArray("1e400") << inf;
        QTest::newRow("huge negative") << QByteArray("-1e400") << -inf;
        QTest::newRow("400 digits") << QByteArray("1" + QByteArray(400, '0')) << inf;
        // The exponent alone would overflow, but 0.0001 times 1e312 is 1e308, which a double can
        // hold. Digits and exponent have to be weighed together.
        QTest::newRow("huge by a small fraction and a large exponent")
            << QByteArray("0.0001e312") << 1e308;
        QTest::newRow("tiny") << QByteArray("1e-400") << 0.0;
        QTest::newRow("tiny negative") << QByteArray("-1e-400") << 0.0;
        QTest::newRow("tiny fraction") << QByteArray("0." + QByteArray(400, '0') + "1") << 0.0;
        // The same in the other direction: the value is 1e-397, still far below the smallest
        // double, so it becomes 0.
        QTest::newRow("tiny by a large number and a larger exponent")
            << QByteArray("1000e-400") << 0.0;
        // The exponent does not fit a 64-bit integer; a wrapped value could turn up as a small or
        // negative exponent.
        QTest::newRow("exponent beyond any integer") << QByteArray("1e99999999999999999999") << inf;
        QTest::newRow("zero with a huge exponent") << QByteArray("0e99999") << 0.0;
        // Zero must come out without a sign, which leadingNumber checks apart from the value.
        QTest::newRow("negative zero") << QByteArray("-0") << 0.0;
        QTest::newRow("not a number") << QByteArray("nan") << 0.0;
        QTest::newRow("infinity spelt out") << QByteArray("inf") << 0.0;
        QTest::newRow("hexadecimal") << QByteArray("0x10") << 0.0;
        QTest::newRow("clock text") << QByteArray("00:15:00") << 0.0;
        // The length of 4 keeps the NUL and the 3 in the array, where a plain C string would end
        // at the NUL. The literal is in two pieces because "\03" would be read as one octal
        // escape.
        QTest::newRow("a NUL ends it") << QByteArray("12\0"
                                                     "3",
                                                     4)
                                       << 12.0;
    }
    // The record as it stands, in the C locale and in one with a decimal comma.
    void leadingNumber() {
        QFETCH(QByteArray, text);
        QFETCH(double, expected);
        for (const char *locale : {"C", "it_IT.UTF-8"}) {
            // LC_ALL includes the number format. The Italian locale is found through the LOCPATH
            // set in initTestCase.
            QVERIFY(std::setlocale(LC_ALL, locale));
            const double value = records::leadingNumber(text.toStdString());
            // Put back before the checks, so that a failing row does not leave the comma locale to
            // the next one.
            std::setlocale(LC_ALL, "C");
            // Exactly, not fuzzily: 2.6 must not pass as 3, nor a tiny number as 0.
            QVERIFY2(value == expected, qPrintable(QString::number(value, 'g', 17)));
            // Negative zero equals 0.0 in the comparison above, so its sign has to be tested
            // separately: "-0" and "-1e-400" must both give plain zero.
            QVERIFY(!std::signbit(value) || value < 0);
        }
    }

    // The separator is an argument, so Windows paths can be tested on any system. Blanks are
    // trimmed before the end is looked at: "/tmp/x/ " becomes "/tmp/x/" and gains no second slash.
    // A root directory already ends in its separator and stays as it is.
    void separator_data() {
        QTest::addColumn<QByteArray>("directory");
        QTest::addColumn<char>("separator");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("C:\\WINDOWS")
            << QByteArray("C:\\WINDOWS") << '\\' << QByteArray("C:\\WINDOWS\\");
        QTest::newRow("C:\\") << QByteArray("C:\\") << '\\' << QByteArray("C:\\");
        QTest::newRow("/var/games/memoria")
            << QByteArray("/var/games/memoria") << '/' << QByteArray("/var/games/memoria/");
        QTest::newRow("/") << QByteArray("/") << '/' << QByteArray("/");
        QTest::newRow("blanks around") << QByteArray("  /tmp/x \t") << '/' << QByteArray("/tmp/x/");
        QTest::newRow("blank after the separator")
            << QByteArray("/tmp/x/ ") << '/' << QByteArray("/tmp/x/");
        // The given separator is appended even where the path itself uses the other one.
        QTest::newRow("the other separator") << QByteArray("C:/x") << '\\' << QByteArray("C:/x\\");
    }
    void separator() {
        QFETCH(QByteArray, directory);
        QFETCH(char, separator);
        QFETCH(QByteArray, expected);
        QCOMPARE(records::withTrailingSeparator(directory.toStdString(), separator),
                 expected.toStdString());
    }
};

// Rows that only mean something for a user whose rights the system checks; run as root,
// CTest runs them as the plain user memoria-test (tests/as-plain-user.sh).
class PlainUserTest : public QObject {
    Q_OBJECT

private slots:
    // Root passes over permission bits, so the rows that expect a refusal would find the call
    // succeeding. A failure here stops the suite.
    void initTestCase() { QVERIFY2(::geteuid() != 0, "run through tests/as-plain-user.sh"); }

    // openDirectory chooses what is closed: false takes write access from the directory, true
    // leaves it and makes the lock file read-only. An empty failing column means that the call
    // must succeed.
    void withoutWriteAccess_data() {
        QTest::addColumn<bool>("saving");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<bool>("openDirectory");
        QTest::addColumn<QString>("failing");
        const QStringList all = {QStringLiteral("tris.txt"), QStringLiteral("ntris.txt"),
                                 QStringLiteral("memoria.lock")};
        QTest::newRow("start-up, nothing there")
            << false << QStringList() << false << QStringLiteral("tris.txt");
        QTest::newRow("start-up, tris.txt there")
            << false << QStringList{QStringLiteral("tris.txt")} << false
            << QStringLiteral("ntris.txt");
        // With all three files there, start-up has nothing to create and needs no write access to
        // the directory.
        QTest::newRow("start-up, all there") << false << all << false << QString();
        // The existing lock file can still be opened and locked; the save then stops at tris.txt,
        // since a closed directory admits no new or renamed file.
        QTest::newRow("save, directory closed")
            << true << all << false << QStringLiteral("tris.txt");
        // An exclusive lock needs the file open for writing, so the save stops before it reaches
        // the records.
        QTest::newRow("save, lock file read-only")
            << true << all << true << QStringLiteral("memoria.lock");
    }
    // A directory the player cannot write: start-up fails naming the first file it cannot
    // make and makes nothing after it; a save fails with the old record whole, and the
    // record stays readable.
    void withoutWriteAccess() {
        QFETCH(bool, saving);
        QFETCH(QStringList, present);
        QFETCH(bool, openDirectory);
        QFETCH(QString, failing);
        Directory dir;
        dir.make();
        // The files are written while the directory is still open; its rights are taken away
        // afterwards.
        for (const QString &name : present)
            dir.write(name.toStdString(), name == u"tris.txt"    ? "3\r\n"
                                          : name == u"ntris.txt" ? "Bea\r\n"
                                                                 : "");
        if (openDirectory)
            QVERIFY(::chmod(dir.file(records::lockName).c_str(), 0444) == 0);
        else
            QVERIFY(::chmod(dir.path.c_str(), 0555) == 0);
        Store store(dir.path);
        // The outcome is kept in a variable so that the directory's rights can be put back before
        // the first check, which may return and leave it closed.
        const Failure failure = failureOf([&] {
            if (saving)
                store.saveIfBeaten(9, "Anna");
            else
                store.createMissing();
        });
        ::chmod(dir.path.c_str(), 0755);
        QCOMPARE(q(failure.file),
                 failing.isEmpty() ? QString() : q(store.path(failing.toStdString())));
        // The set of files must be just what was planted: nothing made after the failure and
        // nothing lost.
        for (std::string_view name : {records::scoreName, records::holderName, records::lockName})
            QCOMPARE(dir.exists(name), present.contains(q(std::string(name))));
        // Only the rows with all three files include ntris.txt, so here there is a full pair to
        // compare.
        if (present.contains(QStringLiteral("ntris.txt"))) {
            QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));
            QCOMPARE(dir.bytes(records::holderName), std::optional<std::string>("Bea\r\n"));
            // In the row with the read-only lock file that file is still 0444. Reading works where
            // saving did not, because a shared lock needs no more than read access.
            const records::Pair pair = store.read();
            QCOMPARE(pair.score + pair.holder, std::string("3\r\nBea\r\n"));
        }
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }
};

// Runs one suite per call and returns Qt Test's result as the exit status, which is how CTest
// learns of a failure.
int main(int argc, char **argv) {
    // records_test --plain-user [Qt Test arguments]
    if (argc > 1 && std::string_view(argv[1]) == "--plain-user") {
        PlainUserTest test;
        // Moves the program name over the option, so that Qt Test sees an ordinary argument list.
        // For example, {records_test, --plain-user, -v2} becomes {records_test, -v2} with a count
        // of 2.
        argv[1] = argv[0];
        return QTest::qExec(&test, argc - 1, argv + 1);
    }
    RecordsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "records_test.moc"
