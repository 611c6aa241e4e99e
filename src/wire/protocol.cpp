/*
 * Turns packets into lines and lines back into packets, both driven by the field table, so a
 * changed entry alters writer and parser together. Decoding takes a line apart field by field and
 * tests what spans several fields last. A number out of range does not stop the parse: it is noted
 * and the rest still checked, so that it is reported just when nothing else is wrong. LineReader
 * comes before all this and cuts the byte stream into lines.
 */
#include "wire/protocol.h"

#include <charconv>

namespace wire {

// packet() and as() go through the fields by position, so a struct needs as many members as its
// entry has fields, with strings exactly where those are not numbers. Two numbers swapped in a
// struct still pass, so their order has to be kept by hand.
static_assert(matchesItsForm<Play>() && matchesItsForm<Name>() && matchesItsForm<Click>() &&
              matchesItsForm<Exit>() && matchesItsForm<Help>() && matchesItsForm<Answer>() &&
              matchesItsForm<CardShown>() && matchesItsForm<LabelShown>() &&
              matchesItsForm<Caption>() && matchesItsForm<Background>() &&
              matchesItsForm<Turned>() && matchesItsForm<ClockShown>() &&
              matchesItsForm<Dialog>() && matchesItsForm<Ready>() && matchesItsForm<End>() &&
              matchesItsForm<Busy>() && matchesItsForm<Refused>() && matchesItsForm<Refusal>());

namespace {

// Shared by appendText() and textOf(), so what one escapes the other refuses raw. Bytes from 0x80
// up pass, which leaves UTF-8 sequences whole.
bool mustEscape(unsigned char c) {
    return c <= 0x20 || c == '%' || c == 0x7f;
}

void appendText(std::string &line, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : text) {
        if (mustEscape(c)) {
            line += '%';
            line += hex[c >> 4];
            line += hex[c & 0xf];
        } else {
            line += char(c);
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::string> textOf(std::string_view field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        if (c != '%') {
            if (mustEscape(c))
                return std::nullopt;
            text += char(c);
            continue;
        }
        // Both digits must lie inside the field: in "%4" i + 2 equals the size, 2, and fails,
        // while "%41" has size 3 and gives "A".
        if (i + 2 >= field.size())
            return std::nullopt;
        const int high = hexDigit(field[i + 1]);
        const int low = hexDigit(field[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        text += char(high << 4 | low);
        i += 2;
    }
    return text;
}

// A reason is shown as it is: any byte but the controls and DEL.
std::optional<std::string> reasonOf(std::string_view field) {
    for (const char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f)
            return std::nullopt;
    }
    return std::string(field);
}

// An empty result has two meanings, told apart by outside: unchanged, the field is no number;
// newly set, it is the first number out of its range.
std::optional<int> numberOf(std::string_view field, const Field &declared,
                            std::optional<OutOfRange> &outside) {
    // Plain decimal only: no "+", no leading zero, no blank.
    const std::string_view digits = field.starts_with('-') ? field.substr(1) : field;
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    long long number = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    // The test of end refuses trailing bytes, as in "12x". The wire-wide bounds make the later
    // casts to int exact, and a number beyond them, such as -2, counts as badly written, not as
    // out of range.
    if (error != std::errc() || end != field.data() + field.size() || number < minNumber ||
        number > maxNumber)
        return std::nullopt;
    if (number < declared.least || number > declared.most) {
        if (!outside) {
            outside = OutOfRange{declared.name, int(number)};
            return std::nullopt;
        }
        return 0; // the first one out of range is the one named
    }
    return int(number);
}

// The UTF-16 units of a text in UTF-8, as the window counts a box's text; a byte that is
// not UTF-8 counts as one unit, as its replacement character does.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 10xxxxxx continue a character already counted; a lead byte 11110xxx opens one that
        // needs a surrogate pair. So C3 A9 gives 1 and F0 9F 98 80 gives 2.
        if ((byte & 0xc0) != 0x80)
            units += (byte & 0xf8) == 0xf0 ? 2 : 1;
    }
    return units;
}

// What a field's range alone cannot say.
bool consistent(const Packet &packet) {
    if (packet.verb == Verb::Dialog) {
        const Dialog dialog = as<Dialog>(packet);
        // Neither number is negative once in range, so the casts cannot wrap. In "Hi Ann", 6 units
        // long, a name at 3 may have length 3 but not 4.
        return std::size_t(dialog.nameAt) + std::size_t(dialog.nameLength) <=
               utf16Length(dialog.text);
    }
    return true;
}

// The packet of a line; outside holds the first number out of its field's range if that
// is the line's only fault.
std::optional<Packet> decodeFields(std::string_view line, std::optional<OutOfRange> &outside) {
    const auto fail = [&outside]() -> std::optional<Packet> {
        // A fault of form outranks a range fault noted earlier, so the caller is told of no
        // number.
        outside.reset();
        return std::nullopt;
    };
    // The line comes without its "\n", so the longest one accepted is maxLine - 1 bytes.
    if (line.size() >= maxLine)
        return fail();
    const std::string_view word = line.substr(0, line.find_first_of(" \n"));
    const Entry *entry = nullptr;
    for (const Entry &e : table) {
        if (e.word == word)
            entry = &e;
    }
    if (!entry)
        return fail();
    Packet packet{entry->verb, {}, {}};
    std::string_view rest = line.substr(word.size());
    for (const Field &field : entry->fields) {
        const char separator = field.kind == Field::Kind::Reason ? '\n' : ' ';
        if (!rest.starts_with(separator))
            return fail();
        rest.remove_prefix(1);
        const std::string_view value =
            field.kind == Field::Kind::Reason ? rest : rest.substr(0, rest.find(' '));
        rest.remove_prefix(value.size());
        if (field.kind == Field::Kind::Number) {
            const bool before = outside.has_value();
            const std::optional<int> number = numberOf(value, field, outside);
            if (!number && outside.has_value() == before)
                return fail(); // no number at all

            // For a number out of range this 0 only fills the slot: outside is set, so the packet
            // is not returned.
            packet.numbers.push_back(number.value_or(0));
            continue;
        }
        std::optional<std::string> text =
            field.kind == Field::Kind::Text ? textOf(value) : reasonOf(value);
        if (!text || text->size() > std::size_t(field.most))
            return fail();
        packet.texts.push_back(std::move(*text));
    }
    if (!rest.empty())
        return fail();
    // "click 24" ends here with card and 24 in outside; "click 24 x" failed just above on the
    // leftover " x", which cleared it. consistent() must come after, as it needs numbers in range.
    if (outside)
        return std::nullopt;
    if (!consistent(packet))
        return fail();
    return packet;
}

} // namespace

// Numbers and texts are counted apart because Packet keeps them in two vectors: label 2 with "a b"
// gives "label 2 a%20b\n". Ranges and length are not checked here, and a missing value makes at()
// throw.
std::string encode(const Packet &packet) {
    const Entry &entry = entryOf(packet.verb);
    std::string line(entry.word);
    std::size_t number = 0, text = 0;
    for (const Field &field : entry.fields) {
        switch (field.kind) {
        case Field::Kind::Number:
            line += ' ';
            line += std::to_string(packet.numbers.at(number++));
            break;
        case Field::Kind::Text:
            line += ' ';
            appendText(line, packet.texts.at(text++));
            break;
        case Field::Kind::Reason:
            line += '\n';
            line += packet.texts.at(text++);
            break;
        }
    }
    return line + '\n';
}

std::optional<Packet> decode(std::string_view line, OutOfRange *outOfRange) {
    std::optional<OutOfRange> outside;
    const std::optional<Packet> packet = decodeFields(line, outside);
    if (!packet && outside && outOfRange)
        *outOfRange = *outside;
    return packet;
}

// An unfinished line stays buffered until more bytes are fed. An empty line comes back as an empty
// string, not as none.
std::optional<std::string> LineReader::next() {
    const auto end = buffer.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 1);
    return line;
}

// Channel::drain() asks this once next() has nothing left, and closes the connection if it holds.
// A long line that did get its end goes through next() and is refused by decode().
bool LineReader::overlong() const {
    return buffer.size() > maxLine && buffer.find('\n') == std::string::npos;
}

} // namespace wire
