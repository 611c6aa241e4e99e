#include "game/captions.h"

#include "records/records.h"

#include <QtGlobal>

#include <cmath>

double leadingNumber(QStringView text) {
    // Only ASCII can continue a number, so the UTF-8 bytes read the same as the text.
    return records::leadingNumber(text.toUtf8().toStdString());
}

int valueOfCaption(QStringView caption) {
    return int(qBound(-32768.0, std::nearbyint(leadingNumber(caption)), 32767.0));
}

std::optional<int> wholeNumber(QStringView text) {
    bool ok = false;
    const int value = text.trimmed().toShort(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

QString decimalText(int number) {
    return QString::number(number);
}
