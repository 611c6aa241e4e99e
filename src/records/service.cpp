#include "records/service.h"

#include "records/files.h"
#include "records/protocol.h"
#include "records/records.h"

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
// (the client shuts its side down) within the wait.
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
                                : "l'utente " + peer.account + " (" + uid + ")";
}

struct Save {
    int score = 0;
    std::string_view holder;
};

// "DIGITS\nNAME": 1 to 5 digits, at most maxScore; the name is the rest, as it is. The
// reason on failure.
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

// "DIGITS\nLENGTH\nNAME": a score of 1 to 5 digits, at most maxScore, then the name's
// length in bytes and the name, which must be all that follows. The reason on failure.
std::variant<Save, std::string> parseSave(std::string_view body) {
    const std::string_view digits = body.substr(0, body.find('\n'));
    const std::optional<int> score = numberLine(body, protocol::maxScoreDigits);
    if (!score)
        return std::string("il punteggio non è un numero");
    if (*score > maxScore)
        return "punteggio impossibile: " + std::string(digits);
    const std::optional<int> length = numberLine(body, protocol::maxLengthDigits);
    if (!length || std::size_t(*length) != body.size())
        return std::string("il nome non è arrivato per intero");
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
    std::string shown = "\"";
    auto escape = [&](std::string_view bytes) {
        for (const unsigned char byte : bytes) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", byte);
            shown += hex;
        }
    };
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc2 ? 2 : 0;
        bool valid = length > 0 && i + length <= name.size();
        char32_t code = length == 1   ? c
                        : length == 2 ? c & 0x1f
                        : length == 3 ? c & 0x0f
                                      : c & 0x07;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(name[i + k]);
            valid = (next & 0xc0) == 0x80;
            code = (code << 6) | (next & 0x3f);
        }
        valid = valid && !(length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) &&
                !(length == 4 && (code < 0x10000 || code > 0x10ffff));
        if (!valid) {
            escape(name.substr(i, 1));
            ++i;
            continue;
        }
        const bool control = code < 0x20 || (code >= 0x7f && code <= 0x9f);
        const bool formatting = code == 0x061c || code == 0x200e || code == 0x200f ||
                                (code >= 0x2028 && code <= 0x202e) ||
                                (code >= 0x2066 && code <= 0x2069);
        if (control || formatting)
            escape(name.substr(i, length));
        else if (c == '"' || c == '\\')
            shown += {'\\', char(c)};
        else
            shown += name.substr(i, length);
        i += length;
    }
    return shown + "\"";
}

int serveConnection(int connection, const std::string &directory, std::ostream &log,
                    std::chrono::milliseconds requestWait, std::string alreadyRead) {
    const std::optional<std::string> request =
        readRequest(connection, requestWait, std::move(alreadyRead));
    const Peer peer = peerOf(connection);
    // One write a line: instances run side by side on one journal.
    auto note = [&](const std::string &line) { log << line + "\n" << std::flush; };
    if (!request) {
        note("richiesta non arrivata per intero da " + describe(peer));
        return -1;
    }
    auto refuse = [&](const std::string &reason) {
        note("richiesta rifiutata da " + describe(peer) + ": " + reason);
        answer(connection, statusLine(protocol::refused) + reason + "\n");
        return int(protocol::refused);
    };
    if (request->size() > protocol::maxRequest)
        return refuse("richiesta troppo lunga");

    const std::string_view text = *request;
    const auto end = text.find('\n');
    const std::string_view command = text.substr(0, end);
    const std::string_view body =
        end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    Store store(directory);
    try {
        if (command == protocol::createCommand && end + 1 == text.size()) {
            store.createMissing();
            answer(connection, statusLine(protocol::done));
            return protocol::done;
        }
        if (command != protocol::saveCommand || end == std::string_view::npos)
            return refuse("richiesta sconosciuta");
        const auto parsed = parseSave(body);
        if (const auto *reason = std::get_if<std::string>(&parsed))
            return refuse(*reason);
        const Save save = std::get<Save>(parsed);
        if (store.saveIfBeaten(save.score, save.holder) == Saved::NotBeaten) {
            answer(connection, statusLine(protocol::notBeaten));
            return protocol::notBeaten;
        }
        note("record salvato da " + describe(peer) + ": " + std::to_string(save.score) +
             " punti, nome " + loggedName(save.holder));
        answer(connection, statusLine(protocol::done));
        return protocol::done;
    } catch (const Failure &failure) {
        note("errore per " + describe(peer) + ": " + failure.what());
        answer(connection,
               statusLine(protocol::failure) + failure.file + "\n" + failure.reason + "\n");
        return protocol::failure;
    }
}

} // namespace records
