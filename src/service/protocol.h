#pragma once

// What the window and the record service say to each other while a game is played, written
// down once. Standard library only: the fuzz target calls the decoder on its own.
//
// A message is one line: a word, then its fields, each after one space, then "\n". A
// number is decimal, "-" allowed; a text is UTF-8 with every byte from 0x00 to 0x20, "%"
// and 0x7f written as %XX (an empty text is an empty field).
//
// The window's first line is "play"; then it sends only what the player does:
//   name TEXT                 the name typed at the prompt, once
//   click CARD                a click, Space or the accessible press on card 0-23
//   exit | help               the exit button (or the window's close), the Help menu
//   answer ID ANSWER          the answer to dialog ID: 0 OK, 1 Yes, 2 No
// The service says what the window draws, and never a card's value:
//   card CARD KIND NUMBER ENABLED   its picture (KIND 0 bitmap, 1 icon) and whether it
//                                   may be turned
//   label LABEL TEXT | caption TEXT | background
//   turned TURN FACE FIRST    the answer to each click: the Turn, the face it showed (0 if
//                             none), the first card of the pair in play (-1 if none)
//   dialog ID BUTTONS ICON DEFAULTNO NAMEAT NAMELENGTH TITLE TEXT   a message box to show
//   ready                     start-up is over: the board may be shown
//   end STATUS                the game is over: end the window with this status
//   busy                      this account plays another game in the service already
//   refused TEXT              an act that was not the player's to make: nothing happened
//
// Any other first line is refused with the line "64", then the reason, and the connection
// closes. "save", the request with which a client once named its own score, is one of
// them: only a game played in the service saves a record.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace remote {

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
    Dialog,
    Ready,
    End,
    Busy,
    Refused,
};

struct Message {
    Verb verb = Verb::Play;
    std::vector<int> numbers; // in the order of the verb's fields
    std::vector<std::string> texts;

    friend bool operator==(const Message &, const Message &) = default;
};

// A line is never longer, "\n" included: a whole dialog with the longest name fits.
inline constexpr std::size_t maxLine = 16 * 1024;
// Numbers lie between these; a card, a label or an id is checked where it is used.
inline constexpr int minNumber = -1;
inline constexpr int maxNumber = 999'999'999;

inline constexpr std::string_view oldSaveWord = "save";
inline constexpr int refusedStatus = 64;
// The service waits this long for the first line, before it does anything else: a client
// that stalls, or is stopped, only stalls its own connection.
inline constexpr std::chrono::milliseconds firstLineWait{5'000};
// The window waits this long for the service's first message after the name: its
// start-up, and the record files' lock, which a save holds for 10 s at most.
inline constexpr std::chrono::milliseconds answerWait{15'000};

// The word of a verb, as the line starts with it.
std::string_view wordOf(Verb verb);

// The line for message, "\n" included. The numbers and texts must be those of its verb.
std::string encode(const Message &message);

// The message of one line (without its "\n"), or none if the line is not one: an unknown
// word, a wrong count of fields, a number badly written or out of range, a text with a raw
// byte that must be escaped or a bad escape.
std::optional<Message> decode(std::string_view line);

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

} // namespace remote
