// Renders every picture of the catalogue into one PNG: the 12 bitmaps, the 22 icons, the
// window's decorations, the star the cards carry and the pointer, each in a labelled cell;
// small pictures are enlarged by a whole factor so their detail shows.
//   contact-sheet OUTPUT.png
#include "window/drawing.h"
#include "window/pictures.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: contact-sheet OUTPUT.png\n");
        return 2;
    }

    struct Entry {
        QString label;
        QPixmap pixmap;
    };
    std::vector<Entry> entries;
    PictureCatalogue catalogue;
    const auto enlarged = [](QSize natural) {
        return natural * std::max(1, 96 / std::max(natural.width(), natural.height()));
    };
    try {
        for (int n = 1; n <= PictureCatalogue::bitmapCount; ++n) {
            const PictureRef ref{PictureRef::Kind::Bitmap, n};
            entries.push_back({QStringLiteral("bitmap %1").arg(n),
                               catalogue.picture(ref, enlarged(catalogue.naturalSize(ref)))});
        }
        for (int n = 1; n <= PictureCatalogue::iconCount; ++n) {
            const PictureRef ref{PictureRef::Kind::Icon, n};
            entries.push_back({QStringLiteral("icon %1").arg(n),
                               catalogue.picture(ref, enlarged(catalogue.naturalSize(ref)))});
        }
        using Decoration = PictureCatalogue::Decoration;
        for (const auto &[which, name] :
             {std::pair{Decoration::Smiley, "smiley"}, std::pair{Decoration::Flower, "flower"},
              std::pair{Decoration::Tile, "tile"}, std::pair{Decoration::ExitDoor, "exit door"}})
            entries.push_back({QString::fromLatin1(name), catalogue.decoration(which, {96, 96})});
        // The mark of the cards that complete a board: the one five-point star of the game,
        // beside every picture that must not look like it.
        QPixmap star(96, 96);
        star.fill(Qt::transparent);
        QPainter painter(&star);
        paintCompletingStar(painter, QRectF(8, 8, 80, 80));
        painter.end();
        entries.push_back({QStringLiteral("mark: star"), star});
        // The pointer has a fixed size; its pixels at ratio 3 are the enlarged picture.
        QPixmap pointer = catalogue.pointer(3.0);
        pointer.setDevicePixelRatio(1.0);
        entries.push_back({QStringLiteral("pointer"), pointer});
    } catch (const std::exception &error) {
        std::fprintf(stderr, "contact-sheet: %s\n", error.what());
        return 1;
    }

    // Cells as large as the largest picture, so every picture shows unscaled.
    constexpr int margin = 8, labelHeight = 18, columns = 6;
    QSize cell(96, 0);
    for (const auto &entry : entries)
        cell = cell.expandedTo(entry.pixmap.size());
    cell += QSize(2 * margin, 2 * margin + labelHeight);
    const int rows = int(entries.size() + columns - 1) / columns;

    QImage sheet(cell.width() * columns, cell.height() * rows, QImage::Format_ARGB32);
    sheet.fill(QColor(0xc0, 0xc0, 0xc0));
    QPainter painter(&sheet);
    for (int i = 0; i < int(entries.size()); ++i) {
        const QPoint corner((i % columns) * cell.width(), (i / columns) * cell.height());
        const QRect box(corner + QPoint(margin, margin),
                        cell - QSize(2 * margin, 2 * margin + labelHeight));
        const QPixmap &pixmap = entries[i].pixmap;
        painter.drawPixmap(box.center() - QPoint(pixmap.width() / 2, pixmap.height() / 2), pixmap);
        painter.drawText(QRect(corner.x(), box.bottom() + 2, cell.width(), labelHeight),
                         Qt::AlignCenter, entries[i].label);
    }
    painter.end();

    if (!sheet.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "contact-sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
