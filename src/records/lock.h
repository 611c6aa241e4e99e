#pragma once

// The advisory lock on memoria.lock that serialises every save. Private to the records
// module.

#include "records/files.h"

#include <chrono>
#include <string>

namespace records::files {

inline constexpr std::string_view lockBusyReason = "i record sono bloccati da un'altra partita";

// Held until it goes. An open-file-description lock: it belongs to this open file, not to
// the process, so two threads or two Stores of one process exclude each other too. The
// lock file is open for writing, and only the saving user may open it at all, so no
// reader can hold it.
class Lock {
public:
    // Waits at most `wait` for another holder, then throws Failure naming the lock file, as
    // it does when the file is missing or is not a regular file.
    Lock(int directory, const std::string &shownPath, std::chrono::milliseconds wait);

private:
    Fd fd;
};

} // namespace records::files
