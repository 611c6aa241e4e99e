#include "records/lock.h"

#include "records/store.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fcntl.h>

namespace records::files {

Lock::Lock(int directory, const std::string &shownPath, std::chrono::milliseconds wait)
    : fd(openRegular(directory, std::string(lockName), shownPath, true)) {
    struct flock request {};
    request.l_type = F_WRLCK;
    request.l_whence = SEEK_SET; // l_start 0 and l_len 0: the whole file
    // Polled rather than F_OFD_SETLKW, so that a lock held for ever cannot hang the game.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::fcntl(fd.get(), F_OFD_SETLK, &request) == 0)
            return;
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw Failure(shownPath, systemReason(errno));
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            throw Failure(shownPath, std::string(lockBusyReason));
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

} // namespace records::files
