#include "records/service.h"

#include "records/files.h"
#include "records/protocol.h"
#include "records/records.h"
#include "records/text.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <optional>
#include <variant>
#include <ostream>

#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace records {

namespace {

using Clock = std::chrono::steady_clock;

// The whole request, or nothing if it is longer than a request can be or does not end
// (the client shuts its side down) within the wait. The wait is one deadline from the
// start, never renewed by a piece that arrives: a client that drips a byte at a time
// keeps its instance no longer than one that sends nothing. request: what was read of it
// already.
std::optional<std::string> readRequest(int connection, std::chrono::milliseconds wait,
                                       std::string request) {
    const auto deadline = Clock::now() + wait;
    for (;;) {
        if (!files::waitFor(connection, POLLIN, deadline))
            return std::nullopt;
        char buffer[1024];
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return request;
        request.append(buffer, std::size_t(got));
        if (request.size() > protocol::maxRequest)
            return request; // refused as too long, without waiting for the rest
    }
}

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
        const text::Character c = text::characterAt(text, i);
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

// Syslog priorities, as the "<N>" at the start of a line of standard error that the journal
// takes for the line's priority.
namespace priority {
constexpr std::string_view error = "<3>";
constexpr std::string_view warning = "<4>";
constexpr std::string_view notice = "<5>";
} // namespace priority

struct Peer {
    uid_t uid = uid_t(-1);
    std::string account;
};

Peer peerOf(int connection) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return {};
    Peer peer{credentials.uid, {}};
    passwd entry{}, *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(credentials.uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        peer.account = found->pw_name;
    return peer;
}

std::string describe(const Peer &peer) {
    if (peer.uid == uid_t(-1))
        return "un utente sconosciuto";
    const std::string uid = "uid " + std::to_string(peer.uid);
    return peer.account.empty() ? "l'utente con " + uid
                                : "l'utente " + escapedText(peer.account) + " (" + uid + ")";
}

struct Save {
    int score = 0;
    std::string_view holder;
};

// A line of 1 to `most` decimal digits at the start of text, taken off it; none if there
// is no such line.
std::optional<int> numberLine(std::string_view &text, std::size_t most) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos || end == 0 || end > most)
        return std::nullopt;
    int number = 0;
    const auto [last, error] = std::from_chars(text.data(), text.data() + end, number);
    if (error != std::errc() || last != text.data() + end || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    text.remove_prefix(end + 1);
    return number;
}

struct Refusal {
    std::string reason; // what the client is told
    std::string detail; // what the journal adds
};

// "DIGITS\nLENGTH\nNAME": a score of 1 to 5 digits, at most maxScore, then the name's
// length in bytes and the name, which must be all that follows, and text.
std::variant<Save, Refusal> parseSave(std::string_view body) {
    const std::string_view digits = body.substr(0, body.find('\n'));
    const std::optional<int> score = numberLine(body, protocol::maxScoreDigits);
    if (!score)
        return Refusal{"il punteggio non è un numero", {}};
    if (*score > maxScore)
        return Refusal{"punteggio impossibile: " + std::string(digits), {}};
    const std::optional<int> length = numberLine(body, protocol::maxLengthDigits);
    if (!length || std::size_t(*length) != body.size())
        return Refusal{"il nome non è arrivato per intero", {}};
    if (!isSavableName(body))
        return Refusal{"il nome contiene caratteri di controllo o non è testo UTF-8",
                       ", nome " + loggedName(body)};
    return Save{*score, body};
}

void answer(int connection, std::string_view text) {
    // The answer is far smaller than any socket buffer: it never waits for the client.
    while (!text.empty()) {
        const ssize_t sent =
            ::send(connection, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return;
        text.remove_prefix(std::size_t(sent));
    }
}

std::string statusLine(int status) {
    return std::to_string(status) + "\n";
}

} // namespace

std::string loggedName(std::string_view name) {
    return "\"" + escapedText(name) + "\"";
}

int serveConnection(int connection, const std::string &directory, std::ostream &log,
                    std::chrono::milliseconds requestWait, std::string alreadyRead) {
    const std::optional<std::string> request =
        readRequest(connection, requestWait, std::move(alreadyRead));
    const Peer peer = peerOf(connection);
    const std::string who = describe(peer);
    // One write a line: instances run side by side on one journal.
    auto note = [&](std::string_view priority, const std::string &line) {
        log << std::string(priority) + line + "\n" << std::flush;
    };
    if (!request) {
        note(priority::warning, "richiesta non arrivata per intero da " + who);
        return -1;
    }
    auto refuse = [&](const Refusal &refusal) {
        note(priority::warning,
             "richiesta rifiutata da " + who + ": " + refusal.reason + refusal.detail);
        answer(connection, statusLine(protocol::refused) + refusal.reason + "\n");
        return int(protocol::refused);
    };
    if (request->size() > protocol::maxRequest)
        return refuse({"richiesta troppo lunga", {}});

    const std::string_view text = *request;
    const auto end = text.find('\n');
    const std::string_view command = text.substr(0, end);
    const std::string_view body =
        end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    Store store(directory);
    // After the answer: the game need not wait for it.
    auto keepReserve = [&] {
        try {
            if (const auto missing = store.keepReserve())
                note(priority::warning, "manca la riserva di spazio per i record: " +
                                            escapedText(*missing) + "; richiesta per " + who);
        } catch (const Failure &failure) {
            note(priority::warning, "manca la riserva di spazio per i record: " +
                                        escapedText(failure.what()) + "; richiesta per " + who);
        }
    };
    const bool create = command == protocol::createCommand && end + 1 == text.size();
    if (!create && (command != protocol::saveCommand || end == std::string_view::npos))
        return refuse({"richiesta sconosciuta", {}});
    std::optional<Save> save;
    if (!create) {
        auto parsed = parseSave(body);
        if (const auto *refusal = std::get_if<Refusal>(&parsed))
            return refuse(*refusal);
        save = std::get<Save>(parsed);
    }
    int status = protocol::done;
    try {
        if (create) {
            store.createMissing();
        } else if (store.saveIfBeaten(save->score, save->holder) == Saved::NotBeaten) {
            status = protocol::notBeaten;
        } else {
            if (store.reserveTaken())
                note(priority::warning,
                     "il disco è pieno: record salvato nello spazio di riserva, che va "
                     "ricreato liberando spazio nel disco di " +
                         escapedText(directory) + "; richiesta per " + who);
            note(priority::notice, "record salvato da " + who + ": " + std::to_string(save->score) +
                                       " punti, nome " + loggedName(save->holder));
        }
    } catch (const Failure &failure) {
        // The cause first: the account only asked.
        note(priority::error, escapedText(failure.reason) + ": " + escapedText(failure.file) +
                                  "; " +
                                  (create ? "file dei record non creati per " + who
                                          : "record non salvato per " + who + ", " +
                                                std::to_string(save->score) + " punti"));
        answer(connection,
               statusLine(protocol::failure) + failure.file + "\n" + failure.reason + "\n");
        keepReserve();
        return protocol::failure;
    }
    answer(connection, statusLine(status));
    keepReserve();
    return status;
}

} // namespace records
