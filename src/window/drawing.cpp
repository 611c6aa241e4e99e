#include "window/drawing.h"

#include <QPainter>

#include <QtMath>

#include <cmath>

QFont sansFont(qreal points) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

QPolygonF completingStar(const QRectF &box) {
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 ? 0.21 : 0.5) * box.width();
        const qreal angle = M_PI * (i / 5.0 - 0.5);
        points << box.center() + QPointF(radius * std::cos(angle),
                                         radius * std::sin(angle) + 0.04 * box.height());
    }
    return points;
}

void paintCompletingStar(QPainter &painter, const QRectF &box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(
        QPen(Qt::black, qMax(1.0, box.width() / 13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(255, 200, 0));
    painter.drawPolygon(completingStar(box));
    painter.restore();
}
