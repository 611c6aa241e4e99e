/*
 * Opens, reads, creates and writes files relative to an already open directory descriptor, so that
 * one lookup of the directory serves the later calls on names in it. A descriptor travels in an
 * Fd, which has one owner at a time and closes on every exit, exceptions included. System errors
 * become a Failure carrying the path meant for display and an Italian reason; an empty Fd stands
 * for the outcomes a caller is expected to handle itself. Reading and writing take the bare
 * descriptor and leave its ownership with the caller.
 */
#include "records/files.h"

#include "records/store.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records::files {

Fd &Fd::operator=(Fd &&other) noexcept {
    // Without this test, a self-move would close the descriptor and then keep its dead number,
    // which the system may hand out again for another file.
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = other.release();
    }
    return *this;
}

Fd::~Fd() {
    if (fd >= 0)
        ::close(fd);
}

std::string systemReason(int error) {
    // The boxes are Italian whatever the locale, and the service runs in the C locale.
    switch (error) {
    case EACCES:
    case EPERM:
        return "permesso negato";
    case ENOENT:
        return "non esiste";
    case ENOTDIR:
        return "una parte del percorso non è una cartella";
    case EISDIR:
        return "è una cartella";
    case ELOOP:
        return "è un collegamento simbolico";
    case ENAMETOOLONG:
        return "il nome è troppo lungo";
    case ENOSPC:
        return "il disco è pieno";
    case EDQUOT:
        return "lo spazio concesso su disco è finito";
    case EROFS:
        return "il disco è in sola lettura";
    case EIO:
        return "errore di lettura o scrittura sul disco";
    case EMFILE:
    case ENFILE:
        return "troppi file aperti";
    case ENOMEM:
        return "memoria esaurita";
    case EBUSY:
    case ETXTBSY:
        return "è in uso";
    case EEXIST:
        return "esiste già";
    case EXDEV:
        return "si trova su un altro disco";
    case ECONNREFUSED:
        return "il servizio non accetta richieste";
    case ECONNRESET:
    case EPIPE:
        return "il servizio ha chiuso la connessione";
    case ETIMEDOUT:
        return "tempo scaduto";
    case EAGAIN:
        return "il servizio è occupato";
    default:
        return "errore di sistema " + std::to_string(error);
    }
}

Fd openDirectory(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw Failure(path, systemReason(errno));
    return Fd(fd);
}

Kind kindAt(int directory, const std::string &name) {
    struct stat status {};
    // Only ENOENT counts as Missing. Any other failure, such as a denied search of the directory,
    // gives Other, so that a name is not reported absent merely because it could not be examined.
    if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    if (S_ISLNK(status.st_mode))
        return Kind::Link;
    return S_ISREG(status.st_mode) ? Kind::Regular : Kind::Other;
}

namespace {

// Fd and what kept it from being a regular file, if anything; throws on other errors.
std::pair<Fd, std::string_view> tryOpenRegular(int directory, const std::string &name,
                                               const std::string &shownPath, bool forWriting) {
    // O_NONBLOCK: opening a FIFO or a device must not wait; fstat then turns it away.
    const int flags =
        (forWriting ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    Fd fd(::openat(directory, name.c_str(), flags));
    if (!fd) {
        // With O_NOFOLLOW, a link as the last component makes openat fail with ELOOP.
        if (errno == ELOOP)
            return {Fd(), linkReason};
        // Opening a folder for writing fails before fstat can tell what it is.
        if (errno == EISDIR)
            return {Fd(), notRegularReason};
        throw Failure(shownPath, systemReason(errno));
    }
    struct stat status {};
    // The check is made on the open descriptor, not on the name, so the file examined is the one
    // later read or written even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &status) != 0)
        throw Failure(shownPath, systemReason(errno));
    if (!S_ISREG(status.st_mode))
        return {Fd(), notRegularReason};
    return {std::move(fd), std::string_view()};
}

} // namespace

Fd openRegular(int directory, const std::string &name, const std::string &shownPath,
               bool forWriting) {
    auto [fd, problem] = tryOpenRegular(directory, name, shownPath, forWriting);
    if (!fd)
        throw Failure(shownPath, std::string(problem));
    // The move is needed: fd is a structured binding, which a return does not move by itself, and
    // Fd cannot be copied.
    return std::move(fd);
}

Fd openIfRegular(int directory, const std::string &name, const std::string &shownPath) {
    try {
        return std::move(tryOpenRegular(directory, name, shownPath, false).first);
    } catch (const Failure &) {
        // Looked up only after the failure: a name that is absent gives an empty Fd, while an
        // existing file that cannot be opened still throws.
        if (kindAt(directory, name) == Kind::Missing)
            return {};
        throw;
    }
}

std::string readUpTo(int fd, std::size_t limit, const std::string &shownPath) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        // With a limit of 100000, full reads ask for 65536 bytes and then 34464, so the result
        // never exceeds the limit. A result of exactly limit bytes does not tell whether the file
        // goes on.
        const std::size_t wanted = std::min(sizeof buffer, limit - bytes.size());
        const ssize_t got = ::read(fd, buffer, wanted);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(shownPath, systemReason(errno));
        }
        if (got == 0)
            break;
        bytes.append(buffer, std::size_t(got));
    }
    return bytes;
}

Fd createExclusive(int directory, const std::string &name, unsigned mode,
                   const std::string &shownPath) {
    Fd fd(::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   mode));
    if (!fd) {
        if (errno == EEXIST)
            return {};
        throw Failure(shownPath, systemReason(errno));
    }
    // The umask would take bits away that other users need.
    if (::fchmod(fd.get(), mode) != 0) {
        // Kept before unlinkat, which may overwrite errno, so that the reason reported is
        // fchmod's.
        const int error = errno;
        ::unlinkat(directory, name.c_str(), 0); // made just now, exclusively: ours
        throw Failure(shownPath, systemReason(error));
    }
    return fd;
}

void writeAndSync(int fd, std::string_view bytes, const std::string &shownPath) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw Failure(shownPath, systemReason(errno));
        }
        // A write may take only part: if 4 of 10 bytes went out, the next round offers the
        // remaining 6.
        bytes.remove_prefix(std::size_t(written));
    }
    if (::fsync(fd) != 0)
        throw Failure(shownPath, systemReason(errno));
}

} // namespace records::files
