/*
 * Passes records between processes as small files. A game's offer() leaves an encoded delivery in
 * the outbox; pending(), read() and decode() pick it up, and remove() or setAside() ends its stay
 * there. The lab's own record goes the other way, from keep() to shown(), and the mere presence of
 * that copy says the lab is on. Whatever writes a file calls makeFolders() first and then write(),
 * which renames a finished temporary file into place. A Lab object holds just a path, so the state
 * its users share is on disk.
 */
#include "lab/lab.h"

#include "records/files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab {

namespace {

constexpr std::string_view magic = "memoria-lab 1";
constexpr std::size_t idLength = 32;
constexpr std::size_t maxEntrySize = std::size_t(1) << 20;
constexpr unsigned folderMode = 0755;
constexpr unsigned outboxMode = 0700; // the evidence names the accounts: the service's alone
constexpr unsigned copyMode = 0644;
// Also the mode of the sync's state file.
constexpr unsigned entryMode = 0600;

using records::files::Fd;

// Takes the reason from errno, so no call that may change errno can come between the failed call
// and this one.
[[noreturn]] void fail(const std::string &path) {
    throw Failure(path, records::files::systemReason(errno));
}

// The folder, or an empty Fd where there is none to open: nothing of the lab there yet.
Fd folderIfThere(const std::string &path) {
    // A folder that exists but cannot be opened counts as absent too: shown(), read() and state()
    // then answer with nothing instead of throwing.
    return Fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// digits must be even and at most 64: each byte gives two digits and the buffer holds 32 bytes. An
// id of 32 digits takes 16 random bytes.
std::string randomHex(std::size_t digits) {
    unsigned char bytes[32];
    const std::size_t count = digits / 2;
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::getrandom(bytes + got, count - got, 0);
        // An interrupted call passes both tests and is tried again; a short one adds what it got
        // and the loop asks for the rest.
        if (n < 0 && errno != EINTR)
            fail("getrandom");
        if (n > 0)
            got += std::size_t(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        // High half first: the byte 0xa7 gives "a7".
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0xf];
    }
    return text;
}

// Lower case only, as randomHex() writes. It also keeps "/" and "." out of a name, so temporary
// and ".broken" files never pass for records.
bool isId(std::string_view text) {
    return text.size() == idLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// One line of text: no controls, so no field can start a line of its own.
std::string oneLine(std::string_view text) {
    return records::withoutControls(text);
}

// The whole text must be the number: "12a", " 12", "+12", an empty text and a value too large for
// Number all give none.
template <typename Number> std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// At most limit bytes of a regular file reached without a link and without blocking, as the
// record files are read; none if there is no such file or it cannot be read.
std::optional<std::string> readFile(int directory, const std::string &name, std::size_t limit) {
    try {
        const Fd fd = records::files::openIfRegular(directory, name, name);
        if (!fd)
            return std::nullopt;
        return records::files::readUpTo(fd.get(), limit, name);
    } catch (const Failure &) {
        return std::nullopt;
    }
}

} // namespace

// The keys and their order must stay those of keys[] in decode(), which accepts no other. The id
// goes in as it is, since offer() makes it of hex digits.
std::string encode(const Delivery &delivery) {
    std::string times;
    // The space is the separator, so a time that held one would come back from decode() as two.
    for (const std::string &time : delivery.boardTimes)
        times += (times.empty() ? "" : " ") + oneLine(time);
    // The name last: it is the rest of its line, spaces and all.
    return std::string(magic) + "\nid " + delivery.id + "\ncomputer " + oneLine(delivery.computer) +
           "\naccount " + oneLine(delivery.account) + "\nscore " + std::to_string(delivery.score) +
           "\nclicks " + std::to_string(delivery.clicks) + "\nboards " + times + "\ntime " +
           std::to_string(delivery.computerTime) + "\nname " + oneLine(delivery.name) + "\n";
}

// Accepts exactly nine lines, the magic and then one for each key in order, every one ended by a
// newline. Lines and values are views into text until the Delivery copies them.
std::optional<Delivery> decode(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return std::nullopt; // cut short
        lines.push_back(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    static constexpr std::string_view keys[] = {"id",     "computer", "account", "score",
                                                "clicks", "boards",   "time",    "name"};
    if (lines.size() != 1 + std::size(keys) || lines[0] != magic)
        return std::nullopt;
    std::string_view values[std::size(keys)];
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        const std::string_view line = lines[i + 1];
        // The size test comes before the index, to keep it in range: "name" alone is refused,
        // while "name " passes with an empty value.
        if (line.substr(0, keys[i].size()) != keys[i] || line.size() <= keys[i].size() ||
            line[keys[i].size()] != ' ')
            return std::nullopt;
        values[i] = line.substr(keys[i].size() + 1);
    }
    Delivery delivery;
    delivery.id = values[0];
    delivery.computer = values[1];
    delivery.account = values[2];
    const auto score = number<int>(values[3]);
    const auto clicks = number<int>(values[4]);
    const auto time = number<long long>(values[6]);
    // The optionals are tested before they are dereferenced, and nothing is copied from them until
    // all have passed. The time may have any value that fits.
    if (!isId(delivery.id) || !score || *score < 0 || *score > records::maxScore || !clicks ||
        *clicks < 0 || !time)
        return std::nullopt;
    delivery.score = *score;
    delivery.clicks = *clicks;
    delivery.computerTime = *time;
    // For "a b" the first turn takes "a" and drops two characters; the second finds no space, and
    // both min() calls stop at the end of the text. Two spaces in a row would give an empty time.
    for (std::string_view times = values[5]; !times.empty();) {
        const std::size_t end = std::min(times.find(' '), times.size());
        delivery.boardTimes.emplace_back(times.substr(0, end));
        times.remove_prefix(std::min(end + 1, times.size()));
    }
    delivery.name = values[7];
    return delivery;
}

Lab::Lab(std::string recordDirectory)
    : directory(records::withTrailingSeparator(recordDirectory)) {}

std::string Lab::folder() const {
    return directory + std::string(folderName);
}

std::string Lab::outbox() const {
    return folder() + "/" + std::string(outboxName);
}

std::optional<Shown> Lab::shown() const {
    const Fd dir = folderIfThere(folder());
    if (!dir)
        return std::nullopt;
    const auto bytes = readFile(dir.get(), std::string(copyName), maxCopySize);
    if (!bytes)
        return std::nullopt;
    Shown shown;
    // The first line is the score, the rest the holder. keep({}) writes two bare newlines, which
    // read back as two empty strings: the lab is on but has no record. A copy with no newline
    // reads the same way.
    const std::size_t end = bytes->find('\n');
    if (end != std::string::npos) {
        shown.score = bytes->substr(0, end);
        shown.holder = bytes->substr(end + 1);
        if (!shown.holder.empty() && shown.holder.back() == '\n')
            shown.holder.pop_back();
    }
    return shown;
}

// Replaces the caller's id, computer and computerTime. The id is also the file's name in the
// outbox, and the returned delivery is how the caller learns it.
Delivery Lab::offer(Delivery delivery) const {
    delivery.id = randomHex(idLength);
    char host[256] = {};
    // One byte less than the array, which starts as zeros: a name cut to fit still ends in a null.
    if (::gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "?");
    delivery.computer = host;
    delivery.computerTime = std::time(nullptr);
    makeFolders();
    write(outbox(), delivery.id, encode(delivery), entryMode);
    return delivery;
}

std::vector<std::string> Lab::pending() const {
    std::vector<std::pair<struct timespec, std::string>> found;
    DIR *dir = ::opendir(outbox().c_str());
    if (!dir)
        return {};
    while (const dirent *entry = ::readdir(dir)) {
        struct stat st {};
        // A link is examined as itself, not followed, and so skipped as no regular file; an entry
        // that vanishes after readdir() fails fstatat() and is skipped too.
        if (!isId(entry->d_name) ||
            ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        found.push_back({st.st_mtim, entry->d_name});
    }
    ::closedir(dir);
    // The name settles equal times, so that the order is the same on each call.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.first.tv_sec != b.first.tv_sec)
            return a.first.tv_sec < b.first.tv_sec;
        if (a.first.tv_nsec != b.first.tv_nsec)
            return a.first.tv_nsec < b.first.tv_nsec;
        return a.second < b.second;
    });
    std::vector<std::string> names;
    for (auto &entry : found)
        names.push_back(std::move(entry.second));
    return names;
}

std::optional<std::string> Lab::read(const std::string &entry) const {
    const Fd dir = folderIfThere(outbox());
    if (!dir)
        return std::nullopt;
    return readFile(dir.get(), entry, maxEntrySize);
}

void Lab::remove(const std::string &entry) const {
    const Fd dir = records::files::openDirectory(outbox());
    // An entry already gone is as good as removed. The flush after it makes the removal last
    // through a crash; an entry that came back would be delivered again under the same id.
    if (::unlinkat(dir.get(), entry.c_str(), 0) != 0 && errno != ENOENT)
        fail(outbox() + "/" + entry);
    ::fsync(dir.get());
}

void Lab::setAside(const std::string &entry) const {
    const std::string from = outbox() + "/" + entry;
    // The longer name no longer passes isId(), which is what takes the entry out of pending().
    if (::rename(from.c_str(), (from + ".broken").c_str()) != 0 && errno != ENOENT)
        fail(from);
}

void Lab::keep(const Shown &shown) const {
    makeFolders();
    // A newline inside the score would move the boundary that shown() looks for, so both parts are
    // cleaned first.
    write(folder(), copyName, oneLine(shown.score) + "\n" + oneLine(shown.holder) + "\n", copyMode);
}

void Lab::turnOff() const {
    const std::string copy = folder() + "/" + std::string(copyName);
    // With no copy, or no folder at that path, the lab is off already.
    if (::unlink(copy.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
        fail(copy);
}

std::string Lab::state() const {
    const Fd dir = folderIfThere(folder());
    if (!dir)
        return {};
    std::string word = readFile(dir.get(), std::string(stateName), 4096).value_or("");
    // Drops the newline setState() adds, so the word compares equal to the one that was set.
    while (!word.empty() && word.back() == '\n')
        word.pop_back();
    return word;
}

void Lab::setState(std::string_view state) const {
    // An unchanged state costs no write, and clearing it where there is no lab folder does not
    // create one.
    if (state == this->state())
        return;
    makeFolders();
    write(folder(), stateName, std::string(state) + "\n", entryMode);
}

void Lab::makeFolders() const {
    // The outer folder first, since the outbox lies inside it. A folder that already exists keeps
    // the mode it has.
    for (const auto &[path, mode] : {std::pair{folder(), folderMode}, {outbox(), outboxMode}}) {
        if (::mkdir(path.c_str(), mode) == 0)
            ::chmod(path.c_str(), mode); // whatever the umask
        else if (errno != EEXIST)
            fail(path);
    }
}

// The temporary file lives in the lab folder, not in the outbox, so that the outbox sees
// nothing but whole records arrive.
void Lab::write(const std::string &target, std::string_view name, std::string_view bytes,
                unsigned mode) const {
    namespace files = records::files;
    // Both folders must exist by now. The outbox lies within the lab folder, which normally keeps
    // the two on one filesystem, as a rename needs.
    const Fd lab = files::openDirectory(folder());
    const Fd into = files::openDirectory(target);
    const std::string temporary = ".tmp." + randomHex(12);
    const std::string temporaryPath = folder() + "/" + temporary;
    const Fd fd = files::createExclusive(lab.get(), temporary, mode, temporaryPath);
    if (!fd)
        throw Failure(temporaryPath, files::systemReason(EEXIST));
    // Failures from here on name the file the caller asked for, not the temporary one.
    const std::string shownPath = target + "/" + std::string(name);
    try {
        // The bytes reach the disk before the name does; renamed first, a crash could leave the
        // final name on an empty or partial file.
        files::writeAndSync(fd.get(), bytes, shownPath);
        if (::renameat(lab.get(), temporary.c_str(), into.get(), std::string(name).c_str()) != 0)
            fail(shownPath);
    } catch (const Failure &) {
        ::unlinkat(lab.get(), temporary.c_str(), 0);
        // The temporary file is gone by now, and the caller gets the original Failure.
        throw;
    }
    ::fsync(into.get());
}

} // namespace lab
