#pragma once

// The record files of the machine: the best score in tris.txt and its holder in ntris.txt,
// one line each, in one directory shared by every user, and the lock that serialises the
// saves. Standard library and POSIX only, so that the record service can use it alone.

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace records {

inline constexpr std::string_view scoreName = "tris.txt";
inline constexpr std::string_view holderName = "ntris.txt";
inline constexpr std::string_view lockName = "memoria.lock";
// The records the service saved, newest first, so that one can be taken back.
inline constexpr std::string_view historyName = "storia.txt";
// The history keeps at most this many records, the newest.
inline constexpr std::size_t maxHistory = 100;
// A longer file is not one the game wrote: only its first MiB is read.
inline constexpr std::size_t maxFileSize = std::size_t(1) << 20;
// How long a save waits for another save's hold on the lock before giving up.
inline constexpr std::chrono::milliseconds defaultLockWait{10'000};
// The score is a 16-bit count of boards: no game can reach more.
inline constexpr int maxScore = 32'767;
// The longest name the prompt takes, in UTF-16 code units as Qt counts them: a real full
// name fits, and every name it can give is saved.
inline constexpr int maxNameLength = 255;

// A record file or the directory that failed the game.
class Failure : public std::runtime_error {
public:
    Failure(std::string file, std::string reason);
    const std::string file;   // the path, as the player should see it
    const std::string reason; // why, in Italian words
};

// The number at the start of the text, read leniently and not rounded: spaces, tabs and
// line feeds are passed over, then sign, digits, fraction and exponent up to the first
// character that cannot continue it; 0 if there is none. Too small for a double gives 0,
// too large gives +-infinity; never NaN. Independent of the C locale.
double leadingNumber(std::string_view text);

// The name without its C0 and C1 control characters and DEL, its bidirectional and
// zero-width formatting characters and its line and paragraph separators (only well-formed
// UTF-8 sequences are looked at), so that no record file can carry a terminal escape, a
// line of its own or text that reorders what is around it: what the game saves of a name
// pasted with them.
std::string withoutControls(std::string_view name);

struct Pair {
    std::string score;  // the bytes of tris.txt, at most maxFileSize
    std::string holder; // the bytes of ntris.txt, at most maxFileSize

    bool empty() const { return score.empty() && holder.empty(); }
    friend bool operator==(const Pair &, const Pair &) = default;
};

// What annul() did: the record it took back and the one it brought back (empty: no record
// is left).
struct Annulled {
    Pair taken;
    Pair restored;
};

enum class Saved { Yes, NotBeaten };

// What read() makes of a record file or directory that is not there.
enum class Missing { Fails, ReadsEmpty };

// The directory with a separator at its end, blanks around it trimmed: "/var/games/memoria"
// gives "/var/games/memoria/", and a directory that already ends with one is kept as is.
std::string withTrailingSeparator(std::string_view directory, char separator = '/');

// The record files of one directory.
class Store {
public:
    // directory: where the files live (with or without a trailing separator). Installed,
    // only the record service's user may create and save there; every user may read.
    explicit Store(std::string directory);

    const std::string &directory() const { return dir; }
    std::string path(std::string_view name) const;

    // How long saveIfBeaten() and reset() wait for a lock that another save holds before
    // they fail; defaultLockWait unless changed.
    void setLockWait(std::chrono::milliseconds wait) { lockWait = wait; }
    // Whether saveIfBeaten() and reset() keep the history (they do unless told not to).
    void setKeepsHistory(bool keeps) { keepsHistory = keeps; }

    // Makes the directory if it is missing, then creates each missing file empty, tris.txt
    // first, then ntris.txt (mode 0644), then the lock file (0600: only the saving user
    // may open it, so no one else can hold it); whatever the umask. An existing file is
    // never opened for writing, and a link already there counts as existing: a record file
    // that is there but is not a regular file (or is a link) fails before anything after
    // it is created. Throws Failure naming the file.
    void createMissing();

    // Both files, without any lock, so no other user can make a game wait: only regular
    // files, reached without following a link, opened without blocking, at most
    // maxFileSize bytes of each. A save replaces each file whole by rename, the score
    // first: both are read again while they are not one save's pair. Throws Failure
    // naming the file (not a regular file, a link, unreadable...); a missing file, or a
    // missing directory, fails too unless missing is ReadsEmpty (a game that cannot have
    // them created).
    Pair read(Missing missing = Missing::Fails) const;

    // Under the exclusive lock: if score beats the record that tris.txt holds now (read
    // with leadingNumber, a tie is not a record), replaces tris.txt with the score's
    // decimal digits and CR LF, then ntris.txt with holder and CR LF, and returns
    // Saved::Yes; otherwise writes nothing and returns Saved::NotBeaten. A tris.txt that is
    // a link or not a regular file holds no record a game wrote: it counts as 0 and is
    // replaced, never read through. Each file is replaced atomically by rename from a
    // temporary file created exclusively in the directory and flushed to disk first, mode
    // 0644; on a full disk the temporary file is one of the reserve (keepReserve()). The
    // directory is flushed after the renames. If the second rename fails, the score file
    // gets back the bytes it held, and Failure is thrown. A save that died between its
    // renames is completed from the holder file it left, if this user made it; the
    // temporary files this user left are removed, and every other entry of the directory
    // is left alone, unread. A score outside 0..maxScore is refused (Failure naming the
    // score file).
    Saved saveIfBeaten(int score, std::string_view holder);

    // Whether the last save here had to take the reserve: the disk was full.
    bool reserveTaken() const { return tookReserve; }
    // Why the last save or reset could not write the history (the record itself is
    // saved), or empty.
    const std::string &historyTrouble() const { return historyProblem; }

    // The history of historyName: the records saved here, newest first, each as its pair
    // of files held it. A save puts its record first, after the one it beat if that is not
    // first already (a record from before the history); a reset puts an empty pair first.
    // At most maxHistory records, and the oldest go while the file would be longer than
    // maxFileSize. Written as the record files are: a temporary file flushed, then
    // renamed, under the lock. No file, or an unreadable one, is an empty history.
    std::vector<Pair> history() const;

    // Under the exclusive lock, the current record is taken back and the one before it in
    // the history brought back, both files exactly as they were, and the history loses
    // its first record. Throws Failure naming the history file when the current record is
    // not the history's first (nothing this service saved to take back) or there is no
    // record, and naming the file that failed otherwise.
    Annulled annul();

    // Under the lock, if no other save holds it: makes the missing files of the reserve,
    // room already taken on the disk that a save writes into when the disk is full, so
    // that a pupil who fills the disk cannot take the next record from a classmate. The
    // reason it is missing and could not be made, if so (the disk is full); none if it is
    // there. Only the service keeps one.
    std::optional<std::string> keepReserve();

    // Under the exclusive lock, both files become empty: no record yet. For the
    // administrator, as the service's user.
    void reset();

private:
    void replacePair(int directory, const std::string &score, const std::string &holder,
                     const std::optional<std::string> &old) const;
    Pair currentPair(int directory) const;
    std::vector<Pair> readHistory(int directory) const;
    void writeHistory(int directory, const std::vector<Pair> &records) const;
    void remember(int directory, const Pair &before, const Pair &now);

    std::string dir;
    std::chrono::milliseconds lockWait = defaultLockWait;
    mutable bool tookReserve = false;
    std::string historyProblem;
    bool keepsHistory = true;
};

} // namespace records
