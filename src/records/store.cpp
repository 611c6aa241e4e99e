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

namespace {

// A file's bytes on one line of the history: a control byte, DEL and "%" as %XX, so that
// the tab between score and holder and the line's end are the history's own.
std::string historyField(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string field;
    for (const unsigned char byte : bytes) {
        if (byte < 0x20 || byte == 0x7f || byte == '%')
            field += {'%', digits[byte >> 4], digits[byte & 0xf]};
        else
            field += char(byte);
    }
    return field;
}

std::optional<std::string> fromHistoryField(std::string_view field) {
    std::string bytes;
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            bytes += field[i];
            continue;
        }
        if (i + 2 >= field.size())
            return std::nullopt;
        const int high = hex(field[i + 1]), low = hex(field[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes += char(high * 16 + low);
        i += 2;
    }
    return bytes;
}

std::string historyLine(const Pair &pair) {
    return historyField(pair.score) + "\t" + historyField(pair.holder) + "\n";
}

} // namespace

Pair Store::currentPair(int directory) const {
    Pair pair;
    pair.score = currentRecord(directory, path(scoreName)).value_or("");
    if (const Fd holder = openIfRegular(directory, std::string(holderName), path(holderName)))
        pair.holder = readUpTo(holder.get(), maxFileSize, path(holderName));
    return pair;
}

std::vector<Pair> Store::readHistory(int directory) const {
    std::vector<Pair> records;
    std::string bytes;
    try {
        const Fd file = openIfRegular(directory, std::string(historyName), path(historyName));
        if (!file)
            return records;
        // Each byte of a record file takes at most three in the history.
        bytes = readUpTo(file.get(), 3 * maxFileSize + 2, path(historyName));
    } catch (const Failure &) {
        return records;
    }
    for (std::size_t at = 0; at < bytes.size() && records.size() < maxHistory;) {
        const auto end = bytes.find('\n', at);
        if (end == std::string::npos)
            break; // cut short: not a line the service wrote
        const std::string_view line = std::string_view(bytes).substr(at, end - at);
        at = end + 1;
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos)
            continue;
        const auto score = fromHistoryField(line.substr(0, tab));
        const auto holder = fromHistoryField(line.substr(tab + 1));
        if (score && holder)
            records.push_back({*score, *holder});
    }
    return records;
}

void Store::writeHistory(int directory, const std::vector<Pair> &records) const {
    std::string bytes;
    for (std::size_t i = 0; i < records.size() && i < maxHistory; ++i) {
        const std::string line = historyLine(records[i]);
        if (i > 0 && bytes.size() + line.size() > maxFileSize)
            break;
        bytes += line;
    }
    Temporary file(directory, historyName, bytes, path(historyName));
    if (!file.moveIntoPlace())
        throw Failure(path(historyName), systemReason(errno));
    if (::fsync(directory) != 0 && errno != EINVAL)
        throw Failure(dir, systemReason(errno));
}

// After the files went from before to now: now first, after before unless the history
// already starts with it. A history that cannot be written leaves the record saved.
void Store::remember(int directory, const Pair &before, const Pair &now) {
    historyProblem.clear();
    if (!keepsHistory)
        return;
    try {
        std::vector<Pair> records = readHistory(directory);
        if (records.empty() || records.front() != before)
            records.insert(records.begin(), before);
        if (records.front() != now)
            records.insert(records.begin(), now);
        writeHistory(directory, records);
    } catch (const Failure &failure) {
        historyProblem = failure.what();
    }
}

std::vector<Pair> Store::history() const {
    const Fd directory = openDirectory(dir);
    return readHistory(directory.get());
}

Annulled Store::annul() {
    const Fd directory = openDirectory(dir);
    const Lock lock(directory.get(), path(lockName), lockWait);
    tidyDirectory(directory.get());
    const Pair current = currentPair(directory.get());
    std::vector<Pair> records = readHistory(directory.get());
    if (current.empty())
        throw Failure(path(scoreName), "non c'è un record da annullare");
    if (records.empty() || records.front() != current)
        throw Failure(path(historyName), "il record attuale non è l'ultimo salvato dal servizio");
    records.erase(records.begin());
    const Pair restored = records.empty() ? Pair{} : records.front();
    replacePair(directory.get(), restored.score, restored.holder, current.score);
    writeHistory(directory.get(), records);
    return {current, restored};
}

void Store::reset() {
    const Fd directory = openDirectory(dir);
    const Lock lock(directory.get(), path(lockName), lockWait);
    tidyDirectory(directory.get());
    const Pair before = currentPair(directory.get());
    replacePair(directory.get(), {}, {}, before.score);
    remember(directory.get(), before, {});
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

    const Pair before = currentPair(directory.get());
    const Pair now{std::to_string(score) + "\r\n", std::string(holder) + "\r\n"};
    replacePair(directory.get(), now.score, now.holder, old);
    remember(directory.get(), before, now);
    return Saved::Yes;
}

} // namespace records
