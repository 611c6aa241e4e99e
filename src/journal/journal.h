#pragma once

// A line for the journal, which systemd takes from a program's standard error: a "<N>"
// before the line gives its priority (sd-daemon(3)). Standard library only: the service,
// its door and memoria-lab-sync write their lines through it alike.

#include <ostream>
#include <string>
#include <string_view>

namespace journal {

// The priorities the programs use, as syslog numbers them.
enum class Priority {
    Error = 3,   // the program could not do its work: a file, a socket, the system
    Warning = 4, // something refused or missing that an administrator may want to know of
    Notice = 5,  // a normal event of note: a record saved, a game turned away, a stop
    Info = 6,    // a game's start and end, the door listening
};

// Writes line, which holds no "\n", with its priority, in one write: the processes that
// share the stream never interleave their lines.
inline void write(std::ostream &to, Priority priority, std::string_view line) {
    std::string whole = "<" + std::to_string(int(priority)) + ">";
    whole.append(line);
    whole += '\n';
    to << whole << std::flush;
}

} // namespace journal
