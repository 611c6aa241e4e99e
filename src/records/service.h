#pragma once

// The record service: one request from one connection, as systemd hands it over.

#include <chrono>
#include <iosfwd>
#include <string>
#include <string_view>

namespace records {

// Reads one request from the connected socket (at most protocol::maxRequest bytes, within
// requestWait, before any lock is taken), does it on the record files of directory as
// this process's user, and answers on the same socket. Every saved record and every
// refused request goes to log with the account of the peer. Returns the status answered,
// or -1 if the request never came whole. alreadyRead: its first bytes, which the caller
// took off the connection to see what it asks.
int serveConnection(int connection, const std::string &directory, std::ostream &log,
                    std::chrono::milliseconds requestWait, std::string alreadyRead = {});

// A name as the log shows it: quoted, with every control, line-separator and
// bidirectional-formatting character, and every byte that is not UTF-8, escaped, so that
// no name can forge or hide a line of the log.
std::string loggedName(std::string_view name);

} // namespace records
