/*
 * Repeats one pixmap from the widget's top-left corner, cutting it at the far edges; setTile
 * schedules a repaint.
 */
#include "window/tiledimage.h"

#include <QPainter>

TiledImage::TiledImage(QPixmap tile, QWidget *parent)
    : QWidget(parent)
    , tile(std::move(tile)) {}

void TiledImage::setTile(const QPixmap &pixmap) {
    tile = pixmap;
    update();
}

void TiledImage::paintEvent(QPaintEvent *) {
    QPainter(this).drawTiledPixmap(rect(), tile);
}
