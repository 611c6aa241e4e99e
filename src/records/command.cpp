/*
 * Carries out one helper command on the record files and reports the outcome as an exit status.
 * For a save, parseSave checks the whole input before the store is asked to write, so malformed
 * input changes nothing. A Failure from the store becomes two lines on out.
 */
#include "records/helper.h"

#include "records/records.h"

#include <algorithm>
#include <istream>
#include <optional>
#include <ostream>
#include <string>

namespace records {

namespace {

struct SaveRequest {
    int score = 0;
    std::string holder;
};

// Exactly "DIGITS\nNAME\n", within the bounds; nothing else is taken.
std::optional<SaveRequest> parseSave(std::istream &in) {
    // One byte more than allowed is asked for, so that input of 4097 bytes or more shows as too
    // long instead of being cut to fit.
    std::string input(maxHelperInput + 1, '\0');
    in.read(input.data(), std::streamsize(input.size()));
    input.resize(std::size_t(in.gcount()));
    if (input.size() > maxHelperInput || input.find('\0') != std::string::npos)
        return std::nullopt;
    const auto first = input.find('\n');
    if (first == std::string::npos || first == 0 || first > maxScoreDigits)
        return std::nullopt;
    const std::string_view digits(input.data(), first);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto second = input.find('\n', first + 1);
    if (second == std::string::npos || second + 1 != input.size())
        return std::nullopt;
    // For "12\nAnna\n" first is 2 and second is 7, giving the score 12 and the four bytes from 3.
    // Five digits at most keep std::stoi in range.
    return SaveRequest{std::stoi(std::string(digits)), input.substr(first + 1, second - first - 1)};
}

} // namespace

int runHelper(std::string_view command, std::string_view directory, std::istream &in,
              std::ostream &out) {
    Store store{std::string(directory)};
    try {
        if (command == "create") {
            store.createMissing();
            return helperDone;
        }
        if (command == "save") {
            const std::optional<SaveRequest> request = parseSave(in);
            if (!request)
                return helperUsage;
            return store.saveIfBeaten(request->score, request->holder) == Saved::Yes
                       ? helperDone
                       : helperNotBeaten;
        }
        return helperUsage;
    } catch (const Failure &failure) {
        out << failure.file << '\n' << failure.reason << std::flush;
        return helperFailure;
    }
}

} // namespace records
