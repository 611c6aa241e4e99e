/*
 * Turns caption text into numbers and numbers into caption text, keeping no state between calls.
 * The lenient reader walks the text once, copies what can belong to a number into a plain char
 * string and hands that to std::from_chars, so the locale plays no part. The strict reader leaves
 * the whole check to Qt.
 */
#include "window/captions.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

// ASCII digits only: QChar::isDigit also accepts digits of other scripts, which the casts to char
// below could not carry.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

double leadingNumber(QStringView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n'))
        ++i;

    std::string number;
    // A plus sign is passed over but not copied, since std::from_chars does not accept one.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-')
            number += '-';
        ++i;
    }
    bool anyDigit = false;
    const auto takeDigits = [&] {
        while (i < n && isDigit(text[i])) {
            number += char(text[i].unicode());
            anyDigit = true;
            ++i;
        }
    };
    takeDigits();
    if (i < n && text[i] == u'.') {
        number += '.';
        ++i;
        takeDigits();
    }
    // Text such as "-" or "." has no digit and ends here.
    if (!anyDigit)
        return 0;
    // An exponent counts only when digits follow it.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        std::string exponent = "e";
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            exponent += char(text[j++].unicode());
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j]))
                exponent += char(text[j++].unicode());
            number += exponent;
        }
    }

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too small rounds to zero; too large keeps its sign.
        const bool negative = number.front() == '-';
        const bool tiny = number.find("e-") != std::string::npos;
        if (tiny)
            return 0;
        return negative ? -INFINITY : INFINITY;
    }
    if (error != std::errc())
        return 0;
    return std::nearbyint(value) + 0.0; // + 0.0 turns -0 into 0
}

std::optional<int> wholeNumber(QStringView text) {
    bool ok = false;
    // toShort sets the 16-bit limit: "32767" is read, "32768" gives nullopt.
    const int value = text.trimmed().toShort(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString decimalText(int number) {
    return QString::number(number);
}
