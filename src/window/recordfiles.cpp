/*
 * Creates and reads the record files, turning each failure into a RecordFileError that carries the
 * path and the reason.
 */
#include "window/recordfiles.h"

#include <QDir>
#include <QFile>

#include <filesystem>

namespace recordfiles {

void ensureDirectory(const QString &directory) {
    if (!QDir().mkpath(directory))
        throw RecordFileError(directory, QStringLiteral("la cartella non si può creare"));
}

void createIfMissing(const QString &path) {
    QFile file(path);
    // NewOnly makes the open fail if the path exists, so checking and creating are one step.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    std::error_code ignored;
    // symlink_status() does not follow links, so a link whose target is gone still counts as
    // present.
    if (std::filesystem::exists(std::filesystem::symlink_status(path.toStdString(), ignored)))
        return;
    throw RecordFileError(path, file.errorString());
}

QString readWhole(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw RecordFileError(path, file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll() returns what it got even when reading fails, so the error must be asked for
    // separately.
    if (file.error() != QFile::NoError)
        throw RecordFileError(path, file.errorString());
    return QString::fromUtf8(bytes);
}

} // namespace recordfiles
