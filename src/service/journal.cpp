#include "service/journal.h"

#include "records/text.h"

#include <cstdio>

namespace service {

namespace {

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
        if (!c.valid || records::text::hiddenKind(c.code) != records::text::Hidden::No ||
            inRunOfSpaces)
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

std::string after(std::string_view preposition, std::string_view who) {
    if (!who.starts_with("l'"))
        return std::string(preposition) + " " + std::string(who);
    // The articulated forms: "dall'", "dell'", "all'", "nell'", "sull'".
    static constexpr std::string_view articulated[][2] = {
        {"da", "dall'"}, {"di", "dell'"}, {"a", "all'"}, {"in", "nell'"}, {"su", "sull'"}};
    for (const auto &[plain, elided] : articulated) {
        if (preposition == plain)
            return std::string(elided) + std::string(who.substr(2));
    }
    return std::string(preposition) + " " + std::string(who);
}

} // namespace service
