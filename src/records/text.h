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

// C0 and C1 control characters and DEL.
constexpr bool isControl(char32_t code) {
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

} // namespace records::text
