#pragma once

#include "game/board.h"
#include "game/picture.h"

#include <QCache>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QSize>

#include <memory>
#include <stdexcept>

class QSvgRenderer;

// The numbered pictures of the game: bitmaps 1-12 are the card faces (value v shows
// bitmap v + 1; bitmap 5 is also the window background), icons 1-22 the card backs.
// Renders each picture once per size and keeps the most recent ones.
class PictureCatalogue {
public:
    using Kind = PictureRef::Kind;
    // The window's own pictures, which no card back repeats, so that no back looks like
    // the exit button or the window's decoration.
    enum class Decoration { Smiley, Flower, Tile, ExitDoor };

    // A bitmap for every face, an icon for every back.
    static constexpr int bitmapCount = faceCount;
    static constexpr int iconCount = backCount;
    // The backs, the decorations and the pointer, at a board's first size.
    static constexpr QSize iconSize{32, 32};
    static constexpr int applicationIcon = 21;
    // The face of value 4 is also the window's background.
    static constexpr PictureRef windowBackground{Kind::Bitmap, 5};
    // Where the pointer's tip is, in pixels of its picture.
    static constexpr QPoint pointerHotSpot{1, 1};

    PictureCatalogue();
    ~PictureCatalogue();

    // Throws std::out_of_range naming the picture if there is no such number.
    QSize naturalSize(PictureRef ref) const;
    QPixmap picture(PictureRef ref, QSize size, qreal devicePixelRatio = 1.0) const;
    // Fitted into box, keeping its aspect.
    QPixmap fitted(PictureRef ref, QSize box, qreal devicePixelRatio = 1.0) const;
    QPixmap pointer(qreal devicePixelRatio = 1.0) const;
    QPixmap decoration(Decoration which, QSize size, qreal devicePixelRatio = 1.0) const;

    static QString path(PictureRef ref);
    static QString path(Decoration which);
    static QString pointerPath();

    // How often an SVG file was parsed; a repeated picture must not parse again.
    int parseCount() const { return parses; }

private:
    QSvgRenderer &renderer(const QString &path) const;
    QPixmap render(const QString &path, QSize size, qreal devicePixelRatio) const;

    mutable QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    // A window resized by hand asks for many sizes: keep what a few boards' worth need.
    mutable QCache<QString, QPixmap> pixmaps{64 << 20};
    mutable int parses = 0;
};

// The single catalogue of the program.
PictureCatalogue &pictures();

// The application icon at 16, 32 and 48 pixels.
QIcon applicationIcon();
