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

namespace {

struct Range {
    char32_t first, last;
    Hidden kind;
};

constexpr Range hidden[] = {
    {0x0000, 0x001f, Hidden::Control},    // C0 controls: line feed, carriage return, escape...
    {0x007f, 0x009f, Hidden::Control},    // DEL, C1 controls: next line, CSI...
    {0x00a0, 0x00a0, Hidden::Space},      // no-break space
    {0x061c, 0x061c, Hidden::Formatting}, // Arabic letter mark
    {0x1680, 0x1680, Hidden::Space},      // Ogham space mark
    {0x2000, 0x200a, Hidden::Space},      // spaces of every width
    {0x200b, 0x200d, Hidden::Formatting}, // zero-width space and joiners
    {0x200e, 0x200f, Hidden::Formatting}, // left-to-right and right-to-left marks
    {0x2028, 0x2029, Hidden::Formatting}, // line and paragraph separators
    {0x202a, 0x202e, Hidden::Formatting}, // bidirectional embeddings and overrides
    {0x202f, 0x202f, Hidden::Space},      // narrow no-break space
    {0x205f, 0x205f, Hidden::Space},      // medium mathematical space
    {0x2060, 0x2064, Hidden::Formatting}, // word joiner, invisible operators
    {0x2066, 0x2069, Hidden::Formatting}, // bidirectional isolates
    {0x206a, 0x206f, Hidden::Formatting}, // deprecated formatting characters
    {0x3000, 0x3000, Hidden::Space},      // ideographic space
    {0xfeff, 0xfeff, Hidden::Formatting}, // zero-width no-break space
};

} // namespace

Hidden hiddenKind(char32_t code) {
    for (const Range &range : hidden) {
        if (code >= range.first && code <= range.last)
            return range.kind;
    }
    return Hidden::No;
}

} // namespace records::text

namespace records {

std::string withoutControls(std::string_view name) {
    std::string kept(name);
    // Taking a control out can join stray bytes around it into one: again until none is left.
    for (std::size_t before = std::string::npos; kept.size() != before;) {
        before = kept.size();
        std::string next;
        next.reserve(kept.size());
        for (std::size_t i = 0; i < kept.size();) {
            const text::Character c = text::characterAt(kept, i);
            const text::Hidden kind = c.valid ? text::hiddenKind(c.code) : text::Hidden::No;
            if (kind != text::Hidden::Control && kind != text::Hidden::Formatting)
                next += kept.substr(i, c.length);
            i += c.length;
        }
        kept.swap(next);
    }
    return kept;
}

} // namespace records
