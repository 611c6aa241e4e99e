#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <string>

// Numbers that travel as captions are read back in one of two ways.

// Lenient: blanks, tabs and line feeds are passed over, then the decimal number at the
// start of the text is taken (sign, digits, fraction, exponent) up to the first character
// that cannot continue it; 0 if there is none. Not rounded: a card's value rounds it, the
// record check does not. Too small gives 0, too large +-infinity; never NaN.
double leadingNumber(QStringView text);

// A card's value: the lenient number rounded to the nearest whole number, halves to
// even, and kept within 16 bits.
int valueOfCaption(QStringView caption);

// Strict: the whole text, blanks around it aside, must be a whole decimal number that
// fits in 16 bits.
std::optional<int> wholeNumber(QStringView text);

// The text of a record file: UTF-8, or, if it is not valid UTF-8, Windows-1252 (one byte
// a character, as older programs and copied files write it).
QString recordFileText(const std::string &bytes);

// Plain decimal text: no blanks, no leading zeros.
QString decimalText(int number);
