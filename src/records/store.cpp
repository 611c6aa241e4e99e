#include "records/records.h"

#include "records/files.h"
#include "records/lock.h"
#include "records/spawn.h"

#include <cerrno>

#include <sys/stat.h>

namespace records {

using namespace files;

Failure::Failure(std::string file, std::string reason)
    : std::runtime_error(file + ": " + reason)
    , file(std::move(file))
    , reason(std::move(reason)) {}

Store::Store(std::string directory, std::string helper)
    : dir(std::move(directory))
    , helper(std::move(helper)) {}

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

} // namespace

void Store::createMissing() {
    if (!helper.empty()) {
        askHelper(helper, "create", {}, false);
        return;
    }
    makeDirectory(dir);
    const Fd directory = openDirectory(dir);
    for (std::string_view name : {scoreName, holderName})
        createIfMissing(directory.get(), std::string(name), 0644, path(name));
    // Group-writable: in the installed model the group is the helper's.
    createIfMissing(directory.get(), std::string(lockName), 0664, path(lockName));
}

Pair Store::read() const {
    const Fd directory = openDirectory(dir);
    const Lock lock(directory.get(), path(lockName), Lock::Mode::Shared, lockWait);
    Pair pair;
    for (auto [name, bytes] : {std::pair{scoreName, &pair.score}, {holderName, &pair.holder}}) {
        const std::string shown = path(name);
        const Fd file = openRegular(directory.get(), std::string(name), shown);
        *bytes = readUpTo(file.get(), maxFileSize, shown);
    }
    return pair;
}

} // namespace records
