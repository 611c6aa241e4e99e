#pragma once

// What the record tests share: a record directory of their own, hostile things to plant in
// it, and another process that holds the lock.

#include "records/store.h"

#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace recordtest {

// What can lie where a record file should be.
enum class Kind { Regular, Empty, Huge, LinkToRegular, DanglingLink, Folder, Fifo, LinkToZero };

inline const std::string privateBytes = "segreto del giocatore\n";

struct Directory {
    QTemporaryDir tmp;
    std::string path = tmp.path().toStdString() + "/records";
    // Outside the record directory: a link may point at it, nothing may publish it.
    std::string privateFile = tmp.path().toStdString() + "/private";

    std::string file(std::string_view name) const { return path + "/" + std::string(name); }

    void make() const { QVERIFY(::mkdir(path.c_str(), 0755) == 0); }

    void write(std::string_view name, const std::string &bytes, mode_t mode = 0644) const {
        std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
        out << bytes;
        out.close();
        QVERIFY(out.good());
        QVERIFY(::chmod(file(name).c_str(), mode) == 0);
    }

    // The store of this directory with its files created as a game creates them, then
    // holding this record.
    records::Store storeHolding(const std::string &score, const std::string &holder) const {
        records::Store store(path);
        store.createMissing();
        write(records::scoreName, score);
        write(records::holderName, holder);
        return store;
    }

    static std::string bytesOf(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

    // The bytes at name, never through a link; nullopt if it is not a regular file.
    std::optional<std::string> bytes(std::string_view name) const {
        struct stat status {};
        if (::lstat(file(name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
            return std::nullopt;
        return bytesOf(file(name));
    }

    bool exists(std::string_view name) const {
        struct stat status {};
        return ::lstat(file(name).c_str(), &status) == 0;
    }

    mode_t mode(std::string_view name) const {
        struct stat status {};
        return ::lstat(file(name).c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }

    void plant(std::string_view name, Kind kind) const {
        const std::string at = file(name);
        switch (kind) {
        case Kind::Regular:
            write(name, "3\r\n");
            break;
        case Kind::Empty:
            write(name, "");
            break;
        case Kind::Huge:
            write(name, std::string(records::maxFileSize + 4096, '7'));
            break;
        case Kind::LinkToRegular: {
            std::ofstream(privateFile) << privateBytes;
            QVERIFY(::chmod(privateFile.c_str(), 0600) == 0);
            QVERIFY(::symlink(privateFile.c_str(), at.c_str()) == 0);
            break;
        }
        case Kind::DanglingLink:
            QVERIFY(::symlink((path + "/nowhere").c_str(), at.c_str()) == 0);
            break;
        case Kind::Folder:
            QVERIFY(::mkdir(at.c_str(), 0755) == 0);
            break;
        case Kind::Fifo:
            QVERIFY(::mkfifo(at.c_str(), 0666) == 0);
            break;
        case Kind::LinkToZero:
            QVERIFY(::symlink("/dev/zero", at.c_str()) == 0);
            break;
        }
    }
};

// Another process holding the lock on memoria.lock until it goes.
class LockHolder {
public:
    LockHolder(const std::string &lockFile, short type) {
        int ready[2], release[2];
        QVERIFY(::pipe(ready) == 0 && ::pipe(release) == 0);
        pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            // Nothing of the test's but these two pipes, or a pipe of another holder
            // would never close.
            for (int fd = 3; fd < 1024; ++fd) {
                if (fd != ready[1] && fd != release[0])
                    ::close(fd);
            }
            const int fd = ::open(lockFile.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
            struct flock request {};
            request.l_type = type;
            request.l_whence = SEEK_SET;
            const char status = fd >= 0 && ::fcntl(fd, F_OFD_SETLKW, &request) == 0 ? '+' : '-';
            (void)!::write(ready[1], &status, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1); // until the parent lets go
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        releaseFd = release[1];
        char status = 0;
        QCOMPARE(::read(ready[0], &status, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(status, '+');
    }
    ~LockHolder() { release(); }
    void release() {
        if (pid <= 0)
            return;
        ::close(releaseFd);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }

private:
    pid_t pid = -1;
    int releaseFd = -1;
};

// The failure that running f throws; an empty one if it throws none.
template <typename F> records::Failure failureOf(F &&f) {
    try {
        f();
    } catch (const records::Failure &failure) {
        return failure;
    }
    return records::Failure({}, {});
}

inline QString q(const std::string &text) {
    return QString::fromStdString(text);
}

// Entries of the directory whose names begin with a dot: the game's temporary files. The
// reserve the service keeps for a full disk (".tris.txt.Scorta", ".ntris.txt.Scorta") is
// not one.
inline QStringList hiddenEntries(const std::string &path) {
    QStringList names;
    if (DIR *listing = ::opendir(path.c_str())) {
        while (const dirent *entry = ::readdir(listing)) {
            const QString name = QString::fromUtf8(entry->d_name);
            const bool reserve = name == u".tris.txt.Scorta" || name == u".ntris.txt.Scorta";
            if (name.startsWith(u'.') && name != u"." && name != u".." && !reserve)
                names << name;
        }
        ::closedir(listing);
    }
    names.sort();
    return names;
}

} // namespace recordtest

Q_DECLARE_METATYPE(recordtest::Kind)
