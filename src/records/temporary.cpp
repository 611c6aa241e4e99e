/*
 * Writes the new contents of a record file beside it under a hidden random name, flushed to disk,
 * and renames that file over the record once it is whole. A Temporary owns such a file from its
 * making until the rename, and its destructor deletes one that was not moved. When the disk is
 * full it turns to a reserve file filled beforehand by makeReserve. The name pattern is the shared
 * state: readers use it to notice a save under way, and tidyDirectory to finish or sweep up a save
 * that died, which must happen under the lock and before the new save makes its own files.
 */
#include "records/temporary.h"

#include "records/store.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records::files {

namespace {

constexpr std::string_view nameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffixLength = 6;
// Built from the same characters and length as a random suffix, so the pattern alone cannot tell
// it apart; randomName and isTemporaryOf both exclude it by value.
constexpr std::string_view reserveSuffix = "Scorta";
static_assert(reserveSuffix.size() == suffixLength);

std::string prefixOf(std::string_view recordName) {
    return "." + std::string(recordName) + ".";
}

// A name for a new temporary file of recordName, never the reserve's.
std::string randomName(std::string_view recordName) {
    thread_local std::mt19937 random(std::random_device{}());
    // Both bounds are inclusive, hence the minus one.
    std::uniform_int_distribution<std::size_t> pick(0, nameCharacters.size() - 1);
    for (;;) {
        std::string suffix;
        for (std::size_t i = 0; i < suffixLength; ++i)
            suffix += nameCharacters[pick(random)];
        if (suffix != reserveSuffix)
            return prefixOf(recordName) + suffix;
    }
}

// All of bytes at offset 0: 0, or the errno that stopped it.
int writeAll(int fd, std::string_view bytes) {
    // pwrite may take only part of the bytes, so the offset advances by what was written and the
    // rest is tried again.
    off_t offset = 0;
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        bytes.remove_prefix(std::size_t(written));
        offset += written;
    }
    return 0;
}

// A link is described itself, not its target. When found is false the status is all zeros and
// means nothing.
struct stat statusAt(int directory, const std::string &name, bool &found) {
    struct stat status {};
    found = ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    return status;
}

// A regular file this user made: never one planted by anyone else.
bool isOwnFile(const struct stat &status) {
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

} // namespace

// For tris.txt the prefix ".tris.txt." has 10 characters, so only a 16-character entry such as
// ".tris.txt.aB3xY9" matches; ".tris.txt.Scorta" is the reserve and does not.
bool isTemporaryOf(std::string_view entry, std::string_view recordName) {
    const std::string prefix = prefixOf(recordName);
    if (entry.size() != prefix.size() + suffixLength || !entry.starts_with(prefix))
        return false;
    entry.remove_prefix(prefix.size());
    return entry != reserveSuffix && std::all_of(entry.begin(), entry.end(), [](char c) {
               return nameCharacters.find(c) != std::string_view::npos;
           });
}

std::string reserveOf(std::string_view recordName) {
    return prefixOf(recordName) + std::string(reserveSuffix);
}

namespace {

// The entries of the directory, or none if it cannot be listed.
std::vector<std::string> entriesOf(int directory) {
    std::vector<std::string> names;
    // Opening "." again gives the listing its own descriptor and position: closedir closes that
    // one, and the caller's stays open. If openat fails, fdopendir gets -1 and returns null.
    DIR *listing = ::fdopendir(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

} // namespace

// The owner is a parameter because a reader may be another user than the one saving. A file that
// vanishes between listing and status counts as gone.
bool hasTemporaryOf(int directory, std::string_view recordName, uid_t owner) {
    const std::vector<std::string> names = entriesOf(directory);
    return std::any_of(names.begin(), names.end(), [&](const std::string &name) {
        bool found = false;
        const struct stat status = statusAt(directory, name, found);
        return isTemporaryOf(name, recordName) && found && S_ISREG(status.st_mode) &&
               status.st_uid == owner;
    });
}

std::optional<std::string> makeReserve(int directory) {
    std::optional<std::string> problem;
    // Real zeros are written because a file merely stretched to this size would hold no disk
    // blocks.
    const std::string zeros(reserveSize, '\0');
    for (const std::string_view recordName : {scoreName, holderName}) {
        const std::string reserve = reserveOf(recordName);
        bool found = false;
        statusAt(directory, reserve, found);
        if (found)
            continue;
        // Made under a name of the score's temporary files, which no reader waits for, and
        // renamed when whole, so that the reserve is never half there.
        const std::string made = randomName(scoreName);
        Fd fd(::openat(directory, made.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       temporaryMode));
        int error = fd ? 0 : errno;
        if (fd) {
            error = ::fchmod(fd.get(), temporaryMode) != 0 ? errno : writeAll(fd.get(), zeros);
            if (error == 0 && ::fsync(fd.get()) != 0)
                error = errno;
            // EEXIST means a reserve has appeared meanwhile, which is as good as having made it;
            // the spare file is then deleted below.
            if (error == 0 && ::renameat2(directory, made.c_str(), directory, reserve.c_str(),
                                          RENAME_NOREPLACE) != 0)
                error = errno == EEXIST ? 0 : errno;
            ::unlinkat(directory, made.c_str(), 0); // gone already if renamed
        }
        if (error != 0)
            problem = systemReason(error);
    }
    ::fsync(directory);
    return problem;
}

// If this throws, the destructor does not run, so makeNew and takeReserve each delete their own
// file when they fail. The reason reported is makeNew's, even when the reserve was tried.
Temporary::Temporary(int directory, std::string_view recordName, std::string_view bytes,
                     const std::string &shownPath)
    : directory(directory)
    , recordName(recordName) {
    const int error = makeNew(bytes);
    if (error == 0)
        return;
    if ((error == ENOSPC || error == EDQUOT) && takeReserve(bytes))
        return;
    throw Failure(shownPath, systemReason(error));
}

int Temporary::makeNew(std::string_view bytes) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = randomName(recordName);
        Fd fd(::openat(directory, candidate.c_str(),
                       O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, temporaryMode));
        if (!fd && errno == EEXIST)
            continue;
        if (!fd)
            return errno;
        // Set before anything is written, so that remove() can find the file if a later step
        // fails.
        name = candidate;
        // The umask would take bits away that other users need.
        int error = ::fchmod(fd.get(), temporaryMode) != 0 ? errno : writeAll(fd.get(), bytes);
        if (error == 0 && ::fsync(fd.get()) != 0)
            error = errno;
        if (error != 0)
            remove();
        return error;
    }
    return EEXIST;
}

bool Temporary::takeReserve(std::string_view bytes) {
    const std::string reserveName = reserveOf(recordName);
    bool found = false;
    const struct stat status = statusAt(directory, reserveName, found);
    // A second hard link would have its contents overwritten too, and a file of another size does
    // not promise the room that bytes needs.
    if (!found || !isOwnFile(status) || status.st_nlink != 1 ||
        status.st_size != off_t(reserveSize) || bytes.size() > reserveSize)
        return false;
    // A temporary file from now on: removed if the save fails, never taken for the reserve.
    const std::string candidate = randomName(recordName);
    if (::renameat2(directory, reserveName.c_str(), directory, candidate.c_str(),
                    RENAME_NOREPLACE) != 0)
        return false;
    name = candidate;
    // Written over blocks it holds already, then cut to size: nothing new to allocate.
    const Fd fd(::openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // Checked again on the open descriptor, since the name could have come to mean another file
    // after the first check.
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !isOwnFile(opened) ||
        writeAll(fd.get(), bytes) != 0 || ::ftruncate(fd.get(), off_t(bytes.size())) != 0 ||
        ::fsync(fd.get()) != 0) {
        // The reserve is used up even though the save failed; keepReserve() has to make it anew.
        remove();
        return false;
    }
    reserve = true;
    return true;
}

Temporary::~Temporary() {
    remove();
}

// On failure errno is left for the caller to report, and the name is kept so that the destructor
// still deletes the file.
bool Temporary::moveIntoPlace() {
    if (::renameat(directory, name.c_str(), directory, recordName.c_str()) != 0)
        return false;
    name.clear();
    return true;
}

// Clearing the name makes a second call harmless, as when replacePair removes the holder's file
// before its destructor runs.
void Temporary::remove() {
    if (!name.empty())
        ::unlinkat(directory, name.c_str(), 0);
    name.clear();
}

void tidyDirectory(int directory) {
    std::vector<std::string> scores, holders, histories;
    for (const std::string &name : entriesOf(directory)) {
        const bool score = isTemporaryOf(name, scoreName);
        const bool history = isTemporaryOf(name, historyName);
        if (!score && !history && !isTemporaryOf(name, holderName))
            continue;
        bool found = false;
        const struct stat status = statusAt(directory, name, found);
        if (found && isOwnFile(status))
            (score ? scores : history ? histories : holders).emplace_back(name);
    }
    // A history's temporary file is never half of a save: it only goes.
    for (const std::string &name : histories)
        ::unlinkat(directory, name.c_str(), 0);
    if (scores.empty() && holders.empty())
        return;

    // replacePair completes both files before renaming the score's, so a lone holder file means
    // the score is already in place and only this rename is left. If both are there, neither was
    // renamed: both are deleted and the old pair stands. With several holder files there is no
    // telling which belongs to the score.
    if (scores.empty() && holders.size() == 1) {
        bool found = false;
        const struct stat status = statusAt(directory, holders.front(), found);
        // A file that fails these checks stays in the list and is deleted below.
        if (found && status.st_nlink == 1 && (status.st_mode & 07777) == temporaryMode &&
            ::renameat(directory, holders.front().c_str(), directory,
                       std::string(holderName).c_str()) == 0)
            holders.clear();
    }
    // Holder files first, so that dying here never leaves a lone holder file to be taken
    // for half a save.
    for (const auto *names : {&holders, &scores}) {
        for (const std::string &name : *names)
            ::unlinkat(directory, name.c_str(), 0);
    }
    ::fsync(directory);
}

} // namespace records::files
