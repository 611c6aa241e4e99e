#include "records/store.h"

#include "records/files.h"
#include "records/lock.h"
#include "records/temporary.h"

#include <cerrno>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

using namespace files;

Failure::Failure(std::string file, std::string reason)
    : std::runtime_error(file + ": " + reason)
    , file(std::move(file))
    , reason(std::move(reason)) {}

Store::Store(std::string directory)
    : dir(std::move(directory)) {}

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

namespace {

// The bytes of tris.txt as it is now; none if it is not a regular file a game could have
// written (missing, a link, a folder...). Never read through a link.
std::optional<std::string> currentRecord(int directory, const std::string &shownPath) {
    const Fd file = openIfRegular(directory, std::string(scoreName), shownPath);
    if (!file)
        return std::nullopt;
    return readUpTo(file.get(), maxFileSize, shownPath);
}

} // namespace

// Replaces both files under the lock, the score first, each new file flushed before its
// rename and the directory after both. If the holder cannot follow, the score file gets
// back the bytes it held (old), so that score and holder still belong together.
void Store::replacePair(int directory, const std::string &score, const std::string &holder,
                        const std::optional<std::string> &old) const {
    const std::string scorePath = path(scoreName);
    const std::string holderPath = path(holderName);
    Temporary newScore(directory, scoreName, score, scorePath);
    Temporary newHolder(directory, holderName, holder, holderPath);
    tookReserve = newScore.fromReserve() || newHolder.fromReserve();
    if (!newScore.moveIntoPlace())
        throw Failure(scorePath, systemReason(errno));
    if (!newHolder.moveIntoPlace()) {
        const int error = errno;
        // Gone first, so that a clean-up after dying here cannot take it for a half save.
        newHolder.remove();
        try {
            Temporary restored(directory, scoreName, old.value_or(""), scorePath);
            restored.moveIntoPlace();
        } catch (const Failure &) {
            // The failure to report is the holder file's.
        }
        ::fsync(directory);
        throw Failure(holderPath, systemReason(error));
    }
    if (::fsync(directory) != 0 && errno != EINVAL)
        throw Failure(dir, systemReason(errno));
}

void Store::reset() {
    const Fd directory = openDirectory(dir);
    const Lock lock(directory.get(), path(lockName), lockWait);
    tidyDirectory(directory.get());
    replacePair(directory.get(), {}, {}, currentRecord(directory.get(), path(scoreName)));
}

Saved Store::saveIfBeaten(int score, std::string_view holder) {
    tookReserve = false;
    if (score < 0 || score > maxScore)
        throw Failure(path(scoreName), "punteggio impossibile: " + std::to_string(score));
    const Fd directory = openDirectory(dir);
    const Lock lock(directory.get(), path(lockName), lockWait);
    tidyDirectory(directory.get());

    const std::optional<std::string> old = currentRecord(directory.get(), path(scoreName));
    // A record saved by another game since this one started counts, not the one it read.
    if (leadingNumber(old.value_or("")) >= score)
        return Saved::NotBeaten;

    replacePair(directory.get(), std::to_string(score) + "\r\n", std::string(holder) + "\r\n", old);
    return Saved::Yes;
}

} // namespace records
