#pragma once

// The temporary files a save writes before renaming them over the record files, the
// clean-up of those a dead save left behind, and the reserve a save takes on a full disk.
// Private to the records module.

#include "records/files.h"

#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace records::files {

// ".tris.txt.Ab3xYz": hidden, and plainly the game's own; never a file of the reserve.
bool isTemporaryOf(std::string_view entry, std::string_view recordName);

// Whether the directory holds a temporary file of recordName that owner made: a save under
// way, or dead. Another user's file of that name is no save of the record's.
bool hasTemporaryOf(int directory, std::string_view recordName, uid_t owner);

inline constexpr unsigned temporaryMode = 0644;

// The reserve: one file beside each record file, ".tris.txt.Scorta" and ".ntris.txt.Scorta"
// (names that a purge of the temporary files takes too), each reserveSize bytes already
// written to disk. A save on a full disk writes into one instead of a new file: its room
// is taken already, so whoever filled the disk cannot take it meanwhile.
inline constexpr std::size_t reserveSize = 8192;
std::string reserveOf(std::string_view recordName);

// Makes each missing file of the reserve; the reason one could not be made, if so.
std::optional<std::string> makeReserve(int directory);

// A new file beside recordName holding exactly bytes, flushed to disk, temporaryMode; on
// a full disk, the reserve's file of recordName, if this user made it and bytes fit.
// Removed when it goes unless it was renamed into place.
class Temporary {
public:
    Temporary(int directory, std::string_view recordName, std::string_view bytes,
              const std::string &shownPath);
    Temporary(const Temporary &) = delete;
    Temporary &operator=(const Temporary &) = delete;
    ~Temporary();

    // Renames it over recordName; false with errno set if that fails.
    bool moveIntoPlace();
    void remove();
    // Whether it is the reserve's: the disk was full.
    bool fromReserve() const { return reserve; }

private:
    // 0, or the errno that kept a new file from being made (nothing is left of it).
    int makeNew(std::string_view bytes);
    bool takeReserve(std::string_view bytes);

    int directory;
    std::string recordName;
    std::string name;
    bool reserve = false;
};

// Under the exclusive lock, what this user's saves left: a save that died between its two
// renames left only its holder file, which is put in place if this user made it (a regular
// file with one link and the temporary mode), so that the holder matches the score already
// renamed; every other temporary file of this user's goes. Any other entry of the
// directory is left alone, unread: it is not a save's.
void tidyDirectory(int directory);

} // namespace records::files
