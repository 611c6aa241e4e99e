// libFuzzer target: arbitrary bytes as a record for the number reader, as the contents of
// both record files, which the game reads back and then saves over, and as the lines of a
// game's connection, which the window and the service decode.

#include "records/store.h"
#include "service/journal.h"
#include "wire/protocol.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include <dirent.h>
#include <unistd.h>

namespace {

// A violated property stops the run with a message, so the saved input explains itself.
#define CHECK(condition)                                                                           \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property violated: %s (%s:%d)\n", #condition, __FILE__,          \
                         __LINE__);                                                                \
            std::fflush(stderr);                                                                   \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (0)

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool sameNumber(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

// Whether the text, after blanks, starts like a number: a sign, then a digit or a point
// followed by a digit.
bool startsLikeNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i < text.size() && isDigit(text[i]))
        return true;
    return i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1]);
}

bool onlyDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

void checkNumber(const std::string &text) {
    const double value = records::leadingNumber(text);
    CHECK(!std::isnan(value));
    CHECK(!(value == 0 && std::signbit(value))); // -0 reads as 0
    if (!startsLikeNumber(text))
        CHECK(value == 0);

    // Only the start is read: leading blanks and a tail that cannot continue a number
    // change nothing; a sign in front of an unsigned number gives it that sign.
    CHECK(sameNumber(records::leadingNumber(" \t\n" + text), value));
    CHECK(sameNumber(records::leadingNumber(text + "x"), value));
    if (!text.empty() && (isDigit(text[0]) || text[0] == '.')) {
        CHECK(sameNumber(records::leadingNumber("+" + text), value));
        CHECK(records::leadingNumber("-" + text) == -value);
    }

    // Digits alone are read exactly: as the integer they are, and as the C library reads
    // them (the fuzzer runs in the C locale).
    if (onlyDigits(text)) {
        if (text.size() <= 15)
            CHECK(value == double(std::stoll(text)));
        if (text.size() <= 400)
            CHECK(value == std::strtod(text.c_str(), nullptr));
        CHECK(value >= 0);
    }
}

std::string fileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    CHECK(in.good());
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void writeBytes(const std::string &path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    CHECK(out.good());
}

// The entries of the directory, the reserve the service keeps for a full disk apart.
int entries(const std::string &directory) {
    int count = 0;
    if (DIR *listing = ::opendir(directory.c_str())) {
        while (const dirent *entry = ::readdir(listing)) {
            const std::string_view name = entry->d_name;
            count += name != "." && name != ".." && name != ".tris.txt.Scorta" &&
                     name != ".ntris.txt.Scorta";
        }
        ::closedir(listing);
    }
    return count;
}

// Nothing in a line of the journal that could fake another line or move a terminal's
// cursor: no control byte, no C1 control, no line separator, no run of spaces.
bool safeLogLine(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c < 0x20 || c == 0x7f)
            return false;
        if (c == 0xc2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) <= 0x9f)
            return false;
    }
    return line.find("  ") == std::string_view::npos &&
           line.find("\u2028") == std::string_view::npos &&
           line.find("\u2029") == std::string_view::npos &&
           line.find("\u202e") == std::string_view::npos;
}

void checkName(const std::string &bytes) {
    const std::string stripped = records::withoutControls(bytes);
    CHECK(records::withoutControls(stripped) == stripped);
    for (const char c : stripped)
        CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    const std::string logged = service::loggedName(bytes);
    CHECK(logged.find('\n') == std::string::npos && safeLogLine(logged));
}

// One directory for the whole run, under TMPDIR (fuzz/run.sh points it at a throwaway one).
const std::string &directory() {
    static const std::string made = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/memoria-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        return pattern;
    }();
    return made;
}

void checkStore(const std::string &bytes) {
    records::Store store(directory());
    // The holder file gets the same bytes backwards, so that the two cannot be swapped.
    const std::string holder(bytes.rbegin(), bytes.rend());
    writeBytes(store.path(records::scoreName), bytes);
    writeBytes(store.path(records::holderName), holder);

    // Existing record files are never touched by start-up, and read back as they are.
    store.createMissing();
    const records::Pair pair = store.read();
    CHECK(pair.score == bytes.substr(0, records::maxFileSize));
    CHECK(pair.holder == holder.substr(0, records::maxFileSize));
    CHECK(fileBytes(store.path(records::scoreName)) == bytes);

    const double record = records::leadingNumber(pair.score);
    if (record >= records::maxScore) {
        CHECK(store.saveIfBeaten(records::maxScore, bytes) == records::Saved::NotBeaten);
        CHECK(fileBytes(store.path(records::scoreName)) == bytes);
        CHECK(fileBytes(store.path(records::holderName)) == holder);
    } else {
        // The least score that beats the record, and the tie below it.
        const int score = record < 0 ? 0 : int(std::floor(record)) + 1;
        if (score > 0 && double(score - 1) == record) {
            CHECK(store.saveIfBeaten(score - 1, bytes) == records::Saved::NotBeaten);
            CHECK(fileBytes(store.path(records::holderName)) == holder);
        }
        CHECK(store.saveIfBeaten(score, bytes) == records::Saved::Yes);
        CHECK(fileBytes(store.path(records::scoreName)) == std::to_string(score) + "\r\n");
        CHECK(fileBytes(store.path(records::holderName)) == bytes + "\r\n");
        CHECK(store.read().score == std::to_string(score) + "\r\n");
    }
    // The two record files, the lock and, once a record is saved, the history; no temporary
    // file left behind.
    const bool history = ::access(store.path(records::historyName).c_str(), F_OK) == 0;
    CHECK(entries(directory()) == (history ? 4 : 3));
}

} // namespace

// The bytes as lines a peer sends the game's channel: every message decoded encodes to
// one line with no raw control in it, which decodes to the same message.
void checkMessages(const std::string &bytes) {
    wire::LineReader reader;
    reader.feed(bytes);
    while (const std::optional<std::string> line = reader.next()) {
        const std::optional<wire::Packet> message = wire::decode(*line);
        if (!message)
            continue;
        const std::string encoded = wire::encode(*message);
        CHECK(!encoded.empty() && encoded.back() == '\n');
        CHECK(encoded.find('\n') == encoded.size() - 1);
        for (const char c : encoded.substr(0, encoded.size() - 1))
            CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
        CHECK(wire::decode(encoded.substr(0, encoded.size() - 1)) == message);
    }
    // What is left is no line; only past the longest message is it too long.
    CHECK(!reader.overlong() || bytes.size() > wire::maxLine);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    checkNumber(bytes);
    checkName(bytes);
    checkMessages(bytes);
    try {
        checkStore(bytes);
    } catch (const records::Failure &failure) {
        std::fprintf(stderr, "record file failure: %s\n", failure.what());
        __builtin_trap();
    }
    return 0;
}
