#include "service/journal.h"

#include "records/text.h"

#include <cstdio>

namespace remote {

namespace {

struct Range {
    char32_t first, last;
};

// What could fake a line of the journal or a terminal's screen, or hide or reorder the
// text around it: shown as its bytes in hexadecimal.
constexpr Range escaped[] = {
    {0x0000, 0x001f}, // C0 controls: line feed, carriage return, escape...
    {0x007f, 0x007f}, // DEL
    {0x0080, 0x009f}, // C1 controls: next line, CSI...
    {0x00a0, 0x00a0}, // no-break space
    {0x061c, 0x061c}, // Arabic letter mark
    {0x1680, 0x1680}, // Ogham space mark
    {0x2000, 0x200a}, // spaces of every width
    {0x200b, 0x200d}, // zero-width space and joiners
    {0x200e, 0x200f}, // left-to-right and right-to-left marks
    {0x2028, 0x2029}, // line and paragraph separators
    {0x202a, 0x202e}, // bidirectional embeddings and overrides
    {0x202f, 0x202f}, // narrow no-break space
    {0x205f, 0x205f}, // medium mathematical space
    {0x2060, 0x2064}, // word joiner, invisible operators
    {0x2066, 0x2069}, // bidirectional isolates
    {0x206a, 0x206f}, // deprecated formatting characters
    {0x3000, 0x3000}, // ideographic space
    {0xfeff, 0xfeff}, // zero-width no-break space
};

bool isEscaped(char32_t code) {
    for (const Range &range : escaped) {
        if (code >= range.first && code <= range.last)
            return true;
    }
    return false;
}

// The text with every escaped character, every byte that is not UTF-8 and every space of a
// run of two or more escaped, so that a wrapped line cannot pass for a second entry.
std::string escapedText(std::string_view text) {
    std::string shown;
    auto hex = [&](std::string_view bytes) {
        for (const unsigned char byte : bytes) {
            char digits[5];
            std::snprintf(digits, sizeof digits, "\\x%02x", byte);
            shown += digits;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const records::text::Character c = records::text::characterAt(text, i);
        const std::string_view bytes = text.substr(i, c.length);
        const bool inRunOfSpaces = c.code == ' ' && ((i > 0 && text[i - 1] == ' ') ||
                                                     (i + 1 < text.size() && text[i + 1] == ' '));
        if (!c.valid || isEscaped(c.code) || inRunOfSpaces)
            hex(bytes);
        else if (c.code == '"' || c.code == '\\')
            shown += {'\\', char(c.code)};
        else
            shown += bytes;
        i += c.length;
    }
    return shown;
}

} // namespace

std::string loggedName(std::string_view name) {
    return "\"" + escapedText(name) + "\"";
}

} // namespace remote
