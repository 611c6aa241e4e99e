/*
 * Runs records::Store and its text helpers through Qt Test. The store tests set up a Directory,
 * run a Store operation inside failureOf, and compare the Failure it returns and then the bytes
 * left on disk; an empty file and reason stand for success. The helper tests feed tables of byte
 * strings to plain functions. leadingNumber depends on the locale that initTestCase builds. main
 * chooses between two test classes, because the permission tests need a user who is not root.
 */
#include "records_fixture.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cmath>
#include <cstdlib>

#include <clocale>
#include <sys/stat.h>

using namespace recordtest;
using records::Failure;
using records::Store;

namespace {

// Compared whole with Failure::reason in kinds(), so rewording the store's message breaks the test
// until this text changes too. The path is not part of it: it comes separately in Failure::file.
const QString linkReason = QStringLiteral("è un collegamento simbolico");
const QString notRegularReason = QStringLiteral("non è un file normale");

} // namespace

// Qt Test calls initTestCase before the other slots, and calls a slot that has a twin ending in
// _data once for each row of that twin.
class RecordsTest : public QObject {
    Q_OBJECT

    // A comma for a decimal point, as an Italian desktop has it.
    QTemporaryDir locales;
    // Turns true only once strtod has been seen to stop at a point. While it is false initTestCase
    // fails, and Qt Test then runs none of the other slots.
    bool commaLocale = false;

private slots:
    void withoutControls_data() {
        // Byte arrays, not QString: a QString would replace the ill-formed UTF-8 of the later rows
        // before the function saw it.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("plain") << QByteArray("Giò Rossi") << QByteArray("Giò Rossi");
        // Only the escape byte goes, so the rest of the terminal sequence, [2J, stays as harmless
        // printable text. The tab counts as a control as well.
        QTest::newRow("C0, DEL and C1")
            << QByteArray("A\x1b[2J\tB\x7f\u0085C") << QByteArray("A[2JBC");
        QTest::newRow("bidirectional override and isolates")
            << QByteArray("\u202eanna\u2066x\u2069\u200f") << QByteArray("annax");
        QTest::newRow("zero-width characters")
            << QByteArray("a\u200bb\u200dc\u2060d\ufeff") << QByteArray("abcd");
        QTest::newRow("line and paragraph separators")
            << QByteArray("a\u2028b\u2029c") << QByteArray("abc");
        // Spaces are a name's own: the journal escapes them, the file keeps them.
        QTest::newRow("other spaces kept")
            << QByteArray("a\u00a0b\u3000c\u2003d") << QByteArray("a\u00a0b\u3000c\u2003d");
        // Here f2 has no continuation byte and e2 80 lacks its third, so neither forms a character
        // to remove. In the row after, dropping only 01 from e2 80 01 ae would leave e2 80 ae,
        // which is U+202E, so the expected result is empty.
        QTest::newRow("bytes that are not UTF-8 kept")
            << QByteArray("Gi\xf2\xe2\x80") << QByteArray("Gi\xf2\xe2\x80");
        // Taking one out must not join what is around it into another.
        QTest::newRow("a control between the halves of one")
            << QByteArray("\xe2\x80\x01\xae") << QByteArray("");
    }
    // A saved name loses what could fake a line or reorder the text around it, and only
    // that: one table with the journal's escaping.
    void withoutControls() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, saved);
        QCOMPARE(QByteArray::fromStdString(records::withoutControls(name.toStdString())), saved);
    }

    // Compiles the Italian locale into a temporary directory, so that the test needs the localedef
    // tool and its sources but no Italian locale installed on the machine.
    void initTestCase() {
        // The directory bears the locale's name because setlocale looks for that name under
        // LOCPATH.
        const QString target = locales.filePath(QStringLiteral("it_IT.UTF-8"));
        const int status = QProcess::execute(
            QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("it_IT"),
                                          QStringLiteral("-f"), QStringLiteral("UTF-8"), target});
        // localedef exits with 1 when it gave warnings but still wrote the locale.
        // QProcess::execute returns a negative value if the program could not start or crashed,
        // which fails here.
        QVERIFY2(status == 0 || status == 1, "localedef (Debian package locales) failed");
        ::setenv("LOCPATH", locales.path().toLocal8Bit().constData(), 1);
        // Must come after LOCPATH is set. A locale that loads is not proof enough: with a decimal
        // comma strtod stops at the point of 2.5 and gives 2, and that is what is checked.
        commaLocale = std::setlocale(LC_NUMERIC, "it_IT.UTF-8") != nullptr &&
                      std::strtod("2.5", nullptr) == 2.0;
        // Put back before the check, which leaves the slot on failure.
        std::setlocale(LC_NUMERIC, "C");
        QVERIFY2(commaLocale, "the Italian locale was not made");
    }

    void kinds_data() {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reason"); // empty: no failure
        QTest::newRow("regular") << Kind::Regular << QString();
        QTest::newRow("empty") << Kind::Empty << QString();
        // No failure is expected: the read is cut at records::maxFileSize, and kinds() compares
        // only that much.
        QTest::newRow("over 1 MiB") << Kind::Huge << QString();
        QTest::newRow("link to a regular file") << Kind::LinkToRegular << linkReason;
        QTest::newRow("dangling link") << Kind::DanglingLink << linkReason;
        QTest::newRow("folder") << Kind::Folder << notRegularReason;
        // Opening a FIFO to read normally blocks until a writer comes, and none does here; the
        // time limit in kinds() would show it.
        QTest::newRow("FIFO") << Kind::Fifo << notRegularReason;
        // Following this link would give a read that never reaches an end of file.
        QTest::newRow("link to /dev/zero") << Kind::LinkToZero << linkReason;
    }
    // Whatever a pupil leaves at either record file's place: start-up never blocks, never
    // reads another file, never changes what is there, and names the file when it fails.
    void kinds() {
        QFETCH(Kind, kind);
        QFETCH(QString, reason);
        for (std::string_view name : {records::scoreName, records::holderName}) {
            Directory dir;
            dir.make();
            dir.plant(name, kind);
            const auto before = dir.bytes(name);
            Store store(dir.path);
            // Keeps a wait for the lock far below the 5000 ms that the whole start-up may take.
            store.setLockWait(std::chrono::milliseconds(500));

            // Started once and read after store.read(), so the limit covers creating and reading
            // together.
            QElapsedTimer clock;
            clock.start();
            const Failure created = failureOf([&] { store.createMissing(); });
            QCOMPARE(q(created.file), reason.isEmpty() ? QString() : q(store.path(name)));
            QCOMPARE(q(created.reason), reason);
            // The score file is handled first, so its failure must leave the holder file unmade.
            // With the holder file planted the reverse does not hold, as the score file has been
            // created by then.
            if (!reason.isEmpty() && name == records::scoreName)
                QVERIFY(!dir.exists(records::holderName));

            // A failed createMissing stops early, so the files it did not reach are filled in
            // here. The planted entry is then the only thing read() can fail on.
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
                // substr stops at the end of a shorter string, so small and empty files are
                // compared whole and the huge one by its first maxFileSize bytes.
                QCOMPARE(got, before->substr(0, records::maxFileSize));
            }
            QCOMPARE(dir.bytes(name), before);
            // The link itself may be unchanged while its target was written through it, so the
            // target's bytes are compared too.
            if (kind == Kind::LinkToRegular)
                QCOMPARE(Directory::bytesOf(dir.privateFile), privateBytes);
            // An open that creates files would have made the link's target.
            if (kind == Kind::DanglingLink)
                QVERIFY(!dir.exists("nowhere"));
        }
    }

    // tris.txt is dealt with first: when it fails, nothing after it is created.
    void startUpOrder() {
        Directory dir;
        dir.make();
        // A folder fails by its kind, not by its permissions, so this holds for root as well.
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
        Directory dir;
        // dir.make() is not called, so createMissing has to make the parent directories too.
        const std::string nested = dir.path + "/a/b";
        // Under this mask a plain create with mode 0644 gives 0600, so the mode checks below pass
        // only if the store sets the mode apart from the mask. The old mask returns before the
        // first comparison, which may leave the slot.
        const mode_t umask = ::umask(077);
        // The trailing slash must not be doubled: the last check of this test expects a single one
        // before tris.txt.
        Store store(nested + "/");
        store.createMissing();
        ::umask(umask);
        Directory made;
        made.path = nested;
        QCOMPARE(made.bytes(records::scoreName), std::optional<std::string>(""));
        QCOMPARE(made.bytes(records::holderName), std::optional<std::string>(""));
        QCOMPARE(made.mode(records::scoreName), mode_t(0644));
        QCOMPARE(made.mode(records::holderName), mode_t(0644));
        // Unlike the two record files, the lock file is open to its owner alone.
        QCOMPARE(made.mode(records::lockName), mode_t(0600));
        QCOMPARE(store.read().score, std::string());

        // Contents that createMissing would not write itself, so truncating or rewriting either
        // file on the second call would show.
        made.write(records::scoreName, "5\r\n");
        made.write(records::holderName, "Bea\r\n");
        store.createMissing();
        QCOMPARE(made.bytes(records::scoreName), std::optional<std::string>("5\r\n"));
        QCOMPARE(made.bytes(records::holderName), std::optional<std::string>("Bea\r\n"));
        QCOMPARE(store.path(records::scoreName), nested + "/tris.txt");
    }

    void leadingNumber_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("expected");
        const double inf = HUGE_VAL;
        QTest::newRow("3 CR LF") << QByteArray("3\r\n") << 3.0;
        QTest::newRow("empty") << QByteArray() << 0.0;
        QTest::newRow("no number") << QByteArray("abc") << 0.0;
        QTest::newRow("negative") << QByteArray("-2\r\n") << -2.0;
        QTest::newRow("blanks, tabs, line feeds first") << QByteArray(" \t\n12") << 12.0;
        // A carriage return is white space to strtod, which would skip it and give 5;
        // leadingNumber must not.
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
        // An exponent counts only when a digit follows it; otherwise the number ends before the e
        // and keeps its value.
        QTest::newRow("exponent without digits") << QByteArray("4e") << 4.0;
        QTest::newRow("exponent sign without digits") << QByteArray("4e+x") << 4.0;
        QTest::newRow("plus sign") << QByteArray("+4") << 4.0;
        QTest::newRow("two signs") << QByteArray("+-4") << 0.0;
        QTest::newRow("sign alone") << QByteArray("-") << 0.0;
        QTest::newRow("huge") << QByteArray("1e400") << inf;
        QTest::newRow("huge negative") << QByteArray("-1e400") << -inf;
        QTest::newRow("400 digits") << QByteArray("1" + QByteArray(400, '0')) << inf;
        // The exponent alone is past the range of a double, but 0.0001 times 1e312 is 1e308, which
        // fits. Judging overflow by the exponent field would wrongly give infinity.
        QTest::newRow("huge by a small fraction and a large exponent")
            << QByteArray("0.0001e312") << 1e308;
        QTest::newRow("tiny") << QByteArray("1e-400") << 0.0;
        QTest::newRow("tiny negative") << QByteArray("-1e-400") << 0.0;
        QTest::newRow("tiny fraction") << QByteArray("0." + QByteArray(400, '0') + "1") << 0.0;
        QTest::newRow("tiny by a large number and a larger exponent")
            << QByteArray("1000e-400") << 0.0;
        // Twenty nines do not fit in 64 bits, so an exponent gathered in an integer must be capped
        // rather than wrap round.
        QTest::newRow("exponent beyond any integer") << QByteArray("1e99999999999999999999") << inf;
        QTest::newRow("zero with a huge exponent") << QByteArray("0e99999") << 0.0;
        QTest::newRow("negative zero") << QByteArray("-0") << 0.0;
        // strtod would accept this row and the next two, reading 0x10 as 16; here they hold no
        // more than the digits in front, if there are some.
        QTest::newRow("not a number") << QByteArray("nan") << 0.0;
        QTest::newRow("infinity spelt out") << QByteArray("inf") << 0.0;
        QTest::newRow("hexadecimal") << QByteArray("0x10") << 0.0;
        QTest::newRow("clock text") << QByteArray("00:15:00") << 0.0;
        // The length 4 is given because the constructor would otherwise stop at the NUL. The
        // literal is split because \03 would be read as one octal escape.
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
            // Fails if the locale cannot be found, so the second pass cannot quietly run in the C
            // locale.
            QVERIFY(std::setlocale(LC_ALL, locale));
            const double value = records::leadingNumber(text.toStdString());
            std::setlocale(LC_ALL, "C");
            // Exactly, not fuzzily: 2.6 must not pass as 3, nor a tiny number as 0.
            QVERIFY2(value == expected, qPrintable(QString::number(value, 'g', 17)));
            // Negative zero equals 0.0, so the comparison above lets it through. The rows -0 and
            // -1e-400 must give a zero without a sign, while -2 and minus infinity pass by being
            // below zero.
            QVERIFY(!std::signbit(value) || value < 0);
        }
    }

    void separator_data() {
        QTest::addColumn<QByteArray>("directory");
        // The separator is passed in, so Windows and Unix paths are tested on the same system.
        QTest::addColumn<char>("separator");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("C:\\WINDOWS")
            << QByteArray("C:\\WINDOWS") << '\\' << QByteArray("C:\\WINDOWS\\");
        QTest::newRow("C:\\") << QByteArray("C:\\") << '\\' << QByteArray("C:\\");
        QTest::newRow("/var/games/memoria")
            << QByteArray("/var/games/memoria") << '/' << QByteArray("/var/games/memoria/");
        QTest::newRow("/") << QByteArray("/") << '/' << QByteArray("/");
        QTest::newRow("blanks around") << QByteArray("  /tmp/x \t") << '/' << QByteArray("/tmp/x/");
        // Blanks must go before the last character is looked at, or this would become "/tmp/x/ /".
        QTest::newRow("blank after the separator")
            << QByteArray("/tmp/x/ ") << '/' << QByteArray("/tmp/x/");
        // Only the separator asked for is added, and a slash already inside the path is not
        // converted.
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
    // Root is not held back by permission bits, so the modes 0555 and 0444 set below would stop
    // nothing.
    void initTestCase() { QVERIFY2(::geteuid() != 0, "run through tests/as-plain-user.sh"); }

    void withoutWriteAccess_data() {
        QTest::addColumn<bool>("saving");
        // The files there beforehand, and also exactly those expected afterwards.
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
        // Nothing has to be created, so the closed directory does not matter.
        QTest::newRow("start-up, all there") << false << all << false << QString();
        // Only the directory's mode changes in this row, yet tris.txt is named although it exists:
        // saving needs to write in the directory, not just in the file.
        QTest::newRow("save, directory closed")
            << true << all << false << QStringLiteral("tris.txt");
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
        for (const QString &name : present)
            dir.write(name.toStdString(), name == u"tris.txt"    ? "3\r\n"
                                          : name == u"ntris.txt" ? "Bea\r\n"
                                                                 : "");
        // With an open directory the lock file is what is closed instead. Both changes come after
        // the files are written, since none could be created in a closed directory.
        if (openDirectory)
            QVERIFY(::chmod(dir.file(records::lockName).c_str(), 0444) == 0);
        else
            QVERIFY(::chmod(dir.path.c_str(), 0555) == 0);
        Store store(dir.path);
        const Failure failure = failureOf([&] {
            if (saving)
                store.saveIfBeaten(9, "Anna");
            else
                store.createMissing();
        });
        ::chmod(dir.path.c_str(), 0755);
        // The directory is writable again by this point, so a failed check cannot leave behind one
        // whose entries cannot be removed.
        QCOMPARE(q(failure.file),
                 failing.isEmpty() ? QString() : q(store.path(failing.toStdString())));
        for (std::string_view name : {records::scoreName, records::holderName, records::lockName})
            QCOMPARE(dir.exists(name), present.contains(q(std::string(name))));
        // In this table ntris.txt is listed only together with the other two files, so a whole
        // record is there to compare.
        if (present.contains(QStringLiteral("ntris.txt"))) {
            QCOMPARE(dir.bytes(records::scoreName), std::optional<std::string>("3\r\n"));
            QCOMPARE(dir.bytes(records::holderName), std::optional<std::string>("Bea\r\n"));
            const records::Pair pair = store.read();
            QCOMPARE(pair.score + pair.holder, std::string("3\r\nBea\r\n"));
        }
        // A save that failed halfway must not leave a hidden file behind.
        QCOMPARE(hiddenEntries(dir.path), QStringList());
    }
};

int main(int argc, char **argv) {
    // records_test --plain-user [Qt Test arguments]
    if (argc > 1 && std::string_view(argv[1]) == "--plain-user") {
        PlainUserTest test;
        // Qt Test expects the program name first, so it is copied over the option and the array is
        // passed from there: "records_test --plain-user x" becomes "records_test x" with a count
        // of 2.
        argv[1] = argv[0];
        return QTest::qExec(&test, argc - 1, argv + 1);
    }
    RecordsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "records_test.moc"
