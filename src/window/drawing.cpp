#include "window/drawing.h"

#include <QPainter>

#include <QtMath>

#include <cmath>

namespace {

QFont sans() {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

QFont sansFont(qreal points) {
    QFont font = sans();
    font.setPointSizeF(points);
    return font;
}

QFont sansFontInPixels(int pixels) {
    QFont font = sans();
    font.setPixelSize(pixels);
    return font;
}

namespace {

// The star's shape, in shares of its box: its points touch the box's sides, its inner
// corners lie this far from the centre, and it sits a little low, so that it looks centred.
constexpr int starPoints = 5;
constexpr qreal outerRadius = 0.5, innerRadius = 0.21, drop = 0.04;
// Its black edge is this many times narrower than the star.
constexpr int edgeFraction = 13;

} // namespace

QPolygonF completingStar(const QRectF &box) {
    QPolygonF points;
    // Outer and inner corners in turn, clockwise from the top point.
    for (int i = 0; i < 2 * starPoints; ++i) {
        const qreal radius = (i % 2 ? innerRadius : outerRadius) * box.width();
        const qreal angle = M_PI * (i / qreal(starPoints) - 0.5);
        points << box.center() + QPointF(radius * std::cos(angle),
                                         radius * std::sin(angle) + drop * box.height());
    }
    return points;
}

void paintCompletingStar(QPainter &painter, const QRectF &box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, qMax(1.0, box.width() / edgeFraction), Qt::SolidLine,
                        Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(markGold);
    painter.drawPolygon(completingStar(box));
    painter.restore();
}
