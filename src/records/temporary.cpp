#include "records/temporary.h"

#include "records/records.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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
        fd = createExclusive(directory, name, 0644, shownPath);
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

void finishDeadSaves(int directory) {
    DIR *listing = ::fdopendir(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!listing)
        return; // nothing to list is nothing to clean
    std::vector<std::string> scores, holders;
    while (const dirent *entry = ::readdir(listing)) {
        if (isTemporaryOf(entry->d_name, scoreName))
            scores.emplace_back(entry->d_name);
        else if (isTemporaryOf(entry->d_name, holderName))
            holders.emplace_back(entry->d_name);
    }
    ::closedir(listing);
    if (scores.empty() && holders.empty())
        return;

    const std::string holder(holderName);
    if (scores.empty() && holders.size() == 1 &&
        kindAt(directory, holders.front()) == Kind::Regular &&
        ::renameat(directory, holders.front().c_str(), directory, holder.c_str()) == 0)
        holders.clear();
    for (const auto *names : {&holders, &scores}) {
        for (const std::string &name : *names)
            ::unlinkat(directory, name.c_str(), 0);
    }
    ::fsync(directory);
}

} // namespace records::files
