#pragma once

// Running the record helper program from the game. Private to the records module.

#include <string>
#include <string_view>

namespace records {

// Runs program with the one argument command, in an empty environment, input on its
// standard input. True if it did what was asked, false if it answered "not beaten" (only
// where notBeatenAllowed); throws Failure with the file and reason it reports, or naming
// the program for anything else it does.
bool askHelper(const std::string &program, std::string_view command, std::string_view input,
               bool notBeatenAllowed);

} // namespace records
