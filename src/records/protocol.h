#pragma once

// What the game and the record service say over the service's socket. One request per
// connection, ended by the game shutting down its side:
//   "create\n"                    create the missing record files
//   "save\n" DIGITS "\n" LENGTH "\n" NAME
//                                 save the score if it beats the record; NAME is LENGTH
//                                 bytes, as typed, and the last of the request: a request
//                                 cut short (its client died or closed while sending)
//                                 cannot pass for a whole one
// The answer is a status line, then, on a failure, the file and the reason on a line each.

#include "records/records.h"

#include <chrono>
#include <cstddef>
#include <string_view>

namespace records::protocol {

inline constexpr std::string_view createCommand = "create";
inline constexpr std::string_view saveCommand = "save";

enum Status : int {
    done = 0,      // created, or saved
    notBeaten = 1, // the record stands: nothing written
    failure = 2,   // followed by "file\nreason\n"
    refused = 64,  // not a request the service takes: followed by "reason\n"
};

// The whole of a request: room for the longest name the prompt gives, each of its UTF-16
// units three bytes at most in UTF-8.
inline constexpr std::size_t maxRequest = 4096;
inline constexpr std::size_t maxScoreDigits = 5;
inline constexpr std::size_t maxLengthDigits = 4;
static_assert(maxRequest >=
              saveCommand.size() + maxScoreDigits + maxLengthDigits + 3 + 3 * maxNameLength);
inline constexpr std::size_t maxAnswer = 4096;

// The service waits this long for the whole request, before it takes any lock: a client
// that stalls, or is stopped, only stalls its own connection.
inline constexpr std::chrono::milliseconds requestWait{5'000};
// The game waits this long for an answer: the service's own wait for the lock, and more.
inline constexpr std::chrono::milliseconds answerWait = defaultLockWait + std::chrono::seconds(5);
// How long a socket that is missing or refuses is tried again: a socket unit being
// restarted. A save tries for the whole wait (an upgrade may stop the socket for longer);
// the start-up's question for a moment only, so that on a machine without the service the
// game soon plays without it.
inline constexpr std::chrono::milliseconds startRefusedWait{1'500};
inline constexpr std::chrono::milliseconds saveRefusedWait = answerWait;

} // namespace records::protocol
