// Renders the application icon for the hicolor theme:
//   render-icons DIR   writes DIR/hicolor/{16x16,32x32,48x48}/apps/memoria.png.
#include "window/pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

// Succeeds only if every byte is accepted and flushed; the flush brings a late error, such as a
// full disk, into the result instead of losing it when the destructor closes the file.
bool write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char *argv[]) {
    // Must exist before the first QPixmap is made.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render-icons DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    constexpr int sizes[] = {16, 32, 48};

    for (int size : sizes) {
        const QPixmap pixmap = pictures().picture(
            {PictureRef::Kind::Icon, PictureCatalogue::applicationIcon}, QSize(size, size));
        // Encoding in memory first means a failed encode leaves an existing icon file untouched.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // One arg() fills both %1 markers: 16 gives hicolor/16x16/apps.
        const QString sub = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        // The order matters: mkpath comes before write because QFile creates no directories.
        if (pixmap.isNull() || !pixmap.save(&buffer, "PNG") || !dir.mkpath(sub) ||
            !write(dir.filePath(sub + QStringLiteral("/memoria.png")), png)) {
            std::fprintf(stderr, "render-icons: cannot write the %d-pixel icon\n", size);
            return 1;
        }
    }

    return 0;
}
