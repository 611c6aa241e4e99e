/*
 * Paints the background colour over the whole widget, then the picture at its origin, and passes
 * each resize on to a callback if one is set.
 */
#include "window/clientarea.h"

#include <QPainter>

ClientArea::ClientArea(QColor background, QWidget *parent)
    : QWidget(parent)
    , background(background) {}

void ClientArea::setBackgroundPicture(const QPixmap &pixmap, QPoint at) {
    picture = pixmap;
    origin = at;
    update();
}

void ClientArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
    painter.drawPixmap(origin, picture);
}

void ClientArea::resizeEvent(QResizeEvent *) {
    if (onResize)
        onResize();
}
