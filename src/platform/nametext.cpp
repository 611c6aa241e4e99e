/*
 * Turns a name into text for the screen in a fixed order: control characters are cleaned out, then
 * break points or an ellipsis are added if asked for, and the isolate marks go on last. Were they
 * added sooner, the cleaning would drop them or the ellipsis could cut off the closing one.
 */
#include "platform/nametext.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

constexpr char16_t firstStrongIsolate = u'\u2068';
constexpr char16_t popDirectionalIsolate = u'\u2069';
constexpr char16_t zeroWidthSpace = u'\u200B';

bool breaksTheLine(QChar c) {
    switch (c.category()) {
    case QChar::Other_Control: // C0, DEL, C1: tabs and line ends among them
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// LRE RLE PDF LRO RLO and LRI RLI FSI PDI.
bool directionalControl(char16_t c) {
    return (c >= u'\u202A' && c <= u'\u202E') || (c >= u'\u2066' && c <= u'\u2069');
}

QString inner(QStringView name) {
    QString text;
    text.reserve(name.size());
    for (const QChar c : name) {
        if (directionalControl(c.unicode()))
            continue;
        text += breaksTheLine(c) ? QChar(u' ') : c;
    }
    return text;
}

bool holdsRightToLeft(const QString &text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.direction() == QChar::DirR || c.direction() == QChar::DirAL;
    });
}

QString isolated(const QString &text) {
    return holdsRightToLeft(text) ? QChar(firstStrongIsolate) + text + QChar(popDirectionalIsolate)
                                  : text;
}

} // namespace

QString nameOnOneLine(QStringView name) {
    return isolated(inner(name));
}

QString nameThatWraps(QStringView name, int run) {
    const QString text = inner(name);
    QString result;
    int sinceBreak = 0;
    for (const QChar c : text) {
        // Tested before the character is added, so a name of exactly run letters gets no trailing
        // mark; with run 24, 30 letters get one after the 24th. A surrogate pair is not split.
        if (sinceBreak == run && !c.isLowSurrogate()) {
            result += QChar(zeroWidthSpace);
            sinceBreak = 0;
        }
        result += c;
        sinceBreak = c.isSpace() ? 0 : sinceBreak + 1;
    }
    return isolated(result);
}

QString nameOnOneLine(QStringView name, const QFontMetrics &metrics, int width) {
    // The width is measured on the cleaned text, without the isolate marks.
    const QString text = inner(name);
    return isolated(metrics.horizontalAdvance(text) <= width
                        ? text
                        : metrics.elidedText(text, Qt::ElideRight, width));
}
