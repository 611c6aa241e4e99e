#pragma once

// The game's side of the record service's socket. Private to the records module.

#include <string>
#include <string_view>

namespace records {

// Sends request to the service listening at socketPath and waits, at most
// protocol::answerWait in all, for its answer. True if it did what was asked, false if it
// answered that the record stands; throws Failure with the file and reason it reports, or
// naming the service for anything else (not listening, no answer in time, refused).
bool askService(const std::string &socketPath, std::string_view request);

} // namespace records
