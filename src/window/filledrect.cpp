/*
 * Paints the fill, then the outline over it, drawn a pixel smaller so its right and bottom edges
 * stay inside.
 */
#include "window/filledrect.h"

#include <QPainter>

FilledRect::FilledRect(QColor fill, QWidget *parent)
    : QWidget(parent)
    , fill(fill) {}

void FilledRect::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), fill);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
