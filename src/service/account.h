#pragma once

// Who is at the other end of the connection, and the hold that lets one account play one
// game at a time in the service.

#include <string>

#include <sys/types.h>

namespace service {

struct Peer {
    uid_t uid = uid_t(-1); // -1: the system could not tell
    std::string account;
};

Peer peerOf(int connection);
// The account of uid, as the system names it (none if it names none).
Peer accountOf(uid_t uid);
// As the journal names the peer: "l'utente anna (uid 1001)".
std::string describe(const Peer &peer);

// Holds the account's lock in the folder games/ of the record directory for as long as the
// process lives (an flock, released by the kernel however the process ends). The folder
// and the files are the service's own (0700, 0600): no pupil can take or hold them.
// Returns false if another game of the account holds it; throws std::runtime_error when
// the folder or the file cannot be made.
bool holdAccount(const std::string &recordDirectory, uid_t uid);

} // namespace service
