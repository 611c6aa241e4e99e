/*
 * Turns numbered pictures and decorations into pixmaps drawn from SVG resources. A request becomes
 * a resource path, then a cache key of path, size and device pixel ratio; on a miss the parsed
 * renderer for that path paints a fresh pixmap, which is cached and returned. Behind the const
 * methods sit two caches: parsed renderers, kept as long as the catalogue, and pixmaps, dropped
 * once their total bytes pass a limit. A picture number outside the set throws before a path is
 * built.
 */
#include "window/pictures.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

// Numbers start at 1, so 0 is refused just like one past the last of its kind.
void check(PictureRef ref) {
    const bool bitmap = ref.kind == PictureRef::Kind::Bitmap;
    const int last = bitmap ? PictureCatalogue::bitmapCount : PictureCatalogue::iconCount;
    if (ref.number < 1 || ref.number > last)
        throw std::out_of_range(QStringLiteral("no %1 %2 in the picture set")
                                    .arg(bitmap ? u"bitmap" : u"icon")
                                    .arg(ref.number)
                                    .toStdString());
}

} // namespace

PictureCatalogue::PictureCatalogue() = default;
PictureCatalogue::~PictureCatalogue() = default;

QString PictureCatalogue::path(PictureRef ref) {
    check(ref);
    const auto prefix = ref.kind == Kind::Bitmap ? u"bitmap" : u"icon";
    // The number is padded to two digits: bitmap 5 gives ":/pictures/bitmap-05.svg".
    return QStringLiteral(":/pictures/%1-%2.svg")
        .arg(prefix)
        .arg(ref.number, 2, 10, QLatin1Char('0'));
}

QString PictureCatalogue::path(Decoration which) {
    switch (which) {
    case Decoration::Smiley:
        return QStringLiteral(":/pictures/decoration-smiley.svg");
    case Decoration::Flower:
        return QStringLiteral(":/pictures/decoration-flower.svg");
    case Decoration::Tile:
        return QStringLiteral(":/pictures/decoration-tile.svg");
    case Decoration::ExitDoor:
        return QStringLiteral(":/pictures/exit-door.svg");
    }
    throw std::out_of_range("no such decoration");
}

QString PictureCatalogue::pointerPath() {
    return QStringLiteral(":/pictures/pointer.svg");
}

QSvgRenderer &PictureCatalogue::renderer(const QString &path) const {
    auto &slot = renderers[path];
    if (!slot) {
        slot = std::make_shared<QSvgRenderer>(path);
        ++parses;
        if (!slot->isValid())
            throw std::runtime_error(
                QStringLiteral("picture %1 cannot be read").arg(path).toStdString());
    }
    // The hash holds pointers, so this reference stays good when a later path makes the hash grow.
    return *slot;
}

QSize PictureCatalogue::naturalSize(PictureRef ref) const {
    return renderer(path(ref)).viewBox().size();
}

QPixmap PictureCatalogue::render(const QString &path, QSize size, qreal devicePixelRatio) const {
    const QString key = QStringLiteral("%1@%2x%3@%4")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    // The cache owns what it finds and may drop it later, so the caller gets a copy, which shares
    // the pixels.
    if (const QPixmap *found = pixmaps.object(key))
        return *found;

    // At a ratio of 2, a size of 32 by 32 gives 64 by 64 pixels, while the painter below still
    // works in units of 32 by 32.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The painter ends with this block, before the pixmap is copied into the cache.
        QPainter painter(&pixmap);
        renderer(path).render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    const qint64 bytes = qint64(pixmap.width()) * pixmap.height() * 4;
    // The cost is 4 bytes a pixel, 16384 for 64 by 64. insert() takes ownership and deletes at
    // once a pixmap dearer than the whole limit, so the local one is returned.
    pixmaps.insert(key, new QPixmap(pixmap), qMax<qint64>(1, bytes));
    return pixmap;
}

QPixmap PictureCatalogue::picture(PictureRef ref, QSize size, qreal devicePixelRatio) const {
    return render(path(ref), size, devicePixelRatio);
}

// A view box of 100 by 50 fitted into 60 by 60 is drawn at 60 by 30.
QPixmap PictureCatalogue::fitted(PictureRef ref, QSize box, qreal devicePixelRatio) const {
    return picture(ref, naturalSize(ref).scaled(box, Qt::KeepAspectRatio), devicePixelRatio);
}

QPixmap PictureCatalogue::decoration(Decoration which, QSize size, qreal devicePixelRatio) const {
    return render(path(which), size, devicePixelRatio);
}

QPixmap PictureCatalogue::pointer(qreal devicePixelRatio) const {
    return render(pointerPath(), iconSize, devicePixelRatio);
}

PictureCatalogue &pictures() {
    static PictureCatalogue catalogue;
    return catalogue;
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 32, 48})
        icon.addPixmap(pictures().picture(PictureRef::back(PictureCatalogue::applicationIcon),
                                          QSize(size, size)));
    return icon;
}
