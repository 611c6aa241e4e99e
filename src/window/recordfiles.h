#pragma once

#include <QString>

#include <stdexcept>

// A record file that cannot be created, read or written.
class RecordFileError : public std::runtime_error {
public:
    RecordFileError(QString file, QString reason)
        : std::runtime_error((file + QStringLiteral(": ") + reason).toStdString())
        , file(std::move(file))
        , reason(std::move(reason)) {}

    const QString file;
    const QString reason;
};

namespace recordfiles {

inline const QString scoreName = QStringLiteral("tris.txt");
inline const QString holderName = QStringLiteral("ntris.txt");

// Makes the directory if it is missing.
void ensureDirectory(const QString &directory);
// Creates an empty file; an existing one, a link or anything else already there is left
// untouched, and never opened for writing.
void createIfMissing(const QString &path);
// The whole file as UTF-8 text, line ends included.
QString readWhole(const QString &path);

} // namespace recordfiles
