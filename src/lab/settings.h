#pragma once

// The settings of the lab's server: one file, readable by root and the games user only
// (it may hold a password), with one libpq keyword a line ("host = server.scuola.lan"),
// blank lines and "#" comments. Never logged or shown: a problem names the line, never
// what it holds.

#include <string>
#include <utility>
#include <vector>

namespace lab {

struct Settings {
    enum class State { Off, Broken, On } state = State::Off;
    // The connection's keywords, as libpq takes them.
    std::vector<std::pair<std::string, std::string>> keywords;
    // Why the file is broken, without a value of it.
    std::string problem;
};

// Missing: Off. Unreadable, an unknown or repeated keyword, a line that is not
// "keyword = value", no host, dbname or user, or a password in a file every user can
// read: Broken.
Settings readSettings(const std::string &path);

} // namespace lab
