// Renders the application icon for the hicolor theme and for Windows:
//   render-icons DIR   writes DIR/hicolor/{16x16,32x32,48x48}/apps/memoria.png and
//                      DIR/memoria.ico (the same three images, stored as PNG).
#include "window/pictures.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstdio>

namespace {

void put16(QByteArray &out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 2);
}

void put32(QByteArray &out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), 4);
}

bool write(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: render-icons DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    constexpr int sizes[] = {16, 32, 48};

    QList<QByteArray> pngs;
    for (int size : sizes) {
        const QPixmap pixmap = pictures().picture(
            {PictureRef::Kind::Icon, PictureCatalogue::applicationIcon}, QSize(size, size));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const QString sub = QStringLiteral("hicolor/%1x%1/apps").arg(size);
        if (pixmap.isNull() || !pixmap.save(&buffer, "PNG") || !dir.mkpath(sub) ||
            !write(dir.filePath(sub + QStringLiteral("/memoria.png")), png)) {
            std::fprintf(stderr, "render-icons: cannot write the %d-pixel icon\n", size);
            return 1;
        }
        pngs.append(png);
    }

    // ICO: a 6-byte header, one 16-byte entry per image, then the images; PNG images
    // are allowed in it since Windows Vista.
    QByteArray ico;
    put16(ico, 0);
    put16(ico, 1);
    put16(ico, quint16(pngs.size()));
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (int i = 0; i < pngs.size(); ++i) {
        ico.append(char(sizes[i]));
        ico.append(char(sizes[i]));
        ico.append(char(0)); // no palette
        ico.append(char(0));
        put16(ico, 1);  // colour planes
        put16(ico, 32); // bits per pixel
        put32(ico, quint32(pngs[i].size()));
        put32(ico, offset);
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray &png : pngs)
        ico.append(png);
    if (!write(dir.filePath(QStringLiteral("memoria.ico")), ico)) {
        std::fprintf(stderr, "render-icons: cannot write memoria.ico\n");
        return 1;
    }
    return 0;
}
