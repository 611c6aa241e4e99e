#pragma once

#include <QString>

// The directory with exactly one separator at its end: "C:\WINDOWS" gives "C:\WINDOWS\",
// "C:\" stays "C:\".
QString withTrailingSeparator(const QString &directory, QChar separator = u'/');
