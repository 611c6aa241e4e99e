#pragma once

// The record files of the machine: the best score in tris.txt and its holder in ntris.txt,
// one line each, in one directory shared by every user, and the lock that serialises every
// game's access to them. Standard library and POSIX only, so that the privileged record
// helper can use it alone.

#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace records {

inline constexpr std::string_view scoreName = "tris.txt";
inline constexpr std::string_view holderName = "ntris.txt";
inline constexpr std::string_view lockName = "memoria.lock";
// A longer file is not one the game wrote: only its first MiB is read.
inline constexpr std::size_t maxFileSize = std::size_t(1) << 20;
// How long a game waits for another game's hold on the lock before giving up.
inline constexpr std::chrono::milliseconds defaultLockWait{10'000};

// A record file (or the directory, or the lock) that cannot be created, read or written.
class Failure : public std::runtime_error {
public:
    Failure(std::string file, std::string reason);
    const std::string file;   // the path, as the player should see it
    const std::string reason; // why, in words (the system's reason where there is one)
};

// The directory with a separator at its end, blanks around it trimmed: "C:\WINDOWS" gives
// "C:\WINDOWS\", "C:\" stays "C:\" (a directory that already ends with one is kept as is).
std::string withTrailingSeparator(std::string_view directory, char separator = '/');

// The number at the start of the text, read leniently and not rounded: spaces, tabs and
// line feeds are passed over, then sign, digits, fraction and exponent up to the first
// character that cannot continue it; 0 if there is none. Too small for a double gives 0,
// too large gives +-infinity; never NaN. Independent of the C locale.
double leadingNumber(std::string_view text);

struct Pair {
    std::string score;  // the bytes of tris.txt, at most maxFileSize
    std::string holder; // the bytes of ntris.txt, at most maxFileSize
};

enum class Saved { Yes, NotBeaten };

// The record files of one directory.
class Store {
public:
    // directory: where the files live (with or without a trailing separator). helper: the
    // record helper program (see records/helper.h) that creates and saves in directory,
    // for a directory that only the helper's group can write; empty: this process does it.
    // read() is always done here, as every user may read the files.
    explicit Store(std::string directory, std::string helper = {});

    const std::string &directory() const { return dir; }
    std::string path(std::string_view name) const;

    // How long read() and saveIfBeaten() wait for a lock that another process holds
    // before they fail; defaultLockWait unless changed.
    void setLockWait(std::chrono::milliseconds wait) { lockWait = wait; }

    // Makes the directory if it is missing, then creates each missing file empty, tris.txt
    // first, then ntris.txt, then the lock file (mode 0664); record files are mode 0644
    // whatever the umask. An existing file is never opened for writing, and a link already
    // there counts as existing: a record file that is there but is not a regular file (or
    // is a link) fails before anything after it is created. Throws Failure naming the file.
    void createMissing();

    // Both files under the shared lock: only regular files, reached without following a
    // link, opened without blocking, at most maxFileSize bytes of each. Throws Failure
    // naming the file (not a regular file, a link, unreadable, the lock missing or held
    // by another process for longer than the lock wait...).
    Pair read() const;

    // Under the exclusive lock: if score beats the record that tris.txt holds now (read
    // with leadingNumber, a tie is not a record), replaces tris.txt with the score's
    // decimal digits and CR LF, then ntris.txt with holder and CR LF, and returns
    // Saved::Yes; otherwise writes nothing and returns Saved::NotBeaten. A tris.txt that is
    // a link or not a regular file holds no record a game wrote: it counts as 0 and is
    // replaced, never read through. Each file is replaced atomically by rename from a
    // temporary file created exclusively in the directory, flushed to disk first, mode
    // 0644; the directory is flushed after the renames. If the second rename fails, the
    // score file gets back the bytes it held (read without following a link; empty if it
    // held none), and Failure is thrown. Temporary files of a game that died before its
    // first rename are removed; one that died between the renames has its holder file put
    // in place, so that score and holder always belong together. Throws Failure naming the
    // file.
    // Through the helper, a failure it reports names the file it names, and anything else
    // it does (it cannot be started, it refuses the input: a score of more than 5 digits,
    // a name with a line feed or a NUL, more than maxHelperInput bytes in all) names the
    // helper.
    Saved saveIfBeaten(int score, std::string_view holder);

private:
    std::string dir;
    std::string helper;
    std::chrono::milliseconds lockWait = defaultLockWait;
};

} // namespace records
