#include "records/temporary.h"

#include "records/records.h"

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

std::string prefixOf(std::string_view recordName) {
    return "." + std::string(recordName) + ".";
}

} // namespace

bool isTemporaryOf(std::string_view entry, std::string_view recordName) {
    const std::string prefix = prefixOf(recordName);
    if (entry.size() != prefix.size() + suffixLength || !entry.starts_with(prefix))
        return false;
    entry.remove_prefix(prefix.size());
    return std::all_of(entry.begin(), entry.end(),
                       [](char c) { return nameCharacters.find(c) != std::string_view::npos; });
}

namespace {

// The entries of the directory, or none if it cannot be listed.
std::vector<std::string> entriesOf(int directory) {
    std::vector<std::string> names;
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

bool hasTemporaryOf(int directory, std::string_view recordName) {
    const std::vector<std::string> names = entriesOf(directory);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string &name) { return isTemporaryOf(name, recordName); });
}

Temporary::Temporary(int directory, std::string_view recordName, std::string_view bytes,
                     const std::string &shownPath)
    : directory(directory)
    , recordName(recordName) {
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, nameCharacters.size() - 1);
    Fd fd;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        name = prefixOf(recordName);
        for (std::size_t i = 0; i < suffixLength; ++i)
            name += nameCharacters[pick(random)];
        fd = createExclusive(directory, name, temporaryMode, shownPath);
    }
    if (!fd) {
        name.clear();
        throw Failure(shownPath, systemReason(EEXIST));
    }
    try {
        writeAndSync(fd.get(), bytes, shownPath);
    } catch (...) {
        remove();
        throw;
    }
}

Temporary::~Temporary() {
    remove();
}

bool Temporary::moveIntoPlace() {
    if (::renameat(directory, name.c_str(), directory, recordName.c_str()) != 0)
        return false;
    name.clear();
    return true;
}

void Temporary::remove() {
    if (!name.empty())
        ::unlinkat(directory, name.c_str(), 0);
    name.clear();
}

namespace {

// A temporary file this user's save made and left: never one planted by anyone else, nor
// a second name of some other file.
bool isOwnTemporary(int directory, const std::string &name) {
    struct stat status {};
    return ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(status.st_mode) && status.st_uid == ::geteuid() && status.st_nlink == 1 &&
           (status.st_mode & 07777) == temporaryMode;
}

void removeEntry(int directory, const std::string &name) {
    if (::unlinkat(directory, name.c_str(), 0) != 0 && (errno == EISDIR || errno == EPERM))
        ::unlinkat(directory, name.c_str(), AT_REMOVEDIR); // only an empty folder goes
}

} // namespace

void tidyDirectory(int directory) {
    std::vector<std::string> scores, holders, others;
    for (const std::string &name : entriesOf(directory)) {
        if (name == scoreName || name == holderName || name == lockName)
            continue;
        if (isTemporaryOf(name, scoreName))
            scores.emplace_back(name);
        else if (isTemporaryOf(name, holderName))
            holders.emplace_back(name);
        else
            others.emplace_back(name);
    }
    if (scores.empty() && holders.empty() && others.empty())
        return;

    const std::string holder(holderName);
    if (scores.empty() && holders.size() == 1 && isOwnTemporary(directory, holders.front()) &&
        ::renameat(directory, holders.front().c_str(), directory, holder.c_str()) == 0)
        holders.clear();
    // Holder files first, so that dying here never leaves a lone holder file to be taken
    // for half a save.
    for (const auto *names : {&holders, &scores, &others}) {
        for (const std::string &name : *names)
            removeEntry(directory, name);
    }
    ::fsync(directory);
}

} // namespace records::files
