#pragma once

// The game's side of the record service's socket. Private to the records module.

#include <chrono>
#include <string>
#include <string_view>

namespace records {

// Sends request to the service listening at socketPath and waits, at most
// protocol::answerWait in all, for its answer; a socket that is missing or refuses is tried
// again for refusedWait of that. True if it did what was asked, false if it answered that
// the record stands; throws Failure with the file and reason it reports, or naming the
// service for anything else: Subject::Unreachable if it never answered (not there, not
// listening, too busy, no answer in time), Subject::Service if it answered amiss.
bool askService(const std::string &socketPath, std::string_view request,
                std::chrono::milliseconds refusedWait);

} // namespace records
