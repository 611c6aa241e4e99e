#pragma once

// The advisory lock on memoria.lock that serialises every game's record check and save.
// Private to the records module.

#include "records/files.h"

#include <chrono>
#include <string>

namespace records::files {

inline constexpr std::string_view lockBusyReason = "i record sono bloccati da un'altra partita";

// Held until it goes. Open-file-description locks: they belong to this open file, not to
// the process, so two threads or two Stores of one process exclude each other too.
class Lock {
public:
    enum class Mode { Shared, Exclusive };

    // Shared goes through a read-only descriptor, so that any user can read the records;
    // exclusive needs the lock file open for writing. Waits at most `wait` for another
    // holder, then throws Failure naming the lock file, as it does when the file is
    // missing or is not a regular file.
    Lock(int directory, const std::string &shownPath, Mode mode, std::chrono::milliseconds wait);

private:
    Fd fd;
};

} // namespace records::files
