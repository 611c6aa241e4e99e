/*
 * Finds out which account is behind a socket, words it in Italian, and takes a lock file named by
 * uid. The uid comes from the kernel's socket credentials and the name from the password database.
 * A failed lookup still gives a value that describe can word, while a folder or file that cannot
 * be made throws.
 */
#include "service/account.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service {

Peer peerOf(int connection) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return {};
    return accountOf(credentials.uid);
}

Peer accountOf(uid_t uid) {
    Peer peer{uid, {}};
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    // pw_name points into buffer, so it is copied before the function returns. On an error, such
    // as an entry longer than 4096 bytes, account stays empty and describe gives the uid alone.
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        peer.account = found->pw_name;
    return peer;
}

std::string describe(const Peer &peer) {
    if (peer.uid == uid_t(-1))
        return "un utente sconosciuto";
    const std::string uid = "uid " + std::to_string(peer.uid);
    return peer.account.empty() ? "l'utente con " + uid
                                : "l'utente " + peer.account + " (" + uid + ")";
}

namespace {

[[noreturn]] void fail(const std::string &path) {
    throw std::runtime_error(path + ": " + std::strerror(errno));
}

} // namespace

bool holdAccount(const std::string &recordDirectory, uid_t uid) {
    const std::string folder = recordDirectory + "/games";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        fail(folder);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        fail(folder);
    const std::string name = std::to_string(uid);
    // Kept open, never closed: the hold lasts as long as the process.
    const int file =
        ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    ::close(dir);
    if (file < 0)
        fail(folder + "/" + name);
    // Asks without waiting: uid 1001 locks games/1001, and a second process gets EWOULDBLOCK.
    if (::flock(file, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK) {
        ::close(file);
        return false;
    }
    fail(folder + "/" + name);
}

} // namespace service
