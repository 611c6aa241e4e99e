/*
 * Draws the completing star and its caption on one line, working out each position afresh from the
 * widget's current height and font.
 */
#include "window/starlegend.h"

#include "window/drawing.h"

#include <QPainter>

#include <QtMath>

StarLegend::StarLegend(QWidget *parent)
    : QWidget(parent)
    , words(QStringLiteral("le 7 carte che completano il quadro")) {
    setObjectName(QStringLiteral("legenda"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Stella: ") + words);
    setToolTip(QStringLiteral("Quando le 7 carte con la stella sono tutte trovate, il quadro è "
                              "completato e arriva un quadro nuovo"));
}

QRectF StarLegend::starRect() const {
    // The smaller of the two: height 20 and font height 16 give a 16-pixel star at y = 2.
    const qreal side = qMin<qreal>(height(), fontMetrics().height());
    return {0, (height() - side) / 2, side, side};
}

int StarLegend::textLeft() const {
    return qCeil(starRect().right() + fontMetrics().horizontalAdvance(u' '));
}

// Depends on the height as well: below the font's height the star shrinks, and this width with it.
int StarLegend::neededWidth() const {
    return textLeft() + fontMetrics().horizontalAdvance(words);
}

void StarLegend::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    paintCompletingStar(painter, starRect());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(QRect(textLeft(), 0, width() - textLeft(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, words);
}
