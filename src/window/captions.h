#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Numbers that travel as captions are read back in one of two ways.

// Lenient: blanks, tabs and line feeds are passed over, then the decimal number at the
// start of the text is taken (sign, digits, fraction, exponent) up to the first character
// that cannot continue it; 0 if there is none. Rounded to the nearest whole number, halves
// to even. May be infinite for absurdly long exponents, never NaN.
double leadingNumber(QStringView text);

// Strict: the whole text, blanks around it aside, must be a whole decimal number that
// fits in 16 bits.
std::optional<int> wholeNumber(QStringView text);

// Plain decimal text: no blanks, no leading zeros.
QString decimalText(int number);
