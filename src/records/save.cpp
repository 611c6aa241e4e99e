#include "records/records.h"

#include "records/files.h"
#include "records/lock.h"
#include "records/client.h"
#include "records/protocol.h"
#include "records/temporary.h"

#include <cerrno>
#include <optional>

#include <unistd.h>

namespace records {

using namespace files;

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
    if (!service.empty()) {
        const std::string request = std::string(protocol::saveCommand) + "\n" +
                                    std::to_string(score) + "\n" + std::to_string(holder.size()) +
                                    "\n" + std::string(holder);
        return askService(service, request, protocol::saveRefusedWait) ? Saved::Yes
                                                                       : Saved::NotBeaten;
    }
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
