#pragma once

#include <optional>

// What the command line asks for, answered before any QApplication exists, so that --help
// and --version work without a display and a missing display is one line, not Qt's abort.
// Returns the status to exit with (0 after the help or the version, 1 without a display,
// 2 for options it does not know), or nothing when the game should start. Qt's own options
// (-platform, -display, -style...) are let through for QApplication.
std::optional<int> handleCommandLine(int argc, char *argv[]);
