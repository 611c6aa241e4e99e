#include "game/captions.h"

#include "records/store.h"

#include <QStringDecoder>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <limits>

double leadingNumber(QStringView text) {
    // Only ASCII can continue a number, so the UTF-8 bytes read the same as the text.
    return records::leadingNumber(text.toUtf8().toStdString());
}

int valueOfCaption(QStringView caption) {
    using Limits = std::numeric_limits<std::int16_t>;
    return int(qBound(double(Limits::min()), std::nearbyint(leadingNumber(caption)),
                      double(Limits::max())));
}

std::optional<int> wholeNumber(QStringView text) {
    bool ok = false;
    const int value = text.trimmed().toShort(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString recordFileText(const std::string &bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (!utf8.hasError())
        return text;
    // Windows-1252 is Latin-1 but for the C1 range, 0x80..0x9f; its five holes there stay
    // as they are.
    constexpr unsigned char c1First = 0x80;
    constexpr unsigned char c1End = 0xa0;
    static constexpr char16_t high[c1End - c1First] = {
        0x20ac, 0x81,   0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8d,   0x017d, 0x8f,   0x90,   0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
        0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x9d,   0x017e, 0x0178};
    text.clear();
    text.reserve(qsizetype(bytes.size()));
    for (const unsigned char byte : bytes)
        text += QChar(byte >= c1First && byte < c1End ? high[byte - c1First] : char16_t(byte));
    return text;
}

QString decimalText(int number) {
    return QString::number(number);
}
