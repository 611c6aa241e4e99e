#pragma once

// Opening, reading and creating files in a directory that other users may write to, without
// ever following a link or blocking on something that is not a regular file: the record
// directory's files, and the lab folder's. Every function that throws throws
// records::Failure, naming the path given to it as shownPath and the reason in Italian.

#include "records/store.h"

#include <string>
#include <string_view>

namespace records::files {

// A file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd)
        : fd(fd) {}
    Fd(Fd &&other) noexcept
        : fd(other.release()) {}
    Fd &operator=(Fd &&other) noexcept;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd();

    int get() const { return fd; }
    explicit operator bool() const { return fd >= 0; }
    int release() {
        const int result = fd;
        fd = -1;
        return result;
    }

private:
    int fd = -1;
};

inline constexpr std::string_view linkReason = "è un collegamento simbolico";
inline constexpr std::string_view notRegularReason = "non è un file normale";

// The system's words for an errno value.
std::string systemReason(int error);

// The directory itself may be reached through links: it is the machine's setting, not
// something a player can plant. Throws Failure naming it.
Fd openDirectory(const std::string &path);

enum class Kind { Regular, Link, Other, Missing };

// What is at name in the directory, without following a link.
Kind kindAt(int directory, const std::string &name);

// Opens name for reading (or, with forWriting, reading and writing) only if it is a regular
// file reached without a link, without blocking. Throws Failure naming shownPath.
Fd openRegular(int directory, const std::string &name, const std::string &shownPath,
               bool forWriting = false);

// As openRegular, but an empty Fd where nothing is, or a link, or not a regular file.
Fd openIfRegular(int directory, const std::string &name, const std::string &shownPath);

// At most limit bytes from the file's start. Throws Failure naming shownPath.
std::string readUpTo(int fd, std::size_t limit, const std::string &shownPath);

// Creates name exclusively (never through a link) with exactly this mode, whatever the
// umask. An empty Fd if something is already there; throws Failure naming shownPath on any
// other error, and leaves nothing behind then.
Fd createExclusive(int directory, const std::string &name, unsigned mode,
                   const std::string &shownPath);

// Writes all of bytes and flushes them to disk. Throws Failure naming shownPath.
void writeAndSync(int fd, std::string_view bytes, const std::string &shownPath);

} // namespace records::files
