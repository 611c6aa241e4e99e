#pragma once

// What the window and the record service say to each other while a game is played, written
// down once: every message, its fields with their names and ranges, and the values the
// fields carry. Standard library only: the fuzz target calls the decoder on its own.
//
// A message is one line: a word, then its fields, each after one space, then "\n". A
// number is decimal, "-" allowed; a text is UTF-8 with every byte from 0x00 to 0x20, "%"
// and 0x7f written as %XX (an empty text is an empty field). The table in protocol.cpp
// holds each verb's fields; decode() checks every field against it, so a message that
// decodes is one the other end may act on as it is.
//
// The window's first line is "play"; then it sends only what the player does: its name,
// clicks, the exit button, Help and the answers to the boxes. The service says what the
// window draws, and never a card's value. Any other first line is refused with "64" and,
// on the next line, the reason, and the connection closes. "save", the request with which a
// client once named its own score, is one of them: only a game played in the service saves
// a record.

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace wire {

enum class Verb {
    Play,
    Name,
    Click,
    Exit,
    Help,
    Answer,
    Card,
    Label,
    Caption,
    Background,
    Turned,
    Clock,
    Dialog,
    Ready,
    End,
    Busy,
    Refused,
    Refusal,
};

// The values fields carry, as numbers on the wire. The core's enums are tied to them where
// both are seen (client and service), so that reordering one cannot change the wire.
enum class PictureKind { Bitmap = 0, Icon = 1 };
enum class BoxButtons { Ok = 0, YesNo = 1 };
enum class BoxIcon { None = 0, Question = 1, Critical = 2 };
enum class BoxAnswer { Ok = 0, Yes = 1, No = 2 };
enum class Turn { NotTurned = 0, FirstCard = 1, PairFound = 2, NotAPair = 3, BoardCompleted = 4 };
enum class Label { lblconto = 0, lblconto1 = 1, lblnome = 2, lblnome1 = 3, lblpunti = 4 };

inline constexpr int cardCount = 24;
inline constexpr int labelCount = 5;
inline constexpr int backCount = 22; // pictures are numbered up to this; faces up to 12
inline constexpr int faceCount = 12;

// A line is never longer, "\n" included: a whole dialog with the longest name fits.
inline constexpr std::size_t maxLine = 16 * 1024;
// Every number lies between these; each field has its own range within them.
inline constexpr int minNumber = -1;
inline constexpr int maxNumber = 999'999'999;

inline constexpr std::string_view oldSaveWord = "save";
// The service waits this long for the first line, before it does anything else: a client
// that stalls, or is stopped, only stalls its own connection.
inline constexpr std::chrono::milliseconds firstLineWait{5'000};
// The window waits this long for the service's first message after the name: its
// start-up, and the record files' lock, which a save holds for 10 s at most.
inline constexpr std::chrono::milliseconds answerWait{15'000};

// One field of a verb, as the table declares it.
struct Field {
    enum class Kind {
        Number, // decimal, least to most
        Text,   // escaped, at most `most` bytes once unescaped
        Reason, // the rest of the message on a line of its own, as it is: no control
    };
    std::string_view name;
    Kind kind;
    int least = 0;
    int most = 0;
};

// A verb, its word and its fields.
struct Entry {
    Verb verb;
    std::string_view word;
    std::span<const Field> fields;
    std::string_view meaning; // for whoever reads the table
};

namespace fields {
using K = Field::Kind;
inline constexpr Field card{"card", K::Number, 0, cardCount - 1};
inline constexpr Field text{"text", K::Text, 0, int(maxLine)};
inline constexpr Field box{"box", K::Number, 1, maxNumber};
inline constexpr Field name[] = {{"name", K::Text, 0, int(maxLine)}};
inline constexpr Field click[] = {card};
inline constexpr Field answer[] = {box, {"answer", K::Number, 0, int(BoxAnswer::No)}};
inline constexpr Field cardShown[] = {card,
                                      {"kind", K::Number, 0, int(PictureKind::Icon)},
                                      {"picture", K::Number, 0, backCount},
                                      {"enabled", K::Number, 0, 1}};
inline constexpr Field label[] = {{"label", K::Number, 0, labelCount - 1}, text};
inline constexpr Field caption[] = {text};
inline constexpr Field turned[] = {{"turn", K::Number, 0, int(Turn::BoardCompleted)},
                                   {"face", K::Number, 0, faceCount},
                                   {"first", K::Number, -1, cardCount - 1},
                                   {"found", K::Number, 0, (1 << cardCount) - 1},
                                   {"score", K::Number, 0, maxNumber}};
inline constexpr Field clock[] = {
    {"hours", K::Number, 0, 99}, {"minutes", K::Number, 0, 59}, {"seconds", K::Number, 0, 59}};
inline constexpr Field dialog[] = {box,
                                   {"buttons", K::Number, 0, int(BoxButtons::YesNo)},
                                   {"icon", K::Number, 0, int(BoxIcon::Critical)},
                                   {"defaultNo", K::Number, 0, 1},
                                   {"nameAt", K::Number, 0, int(maxLine)},
                                   {"nameLength", K::Number, 0, int(maxLine)},
                                   {"title", K::Text, 0, int(maxLine)},
                                   text};
inline constexpr Field end[] = {{"status", K::Number, 0, 255}};
inline constexpr Field refused[] = {{"reason", K::Text, 0, int(maxLine)}};
inline constexpr Field refusal[] = {{"reason", K::Reason, 0, int(maxLine)}};
} // namespace fields

// The table: every verb's entry, in the order of Verb.
inline constexpr std::array<Entry, 18> table = {{
    {Verb::Play, "play", {}, "the window's first line: a game, please"},
    {Verb::Name, "name", fields::name, "the name typed at the prompt, once"},
    {Verb::Click, "click", fields::click, "a click, Space or the accessible press on a card"},
    {Verb::Exit, "exit", {}, "the exit button, or the window's close"},
    {Verb::Help, "help", {}, "the Help menu"},
    {Verb::Answer, "answer", fields::answer, "the answer to the box of that id"},
    {Verb::Card, "card", fields::cardShown, "a card's picture, and whether it may be turned"},
    {Verb::Label, "label", fields::label, "a label's caption"},
    {Verb::Caption, "caption", fields::caption, "the window's caption"},
    {Verb::Background, "background", {}, "the background picture shows"},
    {Verb::Turned, "turned", fields::turned, "the answer to each click, whole"},
    {Verb::Clock, "clock", fields::clock, "the time left, at every change"},
    {Verb::Dialog, "dialog", fields::dialog, "a message box to show"},
    {Verb::Ready, "ready", {}, "start-up is over: the board may be shown"},
    {Verb::End, "end", fields::end, "the game is over: the window ends with this status"},
    {Verb::Busy, "busy", {}, "this account plays another game in the service already"},
    {Verb::Refused, "refused", fields::refused,
     "an act that was not the player's: nothing happened"},
    {Verb::Refusal, "64", fields::refusal, "the answer to a first line that asks for no game"},
}};

constexpr const Entry &entryOf(Verb verb) {
    return table[std::size_t(verb)];
}
constexpr std::string_view wordOf(Verb verb) {
    return entryOf(verb).word;
}

static_assert([] {
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (std::size_t(table[i].verb) != i)
            return false;
    }
    return true;
}());

// Any message, decoded: its numbers and texts in the order of its verb's fields.
struct Packet {
    Verb verb = Verb::Play;
    std::vector<int> numbers;
    std::vector<std::string> texts;

    friend bool operator==(const Packet &, const Packet &) = default;
};

// The line for packet, "\n" included. The numbers and texts must be those of its verb.
std::string encode(const Packet &packet);

// The packet of one line (without its "\n"; the refusal's two lines joined by one "\n"),
// or none if the line is not one: an unknown word, a wrong count of fields, a number badly
// written or out of its field's range, a text with a raw byte that must be escaped or a bad
// escape, a dialog's name that is not within its text. A line whose only fault is a number
// out of its field's range names them in outOfRange, so that the peer can be told which.
struct OutOfRange {
    std::string_view field;
    int value = 0;
};
std::optional<Packet> decode(std::string_view line, OutOfRange *outOfRange = nullptr);

// The messages, one type each, their fields named and typed. A field's range is the
// table's; a message taken from a decoded packet holds it.
//   From the window:
struct Play {
    static constexpr Verb verb = Verb::Play;
    static auto fields(auto &) { return std::tie(); }
};
struct Name { // the name typed at the prompt, once
    static constexpr Verb verb = Verb::Name;
    std::string name;
    static auto fields(auto &m) { return std::tie(m.name); }
};
struct Click { // a click, Space or the accessible press on a card
    static constexpr Verb verb = Verb::Click;
    int card = 0;
    static auto fields(auto &m) { return std::tie(m.card); }
};
struct Exit { // the exit button, or the window's close
    static constexpr Verb verb = Verb::Exit;
    static auto fields(auto &) { return std::tie(); }
};
struct Help {
    static constexpr Verb verb = Verb::Help;
    static auto fields(auto &) { return std::tie(); }
};
struct Answer { // to the box of that id
    static constexpr Verb verb = Verb::Answer;
    int box = 0;
    BoxAnswer answer = BoxAnswer::Ok;
    static auto fields(auto &m) { return std::tie(m.box, m.answer); }
};
//   From the service:
struct CardShown { // a card's picture, and whether it may be turned
    static constexpr Verb verb = Verb::Card;
    int card = 0;
    PictureKind kind = PictureKind::Icon;
    int picture = 0;
    bool enabled = false;
    static auto fields(auto &m) { return std::tie(m.card, m.kind, m.picture, m.enabled); }
};
struct LabelShown {
    static constexpr Verb verb = Verb::Label;
    Label label = Label::lblconto;
    std::string text;
    static auto fields(auto &m) { return std::tie(m.label, m.text); }
};
struct Caption { // the window's
    static constexpr Verb verb = Verb::Caption;
    std::string text;
    static auto fields(auto &m) { return std::tie(m.text); }
};
struct Background { // the background picture shows
    static constexpr Verb verb = Verb::Background;
    static auto fields(auto &) { return std::tie(); }
};
struct Turned { // the answer to each click
    static constexpr Verb verb = Verb::Turned;
    Turn turn = Turn::NotTurned;
    int face = 0;   // the face it showed, 0 if none
    int first = -1; // the first card of the pair in play, -1 if none
    int found = 0;  // the cards found, card i as bit i
    int score = 0;  // the boards completed
    static auto fields(auto &m) { return std::tie(m.turn, m.face, m.first, m.found, m.score); }
};
struct ClockShown { // the time left, at every change
    static constexpr Verb verb = Verb::Clock;
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    static auto fields(auto &m) { return std::tie(m.hours, m.minutes, m.seconds); }
};
struct Dialog { // a message box to show; the window answers it by its id
    static constexpr Verb verb = Verb::Dialog;
    int box = 0;
    BoxButtons buttons = BoxButtons::Ok;
    BoxIcon icon = BoxIcon::None;
    bool defaultNo = false;
    int nameAt = 0; // where text quotes the player's name, in UTF-16 units, within text
    int nameLength = 0;
    std::string title;
    std::string text;
    static auto fields(auto &m) {
        return std::tie(m.box, m.buttons, m.icon, m.defaultNo, m.nameAt, m.nameLength, m.title,
                        m.text);
    }
};
struct Ready { // start-up is over: the board may be shown
    static constexpr Verb verb = Verb::Ready;
    static auto fields(auto &) { return std::tie(); }
};
struct End { // the game is over: the window ends with this status
    static constexpr Verb verb = Verb::End;
    int status = 0;
    static auto fields(auto &m) { return std::tie(m.status); }
};
struct Busy { // this account plays another game in the service already
    static constexpr Verb verb = Verb::Busy;
    static auto fields(auto &) { return std::tie(); }
};
struct Refused { // an act that was not the player's to make: nothing happened
    static constexpr Verb verb = Verb::Refused;
    std::string reason;
    static auto fields(auto &m) { return std::tie(m.reason); }
};
struct Refusal { // the answer to a first line that asks for no game
    static constexpr Verb verb = Verb::Refusal;
    std::string reason;
    static auto fields(auto &m) { return std::tie(m.reason); }
};

template <typename T>
concept Message = requires(const T message) {
    { T::verb } -> std::convertible_to<Verb>;
    T::fields(message);
};

// A message's fields are its verb's, in their order: a number for each number, a text for
// each text.
template <Message T> consteval bool matchesItsForm() {
    const std::span<const Field> declared = entryOf(T::verb).fields;
    using Fields = decltype(T::fields(std::declval<T &>()));
    if (std::tuple_size_v<Fields> != declared.size())
        return false;
    return [&]<std::size_t... i>(std::index_sequence<i...>) {
        return (
            (std::is_same_v<std::remove_cvref_t<std::tuple_element_t<i, Fields>>, std::string> ==
             (declared[i].kind != Field::Kind::Number)) &&
            ...);
    }
    (std::make_index_sequence<std::tuple_size_v<Fields>>());
}

template <Message T> Packet packet(const T &message) {
    static_assert(matchesItsForm<T>());
    Packet out{T::verb, {}, {}};
    std::apply(
        [&out](const auto &...field) {
            [[maybe_unused]] const auto put = [&out]<typename F>(const F &value) {
                if constexpr (std::is_same_v<F, std::string>)
                    out.texts.push_back(value);
                else
                    out.numbers.push_back(int(value));
            };
            (put(field), ...);
        },
        T::fields(message));
    return out;
}

template <Message T> std::string encode(const T &message) {
    return encode(packet(message));
}

// The message a decoded packet of its verb holds.
template <Message T> T as(const Packet &packet) {
    T message;
    std::size_t number = 0, text = 0;
    std::apply(
        [&](auto &...field) {
            [[maybe_unused]] const auto take = [&]<typename F>(F &slot) {
                if constexpr (std::is_same_v<F, std::string>)
                    slot = packet.texts.at(text++);
                else if constexpr (std::is_same_v<F, bool>)
                    slot = packet.numbers.at(number++) != 0;
                else
                    slot = F(packet.numbers.at(number++));
            };
            (take(field), ...);
        },
        T::fields(message));
    return message;
}

// The message of one line, if the line is that message.
template <Message T> std::optional<T> decodeAs(std::string_view line) {
    const std::optional<Packet> decoded = decode(line);
    if (!decoded || decoded->verb != T::verb)
        return std::nullopt;
    return as<T>(*decoded);
}

// Gathers the bytes of a stream into lines.
class LineReader {
public:
    void feed(std::string_view bytes) { buffer.append(bytes); }
    // The next whole line without its "\n", if there is one.
    std::optional<std::string> next();
    // More than maxLine bytes wait with no line end: no message is that long.
    bool overlong() const;
    // The bytes fed and not yet taken as lines.
    std::size_t size() const { return buffer.size(); }
    bool hasLine() const { return buffer.find('\n') != std::string::npos; }

private:
    std::string buffer;
};

} // namespace wire
