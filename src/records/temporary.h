#pragma once

// The temporary files a save writes before renaming them over the record files, and the
// clean-up of those a dead game left behind. Private to the records module.

#include "records/files.h"

#include <string>
#include <string_view>

namespace records::files {

// ".tris.txt.Ab3xYz": hidden, and plainly the game's own.
bool isTemporaryOf(std::string_view entry, std::string_view recordName);

// A new file beside recordName holding exactly bytes, flushed to disk, mode 0644; removed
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

// Under the exclusive lock, every temporary file left in the directory is a dead game's.
// One that died between its two renames left only its holder file: that one is put in
// place, so that the holder matches the score already renamed. Any other is removed,
// holder files first, so that dying during the clean-up never leaves a lone holder file.
void finishDeadSaves(int directory);

} // namespace records::files
