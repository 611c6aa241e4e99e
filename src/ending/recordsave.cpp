/*
 * Writes score and holder to temporary files beside their targets, then renames them into place,
 * score first. If the holder's rename fails, the old score, read beforehand, is put back the same
 * way and the caller gets the holder's error. A temporary file that was never renamed is deleted
 * with its owning pointer.
 */
#include "ending/recordsave.h"

#include "window/recordfiles.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>
#include <memory>

namespace recordfiles {

namespace {

// A complete new file beside the one it will replace.
std::unique_ptr<QTemporaryFile> written(const QString &path, const QByteArray &content) {
    const QFileInfo target(path);
    // Same directory as the target, since a rename cannot cross file systems.
    auto file = std::make_unique<QTemporaryFile>(target.absolutePath() + u'/' + target.fileName() +
                                                 QStringLiteral(".XXXXXX"));
    if (!file->open())
        throw RecordFileError(path, file->errorString());
    // The flush brings out a buffered write error while the old file is still in place.
    if (file->write(content) != content.size() || !file->flush())
        throw RecordFileError(path, file->errorString());
    // Every user of the machine reads the record.
    file->setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                         QFile::ReadOther);
    file->close();
    return file;
}

void replace(QTemporaryFile &replacement, const QString &path) {
    std::error_code error;
    std::filesystem::rename(replacement.fileName().toStdString(), path.toStdString(), error);
    if (error)
        throw RecordFileError(path, QString::fromStdString(error.message()));
    replacement.setAutoRemove(false);
}

QByteArray line(const QString &text) {
    return text.toUtf8() + "\r\n";
}

} // namespace

void save(const QString &scorePath, const QString &score, const QString &holderPath,
          const QString &holder) {
    QByteArray oldScore;
    bool haveOldScore = false;
    // A failed read leaves the flag false, so a partial score is never put back.
    if (QFile old(scorePath); old.open(QIODevice::ReadOnly)) {
        oldScore = old.readAll();
        haveOldScore = old.error() == QFile::NoError;
    }

    const auto newScore = written(scorePath, line(score));
    const auto newHolder = written(holderPath, line(holder));
    replace(*newScore, scorePath);
    try {
        replace(*newHolder, holderPath);
    } catch (const RecordFileError &) {
        // Put the old score back, so that score and holder still belong together.
        if (haveOldScore) {
            // A failure here is swallowed so that the rethrow below still reports the holder's
            // file.
            try {
                replace(*written(scorePath, oldScore), scorePath);
            } catch (const RecordFileError &) {
            }
        }
        throw;
    }
}

} // namespace recordfiles
