#include "records/records.h"

#include "records/client.h"
#include "records/files.h"
#include "records/lock.h"
#include "records/protocol.h"
#include "records/temporary.h"

#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

using namespace files;

Failure::Failure(std::string file, std::string reason, Subject subject)
    : std::runtime_error(file + ": " + reason)
    , file(std::move(file))
    , reason(std::move(reason))
    , subject(subject) {}

Store::Store(std::string directory, std::string service)
    : dir(std::move(directory))
    , service(std::move(service)) {}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

std::string withTrailingSeparator(std::string_view directory, char separator) {
    while (!directory.empty() && isBlank(directory.front()))
        directory.remove_prefix(1);
    while (!directory.empty() && isBlank(directory.back()))
        directory.remove_suffix(1);
    std::string result(directory);
    if (result.empty() || result.back() != separator)
        result += separator;
    return result;
}

std::string Store::path(std::string_view name) const {
    return withTrailingSeparator(dir) + std::string(name);
}

namespace {

// mkdir -p, for development and test trees; an installed directory is already there.
void makeDirectory(const std::string &path) {
    if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST)
        return;
    const int error = errno;
    const auto slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
    if (error != ENOENT || slash == std::string::npos || slash == 0)
        throw Failure(path, systemReason(error));
    makeDirectory(path.substr(0, slash));
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        throw Failure(path, systemReason(errno));
}

void createIfMissing(int directory, const std::string &name, unsigned mode,
                     const std::string &shownPath) {
    if (createExclusive(directory, name, mode, shownPath))
        return;
    // Something is there already; it is never opened for writing.
    switch (kindAt(directory, name)) {
    case Kind::Regular:
        return;
    case Kind::Link:
        throw Failure(shownPath, std::string(linkReason));
    case Kind::Missing: // removed again meanwhile: try once more
        if (createExclusive(directory, name, mode, shownPath) ||
            kindAt(directory, name) == Kind::Regular)
            return;
        [[fallthrough]];
    case Kind::Other:
        throw Failure(shownPath, std::string(notRegularReason));
    }
}

// Kept open until the pair is checked, so that its inode number cannot be taken by a new
// file meanwhile. Without a file: nothing was there.
struct Read {
    Fd file;
    std::string bytes;
    struct stat status {};
};

Read readRegular(int directory, std::string_view name, const std::string &shownPath,
                 Missing missing) {
    Read read;
    if (missing == Missing::ReadsEmpty && kindAt(directory, std::string(name)) == Kind::Missing)
        return read;
    read.file = openRegular(directory, std::string(name), shownPath);
    const Fd &file = read.file;
    if (::fstat(file.get(), &read.status) != 0)
        throw Failure(shownPath, systemReason(errno));
    read.bytes = readUpTo(file.get(), maxFileSize, shownPath);
    return read;
}

bool stillThere(int directory, std::string_view name, const Read &read) {
    struct stat now {};
    const bool there =
        ::fstatat(directory, std::string(name).c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (!read.file)
        return !there;
    return there && now.st_dev == read.status.st_dev && now.st_ino == read.status.st_ino;
}

// A save makes both new files, then renames the score's into place, then the holder's.
// Read in that order, the two are one save's pair unless a new holder file of the saving
// user (the score file's owner) still waits for its rename, or a file changed since it was
// read. The listing comes first: a holder file renamed while the directory is listed may
// be missed, but then the holder has changed.
bool onePair(int directory, const Read &score, const Read &holder) {
    const uid_t saver = score.file ? score.status.st_uid : ::geteuid();
    return !hasTemporaryOf(directory, holderName, saver) &&
           stillThere(directory, scoreName, score) && stillThere(directory, holderName, holder);
}

// A save that died between its renames leaves a holder file until the next save: past
// this, what is there is the record.
constexpr auto pairWait = std::chrono::seconds(1);

} // namespace

void Store::createMissing() {
    if (!service.empty()) {
        askService(service, std::string(protocol::createCommand) + "\n",
                   protocol::startRefusedWait);
        return;
    }
    makeDirectory(dir);
    const Fd directory = openDirectory(dir);
    for (std::string_view name : {scoreName, holderName})
        createIfMissing(directory.get(), std::string(name), 0644, path(name));
    createIfMissing(directory.get(), std::string(lockName), 0600, path(lockName));
}

Pair Store::read(Missing missing) const {
    struct stat status {};
    if (missing == Missing::ReadsEmpty && ::stat(dir.c_str(), &status) != 0 && errno == ENOENT)
        return {};
    const Fd directory = openDirectory(dir);
    const auto deadline = std::chrono::steady_clock::now() + pairWait;
    for (;;) {
        const Read score = readRegular(directory.get(), scoreName, path(scoreName), missing);
        const Read holder = readRegular(directory.get(), holderName, path(holderName), missing);
        if (onePair(directory.get(), score, holder) || std::chrono::steady_clock::now() >= deadline)
            return {score.bytes, holder.bytes};
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

std::optional<std::string> Store::keepReserve() {
    const Fd directory = openDirectory(dir);
    try {
        // A save under way makes it when done.
        const Lock lock(directory.get(), path(lockName), std::chrono::milliseconds(0));
        return makeReserve(directory.get());
    } catch (const Failure &failure) {
        if (failure.reason == lockBusyReason)
            return std::nullopt;
        throw;
    }
}

} // namespace records
