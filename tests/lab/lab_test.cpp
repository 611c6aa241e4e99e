// The lab's record on one computer, with no server: the outbox's files, the local copy and
// the settings file.

#include "lab/lab.h"
#include "lab/settings.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// Makes std::string a type QVariant can hold, which addColumn and QFETCH need for the text columns
// below.
Q_DECLARE_METATYPE(std::string)

namespace {

std::string at(const QTemporaryDir &dir, const std::string &name) {
    return dir.path().toStdString() + "/" + name;
}

// The ofstream is a temporary, so the text is flushed and closed before chmod runs; chmod then
// sets the exact mode whatever the umask is.
void write(const std::string &path, const std::string &text, mode_t mode = 0600) {
    std::ofstream(path) << text;
    ::chmod(path.c_str(), mode);
}

// Skips "." and ".." but keeps names such as ".tmp.x", because 't' sorts after '.'; a leftover
// temporary file therefore shows up in the comparisons. A directory that cannot be opened gives an
// empty list.
std::vector<std::string> entries(const std::string &path) {
    std::vector<std::string> names;
    if (DIR *dir = ::opendir(path.c_str())) {
        while (const dirent *entry = ::readdir(dir))
            if (entry->d_name[0] != '.' || entry->d_name[1] > '.')
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    // readdir promises no order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

// lstat describes a link itself, not its target. If it fails, the zeroed struct yields mode 0,
// which matches no mode expected here.
mode_t modeOf(const std::string &path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

// Slots share no state: those that touch the disk each make their own QTemporaryDir. A slot with a
// _data partner runs once per row of it.
class LabTest : public QObject {
    Q_OBJECT

private slots:
    // A record offered comes back from its file whole, hostile name and all, and its
    // controls never reach a line of their own.
    void offeredRecordsReadBack() {
        QTemporaryDir dir;
        const lab::Lab lab(dir.path().toStdString());
        lab::Delivery given;
        given.account = "l'utente mario (uid 1000)";
        // Holds a right-to-left override, a zero-width space, an emoji and a newline. Were the
        // newline kept, the tail "score 9" would stand in the file as a line of its own, looking
        // like a score field.
        given.name = "'; DROP TABLE x; -- \u202e\xe2\x80\x8b \\ \"\xf0\x9f\x98\x80\"\nscore 9";
        given.score = 12;
        given.clicks = 300;
        given.boardTimes = {"00:14:10", "00:12:01"};
        const lab::Delivery offered = lab.offer(given);
        QCOMPARE(offered.id.size(), std::size_t(32));
        // The same delivery offered again is a second record under a new id, not an overwrite.
        const std::string second = lab.offer(given).id;
        QVERIFY(second != offered.id);

        // Both, whatever their order within one tick of the filesystem's clock.
        auto pending = lab.pending();
        std::sort(pending.begin(), pending.end());
        QCOMPARE(pending, (std::vector<std::string>{std::min(offered.id, second),
                                                    std::max(offered.id, second)}));
        const auto back = lab::decode(lab.read(offered.id).value());
        QVERIFY(back);
        // The two invisible characters vanish and leave the spaces on either side of them, hence
        // the double space; the newline goes too, joining "score 9" to the name. Quotes, backslash
        // and emoji survive.
        QCOMPARE(back->name, std::string("'; DROP TABLE x; --  \\ \"\xf0\x9f\x98\x80\"score 9"));
        QCOMPARE(back->score, 12);
        QCOMPARE(back->clicks, 300);
        QCOMPARE(back->boardTimes, given.boardTimes);
        QCOMPARE(back->account, given.account);
        // The test never set computer, so offer() must have filled it in.
        QVERIFY(!back->computer.empty());
        // Only whole records in the outbox, the evidence for the service's user alone; no
        // temporary file left in the folder.
        QCOMPARE(modeOf(lab.outbox() + "/" + offered.id), mode_t(0600));
        QCOMPARE(modeOf(lab.outbox()), mode_t(0700));
        QCOMPARE(entries(lab.folder()), std::vector<std::string>{"outbox"});

        lab.remove(offered.id);
        QCOMPARE(lab.pending().size(), std::size_t(1));
    }

    // An outbox that cannot take the record: the failure names the record's file and why,
    // and leaves no temporary file behind; a copy that cannot be written likewise.
    void failedWriteLeavesNothing() {
        QTemporaryDir dir;
        const lab::Lab lab(dir.path().toStdString());
        // Gives the folder a good copy, which must outlive both failures below.
        lab.keep({"1", "Ada"});
        // 0500 still allows listing and entering the outbox, but no file can be created in it.
        QVERIFY(::chmod(lab.outbox().c_str(), 0500) == 0);
        QVERIFY(::access(lab.outbox().c_str(), W_OK) != 0); // a plain user, as the suite runs
        std::string file;
        try {
            lab.offer({});
        } catch (const lab::Failure &failure) {
            file = failure.file;
            QCOMPARE(failure.reason, std::string("permesso negato"));
        }
        // If offer() threw nothing, file is still empty and this comparison fails. The name
        // reported is the record's final one, the outbox path, a slash and the 32-character id,
        // not that of a temporary file.
        QCOMPARE(file.substr(0, lab.outbox().size() + 1), lab.outbox() + "/");
        QCOMPARE(file.size(), lab.outbox().size() + 1 + 32);
        QCOMPARE(entries(lab.folder()), (std::vector<std::string>{"outbox", "record"}));

        // Now the folder itself refuses new files, so keep() fails on its temporary file and names
        // that one; "/.tmp." is the 6 characters added to the length below.
        QVERIFY(::chmod(lab.folder().c_str(), 0500) == 0);
        bool failed = false;
        try {
            lab.keep({"2", "Bea"});
        } catch (const lab::Failure &failure) {
            failed = true;
            QCOMPARE(failure.file.substr(0, lab.folder().size() + 6), lab.folder() + "/.tmp.");
        }
        QVERIFY(failed);
        QCOMPARE(lab.shown()->holder, std::string("Ada"));
        // Write permission has to come back, or the folder's entries could not be deleted when the
        // temporary directory is cleaned up.
        QVERIFY(::chmod(lab.folder().c_str(), 0755) == 0);
        QCOMPARE(entries(lab.folder()), (std::vector<std::string>{"outbox", "record"}));
    }

    // What decode() takes is what encode() makes, and nothing else.
    void foreignFilesAreNoRecords_data() {
        QTest::addColumn<std::string>("text");
        const std::string good = lab::encode({std::string(32, 'a'), "pc", "u", "n", 3, 9, {}, 1});
        // Without this check, a good text that failed to decode would let every row below pass for
        // the wrong reason.
        QVERIFY(lab::decode(good));
        // Changes the first occurrence in a copy of good. The text sought must be present:
        // otherwise find returns npos and replace throws.
        const auto with = [&](const std::string &from, const std::string &to) {
            std::string text = good;
            text.replace(text.find(from), from.size(), to);
            return text;
        };
        QTest::newRow("cut short") << good.substr(0, good.size() - 1);
        QTest::newRow("empty") << std::string();
        QTest::newRow("short id") << with(std::string(32, 'a'), std::string(31, 'a'));
        // 'A' is a hex digit too, but only lowercase ones are accepted.
        QTest::newRow("id not hex") << with(std::string(32, 'a'), std::string(32, 'A'));
        // 32768 is one more than a signed 16-bit integer can hold.
        QTest::newRow("score too high") << with("score 3", "score 32768");
        QTest::newRow("score negative") << with("score 3", "score -1");
        QTest::newRow("score not a number") << with("score 3", "score 3x");
        QTest::newRow("a line more") << good + "name x\n";
        QTest::newRow("another version") << with("memoria-lab 1", "memoria-lab 2");
    }
    void foreignFilesAreNoRecords() {
        QFETCH(std::string, text);
        QVERIFY(!lab::decode(text));
    }

    // The local copy: absent is off, a link or a FIFO is off too, and a name from the
    // server loses its controls before any game reads it.
    void localCopy() {
        QTemporaryDir dir;
        const lab::Lab lab(dir.path().toStdString());
        QVERIFY(!lab.shown());
        // An empty record is not the same as none: shown() has a value here, with an empty score.
        lab.keep({});
        QCOMPARE(lab.shown()->score, std::string());
        // Only the escape and newline characters are dropped; the printable "[2J" stays as
        // harmless text.
        lab.keep({"27", "Ada\x1b[2J\nLovelace"});
        QCOMPARE(lab.shown()->score, std::string("27"));
        QCOMPARE(lab.shown()->holder, std::string("Ada[2JLovelace"));
        const std::string copy = lab.folder() + "/record";
        QCOMPARE(modeOf(copy), mode_t(0644));

        // The target is well formed, so only its being reached through a link can make shown()
        // refuse it.
        write(at(dir, "elsewhere"), "32767\nforged\n");
        QVERIFY(::unlink(copy.c_str()) == 0);
        QVERIFY(::symlink(at(dir, "elsewhere").c_str(), copy.c_str()) == 0);
        QVERIFY(!lab.shown());
        QVERIFY(::unlink(copy.c_str()) == 0);
        // A plain open of a FIFO for reading waits for a writer, and none ever comes here.
        QVERIFY(::mkfifo(copy.c_str(), 0644) == 0);
        QVERIFY(!lab.shown()); // and it did not block
        lab.turnOff();
        QVERIFY(!lab.shown());
    }

    void settings_data() {
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("state");
        QTest::addColumn<std::string>("problem");
        const std::string base = "host = db.scuola.lan\ndbname=memoria\nuser = aula\n";
        const int on = int(lab::Settings::State::On), broken = int(lab::Settings::State::Broken);
        // Comments and blank lines are skipped, and a value may itself contain "=" and spaces.
        // Mode 0640 keeps the password from other users.
        QTest::newRow("complete") << "# lab\n\n" + base +
                                         "password = a=b c\nsslmode = verify-full\n"
                                  << 0640 << on << std::string();
        QTest::newRow("a certificate, readable by all") << base + "sslcert = /etc/x.crt\n"
                                                        << 0644 << on << std::string();
        // The message gives the line's number but not its text, which might be a misplaced
        // password.
        QTest::newRow("no equals sign") << base + "s3cret\n"
                                        << 0600 << broken << std::string("riga 4: manca \"=\"");
        QTest::newRow("unknown keyword")
            << base + "pasword = s3cret\n"
            << 0600 << broken << std::string("riga 4: parola chiave sconosciuta \"pasword\"");
        // Unlike "pasword" above, this keyword is not quoted back in the message.
        QTest::newRow("a secret as keyword")
            << base + "s3cret!=x\n"
            << 0600 << broken << std::string("riga 4: parola chiave sconosciuta");
        QTest::newRow("repeated") << base + "user = altro\n"
                                  << 0600 << broken << std::string("riga 4: user ripetuto");
        QTest::newRow("empty value")
            << base + "password =\n"
            << 0600 << broken << std::string("riga 4: password senza valore");
        // A missing keyword belongs to no line, so the message has no number.
        QTest::newRow("no database")
            << std::string("host = x\nuser = y\n") << 0600 << broken << std::string("manca dbname");
        QTest::newRow("password readable by all")
            << base + "password = s3cret\n"
            << 0644 << broken
            << std::string("contiene una password ma tutti "
                           "gli utenti lo leggono (chmod 0640)");
    }
    void settings() {
        QFETCH(std::string, text);
        QFETCH(int, mode);
        QFETCH(int, state);
        QFETCH(std::string, problem);
        QTemporaryDir dir;
        write(at(dir, "laboratorio.conf"), text, mode_t(mode));
        const lab::Settings read = lab::readSettings(at(dir, "laboratorio.conf"));
        QCOMPARE(int(read.state), state);
        QCOMPARE(read.problem, problem);
        // Keywords keep the file's order, with the spaces around "=" trimmed: host first, then
        // dbname.
        if (read.state == lab::Settings::State::On) {
            QCOMPARE(read.keywords[0].first, std::string("host"));
            QCOMPARE(read.keywords[0].second, std::string("db.scuola.lan"));
            QCOMPARE(read.keywords[1].second, std::string("memoria"));
        }
    }

    // An absent file means the feature is off, not a broken configuration.
    void missingSettingsAreOff() {
        QCOMPARE(lab::readSettings("/nonexistent/laboratorio.conf").state,
                 lab::Settings::State::Off);
    }
};

QTEST_APPLESS_MAIN(LabTest)
#include "lab_test.moc"
