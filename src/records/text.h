#pragma once

// Reading UTF-8 one character at a time, as the record files and the journal need it.

#include <cstddef>
#include <string_view>

namespace records::text {

struct Character {
    char32_t code = 0;      // meaningful only if valid
    std::size_t length = 1; // bytes taken: 1 for a byte that starts no valid sequence
    bool valid = false;
};

// The character that starts at text[at] (at < text.size()): a well-formed sequence, or one
// byte that is not (overlong, a surrogate, beyond U+10FFFF, cut short, a stray byte).
Character characterAt(std::string_view text, std::size_t at);

// What can fake a line of the journal or a terminal's screen, or hide or reorder the text
// around it: one table for what a saved name loses and what the journal escapes.
enum class Hidden {
    No,
    Control,    // C0, C1, DEL: lost by a saved name, escaped in the journal
    Formatting, // bidirectional, zero-width, line and paragraph separators: likewise
    Space,      // spaces other than U+0020: kept in a name, escaped in the journal
};
Hidden hiddenKind(char32_t code);

} // namespace records::text
