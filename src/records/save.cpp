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

Saved Store::saveIfBeaten(int score, std::string_view holder) {
    if (score < 0 || score > maxScore)
        throw Failure(path(scoreName), "punteggio impossibile: " + std::to_string(score));
    if (!service.empty()) {
        const std::string request = std::string(protocol::saveCommand) + "\n" +
                                    std::to_string(score) + "\n" + std::string(holder);
        return askService(service, request) ? Saved::Yes : Saved::NotBeaten;
    }
    const Fd directory = openDirectory(dir);
    const Lock lock(directory.get(), path(lockName), lockWait);
    tidyDirectory(directory.get());

    const std::string scorePath = path(scoreName);
    const std::string holderPath = path(holderName);
    const std::optional<std::string> old = currentRecord(directory.get(), scorePath);
    // A record saved by another game since this one started counts, not the one it read.
    if (leadingNumber(old.value_or("")) >= score)
        return Saved::NotBeaten;

    Temporary newScore(directory.get(), scoreName, std::to_string(score) + "\r\n", scorePath);
    Temporary newHolder(directory.get(), holderName, std::string(holder) + "\r\n", holderPath);
    if (!newScore.moveIntoPlace())
        throw Failure(scorePath, systemReason(errno));
    if (!newHolder.moveIntoPlace()) {
        const int error = errno;
        // Gone first, so that a clean-up after dying here cannot take it for a half save.
        newHolder.remove();
        try {
            Temporary restored(directory.get(), scoreName, old.value_or(""), scorePath);
            restored.moveIntoPlace();
        } catch (const Failure &) {
            // The failure to report is the holder file's.
        }
        ::fsync(directory.get());
        throw Failure(holderPath, systemReason(error));
    }
    if (::fsync(directory.get()) != 0 && errno != EINVAL)
        throw Failure(dir, systemReason(errno));
    return Saved::Yes;
}

} // namespace records
