/*
 * Draws a notice over its parent: a title, a line of text and, if a picture is given, that picture
 * twice side by side. show() stores the contents, places the widget and may start a fade, whose
 * ticks repaint it and whose end hides it. The place is given in the layout's units and scaled
 * with the parent's width, and everything painted except the picture is sized from the notice's
 * own height.
 */
#include "window/boardnotice.h"

#include "window/drawing.h"
#include "window/layout.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <QtMath>

const QColor BoardNotice::ground{255, 255, 240};

namespace {

// Whole for this share of its time, then it fades.
constexpr qreal wholeFor = 0.75;
// Its sizes, in hundredths of its height: the edge and its corners, the room left beside
// the lines, the margin above them.
constexpr qreal percent = 100;
constexpr qreal margin = 1, edgeWidth = 2, cornerRadius = 6, sideRoom = 12, linesTop = 4;
// The gap below and between the faces, as a share of its height.
constexpr qreal faceGap = 0.08;
// The title's and the line's bands and letters, over a face or alone.
struct Lines {
    qreal titleBand, titlePixels, lineBand, linePixels;
};
// With the top margin of 4, the two bands end at 46 hundredths over a face, leaving the lower part
// to the pictures, and at 89 when the text stands alone.
constexpr Lines overFace{26, 19, 16, 13};
constexpr Lines alone{45, 24, 40, 18};

} // namespace

BoardNotice::BoardNotice(QWidget *parent, QRectF place)
    : QWidget(parent)
    , place(place)
    , fade(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(fade, &QVariantAnimation::finished, this, &QWidget::hide);
    parent->installEventFilter(this);
    QWidget::hide();
}

void BoardNotice::show(const QString &title, const QString &text, const QPixmap &picture,
                       int durationMs) {
    heading = title;
    detail = text;
    face = picture;
    // An earlier fade is stopped first; left running, it would dim the new notice and hide it too
    // soon.
    fade->stop();
    // With 2000 ms the notice stays whole for 1500 and fades over the last 500. A duration of zero
    // or less starts no fade, and the notice stays until it is hidden from outside.
    if (durationMs > 0) {
        fade->setDuration(durationMs);
        fade->setKeyValueAt(wholeFor, 1.0);
    }
    // Resizes of the parent are ignored while the notice is hidden, so its place must be worked
    // out afresh each time it is shown.
    fit();
    raise();
    QWidget::show();
    if (durationMs > 0)
        fade->start();
    update();
}

// If Frame1 were 400 wide and the parent 600, the scale would be 1.5, and a place at (10, 20) of
// 100 by 50 would become (15, 30) of 150 by 75.
void BoardNotice::fit() {
    const qreal scale = parentWidget()->width() / qreal(layout::pixels(layout::Frame1).width());
    setGeometry(QRectF(place.topLeft() * scale, place.size() * scale).toRect());
}

bool BoardNotice::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        fit();
    // The parent's events are only watched: false lets them go on to the parent as usual.
    return false;
}

// Face 0 stands left of the middle and face 1 right of it, each one gap away. In a notice of 200
// by 100 with a face of 40 by 40 the gap is 8, so the faces start at x 52 and 108, both at y 52.
QRectF BoardNotice::faceRect(int which) const {
    if (face.isNull())
        return {};
    const QSizeF size = face.deviceIndependentSize();
    const qreal gap = height() * faceGap;
    const qreal top = height() - gap - size.height();
    const qreal middle = width() / 2.0;
    const qreal x = which == 0 ? middle - gap - size.width() : middle + gap;
    return {QPointF(x, top), size};
}

void BoardNotice::paintEvent(QPaintEvent *) {
    // The animation's value counts only while it runs; otherwise a notice shown without a fade
    // would take the strength an earlier one stopped at.
    const qreal strength =
        fade->state() == QAbstractAnimation::Running ? fade->currentValue().toReal() : 1.0;
    if (strength <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(strength);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = height() / percent;
    // The pen is centred on the box's outline, so an inset of half the edge's width keeps the
    // whole edge inside the widget.
    const QRectF box =
        QRectF(rect()).adjusted(margin * unit, margin * unit, -margin * unit, -margin * unit);
    painter.setPen(QPen(markGold, edgeWidth * unit));
    painter.setBrush(ground);
    painter.drawRoundedRect(box, cornerRadius * unit, cornerRadius * unit);
    // Each line as large as its band allows, and never wider than the notice.
    const auto fitted = [&](const QString &text, qreal pixels, bool bold) {
        QFont font = sansFontInPixels(qMax(1, qRound(pixels)));
        font.setBold(bold);
        const qreal room = width() - sideRoom * unit;
        const qreal needed = QFontMetricsF(font).horizontalAdvance(text);
        // Text 400 wide at 38 pixels, with room for 300, drops to 28: 28.5 is rounded down, as
        // rounding up could overrun the room again.
        if (needed > room)
            font.setPixelSize(qMax(1, qFloor(pixels * room / needed)));
        return font;
    };
    const Lines &lines = face.isNull() ? alone : overFace;
    const qreal titleHeight = lines.titleBand * unit;
    painter.setPen(layout::captionText);
    painter.setFont(fitted(heading, lines.titlePixels * unit, true));
    painter.drawText(QRectF(0, linesTop * unit, width(), titleHeight), Qt::AlignCenter, heading);
    painter.setFont(fitted(detail, lines.linePixels * unit, false));
    painter.drawText(QRectF(0, linesTop * unit + titleHeight, width(), lines.lineBand * unit),
                     Qt::AlignCenter, detail);
    for (int which : {0, 1})
        if (!face.isNull())
            painter.drawPixmap(faceRect(which).topLeft(), face);
}
