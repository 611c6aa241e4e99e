/*
 * Decodes UTF-8 one character at a time and uses that to strip control characters from a name. A
 * malformed sequence comes back as one invalid byte, so a caller can step over it by its length
 * and go on. Such bytes are kept in the name.
 */
#include "records/text.h"

#include "records/store.h"

namespace records::text {

Character characterAt(std::string_view text, std::size_t at) {
    const unsigned char first = static_cast<unsigned char>(text[at]);
    // 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong ones, and
    // 0xf5 upwards would pass U+10FFFF.
    const std::size_t length = first < 0x80    ? 1
                               : first >= 0xf5 ? 0
                               : first >= 0xf0 ? 4
                               : first >= 0xe0 ? 3
                               : first >= 0xc2 ? 2
                                               : 0;
    if (length == 0 || at + length > text.size())
        return {};
    char32_t code = length == 1   ? first
                    : length == 2 ? first & 0x1f
                    : length == 3 ? first & 0x0f
                                  : first & 0x07;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xc0) != 0x80)
            return {};
        code = (code << 6) | (next & 0x3f);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
        (length == 4 && (code < 0x10000 || code > 0x10ffff)))
        return {};
    return {code, length, true};
}

} // namespace records::text

namespace records {

std::string withoutControls(std::string_view name) {
    std::string kept(name);
    // Taking a control out can join stray bytes around it into one: again until none is left.
    for (std::size_t before = std::string::npos; kept.size() != before;) {
        // The bytes c2 01 9b lose 01 in the first pass, which leaves c2 9b, the control U+009B;
        // the second pass removes it.
        before = kept.size();
        std::string next;
        next.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size();) {
            const text::Character c = text::characterAt(kept, i);
            // Validity is tested first: an invalid byte carries code 0, which isControl() would
            // accept.
            if (!c.valid || !text::isControl(c.code))
                next += kept.substr(i, c.length);
            i += c.length;
        }
        kept.swap(next);
    }
    return kept;
}

} // namespace records
