/*
 * Reads the whole settings file into memory, checks it line by line, then checks that what a
 * connection needs is there. The first problem ends the work through broken(). The state becomes
 * On at the very last step, so a caller that sees On has keywords that passed every check here.
 */
#include "lab/settings.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab {

namespace {

// What an administrator may set of libpq's connection: where, who, and how it is secured.
constexpr const char *allowed[] = {"host",       "hostaddr",
                                   "port",       "dbname",
                                   "user",       "password",
                                   "sslmode",    "sslcert",
                                   "sslkey",     "sslrootcert",
                                   "sslcrl",     "connect_timeout",
                                   "gssencmode", "target_session_attrs"};

// The search from the back stops at begin, so a text of blanks gives an empty string. The "\r"
// lets files with CRLF line ends through.
std::string trimmed(const std::string &text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end =
        std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank).base();
    return std::string(begin, end);
}

// Starts from fresh Settings, so keywords accepted before the problem do not leave with it.
Settings broken(std::string problem) {
    Settings settings;
    settings.state = Settings::State::Broken;
    settings.problem = std::move(problem);
    return settings;
}

} // namespace

Settings readSettings(const std::string &path) {
    // Without O_NONBLOCK, a FIFO at this path would hold the open until someone wrote to it; with
    // it, the file type test below gets to refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return broken(std::string("non si legge: ") + std::strerror(errno));
    }
    struct stat st {};
    std::string text;
    // Asks about the open descriptor, so the type and mode are those of the very file being read.
    // The mode is used again for the password check at the end.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return broken("non è un file normale");
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        // Tested before the append, so the text can hold at most 65536 + 4096 = 69632 bytes.
        if (n < 0 || text.size() > 65536) {
            ::close(fd);
            return broken(n < 0 ? std::string("non si legge: ") + std::strerror(errno)
                                : std::string("troppo lungo"));
        }
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);

    Settings settings;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Blank lines and comments count too, so the number matches what an editor shows.
        ++number;
        const std::string where = "riga " + std::to_string(number) + ": ";
        line = trimmed(line);
        // A "#" opens a comment only at the start of a line; later on it is part of the value.
        if (line.empty() || line[0] == '#')
            continue;
        // The first "=" divides the line, so a value may hold more of them: "password = a=b" gives
        // "a=b".
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos)
            return broken(where + "manca \"=\"");
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (std::find_if(std::begin(allowed), std::end(allowed),
                         [&](const char *name) { return key == name; }) == std::end(allowed)) {
            // Only a plain word is named: anything else may be a secret typed in the wrong
            // place.
            const bool word = !key.empty() && key.size() < 32 &&
                              std::all_of(key.begin(), key.end(),
                                          [](char c) { return std::islower(c) || c == '_'; });
            return broken(where + (word ? "parola chiave sconosciuta \"" + key + "\""
                                        : std::string("parola chiave sconosciuta")));
        }
        if (value.empty())
            return broken(where + key + " senza valore");
        // Unsigned, so the bytes of accented letters count as above 0x7f and pass; as negative
        // chars they would fall below 0x20. A tab inside the value is refused.
        if (std::any_of(value.begin(), value.end(),
                        [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
            return broken(where + key + " con caratteri di controllo");
        // libpq would quietly take the last of two, so a repeat is reported instead.
        if (std::any_of(settings.keywords.begin(), settings.keywords.end(),
                        [&](const auto &entry) { return entry.first == key; }))
            return broken(where + key + " ripetuto");
        settings.keywords.emplace_back(key, value);
    }
    const auto has = [&](std::string_view key) {
        return std::any_of(settings.keywords.begin(), settings.keywords.end(),
                           [&](const auto &entry) { return entry.first == key; });
    };
    for (const char *needed : {"dbname", "user"})
        if (!has(needed))
            return broken(std::string("manca ") + needed);
    if (!has("host") && !has("hostaddr"))
        return broken("manca host");
    // Looks at the read bit for others alone: with a password, mode 0644 is refused and 0640
    // passes.
    if (has("password") && (st.st_mode & S_IROTH))
        return broken("contiene una password ma tutti gli utenti lo leggono (chmod 0640)");
    settings.state = Settings::State::On;
    return settings;
}

} // namespace lab
