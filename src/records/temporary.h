#pragma once

// The temporary files a save writes before renaming them over the record files, and the
// clean-up of those a dead game left behind. Private to the records module.

#include "records/files.h"

#include <string>
#include <string_view>

namespace records::files {

// ".tris.txt.Ab3xYz": hidden, and plainly the game's own.
bool isTemporaryOf(std::string_view entry, std::string_view recordName);

// Whether the directory holds a temporary file of recordName: a save under way, or dead.
bool hasTemporaryOf(int directory, std::string_view recordName);

inline constexpr unsigned temporaryMode = 0644;

// A new file beside recordName holding exactly bytes, flushed to disk, temporaryMode; removed
// when it goes unless it was renamed into place.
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

private:
    int directory;
    std::string recordName;
    std::string name;
};

// Under the exclusive lock, every entry but the record files and the lock is a dead save's
// or was never the game's. A save that died between its two renames left only its holder
// file: if this user made it (a regular file with one link and the temporary mode), it is
// put in place, so that the holder matches the score already renamed. Everything else is
// removed, never read.
void tidyDirectory(int directory);

} // namespace records::files
