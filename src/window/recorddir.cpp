/*
 * Trims outer whitespace, then appends the separator unless the text already ends with it.
 */
#include "window/recorddir.h"

QString withTrailingSeparator(const QString &directory, QChar separator) {
    const QString trimmed = directory.trimmed();
    return trimmed.endsWith(separator) ? trimmed : trimmed + separator;
}
