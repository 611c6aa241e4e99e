#pragma once

// The record helper's side of the talk between the game and memoria-record, the small
// program that does what needs the record directory's group: create the missing files, and
// take the lock, compare and save. The game runs it with one argument, "create" or "save";
// for "save" it writes on its standard input the score's decimal digits on one line and the
// name on the next. The helper answers with its exit status, and on a failure with the
// file and the reason on two lines of its standard output.

#include <cstddef>
#include <iosfwd>
#include <string_view>

namespace records {

enum HelperStatus : int {
    helperDone = 0,      // created, or saved
    helperNotBeaten = 1, // the record stands: nothing written
    helperFailure = 2,   // "file\nreason" on standard output
    helperUsage = 64,    // an unknown command, or input out of bounds
};

// The whole input of a save, both line feeds included; a score has at most 5 digits, and
// no NUL is taken.
inline constexpr std::size_t maxHelperInput = 4096;
inline constexpr std::size_t maxScoreDigits = 5;

// The helper's work on the record files of directory, as the program does it with its
// compiled-in directory.
int runHelper(std::string_view command, std::string_view directory, std::istream &in,
              std::ostream &out);

} // namespace records
