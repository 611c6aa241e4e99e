/*
 * Turns messages into lines of text and back, driven by one table that gives a verb its word and
 * the kinds of its fields. encode() and decode() walk the same field string, so a change in the
 * table changes writer and reader together. Numbers and texts are kept in two separate lists, each
 * in field order. LineReader cuts a byte stream into lines without their line end, the shape
 * decode() takes.
 */
#include "service/protocol.h"

#include <array>
#include <charconv>

namespace remote {

namespace {

// The fields of each verb: n a number, t a text, in order.
struct Form {
    Verb verb;
    std::string_view word;
    std::string_view fields;
};

// The rows stand in the order of the enum, because formOf() uses the verb's value as the index. A
// new verb needs its row at the same position.
constexpr std::array forms = {
    Form{Verb::Play, "play", ""},        Form{Verb::Name, "name", "t"},
    Form{Verb::Click, "click", "n"},     Form{Verb::Exit, "exit", ""},
    Form{Verb::Help, "help", ""},        Form{Verb::Answer, "answer", "nn"},
    Form{Verb::Card, "card", "nnnn"},    Form{Verb::Label, "label", "nt"},
    Form{Verb::Caption, "caption", "t"}, Form{Verb::Background, "background", ""},
    Form{Verb::Turned, "turned", "nnn"}, Form{Verb::Dialog, "dialog", "nnnnnntt"},
    Form{Verb::Ready, "ready", ""},      Form{Verb::End, "end", "n"},
    Form{Verb::Busy, "busy", ""},        Form{Verb::Refused, "refused", "t"},
};

const Form &formOf(Verb verb) {
    return forms[std::size_t(verb)];
}

static_assert([] {
    for (std::size_t i = 0; i < forms.size(); ++i) {
        if (std::size_t(forms[i].verb) != i)
            return false;
    }
    return true;
}());

bool mustEscape(unsigned char c) {
    return c <= 0x20 || c == '%' || c == 0x7f;
}

void appendText(std::string &line, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    for (const unsigned char c : text) {
        if (mustEscape(c)) {
            // A space, 0x20, becomes "%20": the high four bits pick the first digit, the low four
            // the second.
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
        // Both digits must lie inside the field: "%4" ends too early and fails, while "%41" gives
        // "A".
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

std::optional<int> numberOf(std::string_view field) {
    // Plain decimal only: no "+", no leading zero, no blank.
    const std::string_view digits = field.starts_with('-') ? field.substr(1) : field;
    // The sign is set aside for this check only: "-05" fails by its leading zero, "-" by having no
    // digits.
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0'))
        return std::nullopt;
    long long number = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), number);
    // An overflow comes back as an error, and "12a" stops before the end of the field. The range
    // makes the cast to int below lossless.
    if (error != std::errc() || end != field.data() + field.size() || number < minNumber ||
        number > maxNumber)
        return std::nullopt;
    return int(number);
}

} // namespace

std::string_view wordOf(Verb verb) {
    return formOf(verb).word;
}

std::string encode(const Message &message) {
    std::string line(formOf(message.verb).word);
    std::size_t number = 0, text = 0;
    for (const char field : formOf(message.verb).fields) {
        // The space comes before every field, so an empty text still shows as a space with nothing
        // after it. at() throws if message has fewer numbers or texts than its verb needs.
        line += ' ';
        if (field == 'n')
            line += std::to_string(message.numbers.at(number++));
        else
            appendText(line, message.texts.at(text++));
    }
    return line + '\n';
}

std::optional<Message> decode(std::string_view line) {
    // The "\n" is already cut off here; counted again, the line has at most maxLine bytes.
    if (line.size() >= maxLine)
        return std::nullopt;
    const std::string_view word = line.substr(0, line.find(' '));
    const Form *form = nullptr;
    for (const Form &f : forms) {
        if (f.word == word)
            form = &f;
    }
    if (!form)
        return std::nullopt;
    Message message{form->verb, {}, {}};
    std::string_view rest = line.substr(word.size());
    for (const char kind : form->fields) {
        if (!rest.starts_with(' '))
            return std::nullopt;
        rest.remove_prefix(1);
        // The field may be empty: numberOf() refuses that, textOf() reads it as an empty text.
        const std::string_view field = rest.substr(0, rest.find(' '));
        rest.remove_prefix(field.size());
        if (kind == 'n') {
            const std::optional<int> number = numberOf(field);
            if (!number)
                return std::nullopt;
            message.numbers.push_back(*number);
        } else {
            std::optional<std::string> text = textOf(field);
            if (!text)
                return std::nullopt;
            message.texts.push_back(std::move(*text));
        }
    }
    // What is left means too many fields, be it a single space after the last one.
    if (!rest.empty())
        return std::nullopt;
    return message;
}

std::optional<std::string> LineReader::next() {
    const auto end = buffer.find('\n');
    if (end == std::string::npos)
        return std::nullopt;
    std::string line = buffer.substr(0, end);
    buffer.erase(0, end + 1);
    return line;
}

bool LineReader::overlong() const {
    // A buffer that still holds a whole line is not overlong, whatever its size, so take the lines
    // out with next() first.
    return buffer.size() > maxLine && buffer.find('\n') == std::string::npos;
}

} // namespace remote
