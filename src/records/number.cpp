#include "records/store.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace records {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

double leadingNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    // A CR is not passed over: a record starting with one reads as 0.
    while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    // One sign at most; from_chars takes a minus only, so a plus is passed over here.
    const bool plus = i < n && text[i] == '+';
    if (plus)
        ++i;
    const std::size_t start = i;
    if (!plus && i < n && text[i] == '-')
        ++i;

    // One more than the power of ten of the first significant digit: it tells an underflow
    // from an overflow when from_chars cannot represent the number.
    long long magnitude = 0;
    bool anyDigit = false;
    bool significant = false;
    for (; i < n && isDigit(text[i]); ++i) {
        anyDigit = true;
        significant = significant || text[i] != '0';
        if (significant)
            ++magnitude;
    }
    if (i < n && text[i] == '.') {
        ++i;
        for (; i < n && isDigit(text[i]); ++i) {
            anyDigit = true;
            if (!significant && text[i] != '0')
                significant = true;
            else if (!significant)
                --magnitude;
        }
    }
    if (!anyDigit)
        return 0;
    // An exponent counts only when digits follow it.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            negative = text[j++] == '-';
        if (j < n && isDigit(text[j])) {
            long long exponent = 0;
            for (; j < n && isDigit(text[j]); ++j)
                exponent = std::min(exponent * 10 + (text[j] - '0'), 1'000'000'000LL);
            magnitude += negative ? -exponent : exponent;
            i = j;
        }
    }
    if (!significant)
        return 0;

    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data() + start, text.data() + i, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        if (magnitude <= 0)
            return 0;
        const double infinity = std::numeric_limits<double>::infinity();
        return text[start] == '-' ? -infinity : infinity;
    }
    if (error != std::errc() || end != text.data() + i)
        return 0;
    return value + 0.0; // + 0.0 turns -0 into 0
}

} // namespace records
