#include "window/picturebutton.h"

#include "window/drawing.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <QtMath>

PictureButton::PictureButton(QColor background, QColor text, QWidget *parent)
    : QAbstractButton(parent)
    , background(background)
    , textColour(text) {
    setFocusPolicy(Qt::StrongFocus);
}

void PictureButton::setPicture(PictureRef newRef, const QPixmap &newPixmap) {
    // Every click turns every enabled card to its back: repaint only those that change.
    if (newRef == ref && newPixmap.cacheKey() == pixmap.cacheKey())
        return;
    ref = newRef;
    pixmap = newPixmap;
    update();
}

namespace {

// The marks' sizes, in sixtieths of a card's height (a pixel at the first size). Outermost
// the focus ring, then the marks' frame, so that the ring never covers a mark.
constexpr qreal sixtiethsPerCard = 60;
constexpr qreal ringWidth = 3, frameWidth = 3, badgeDiameter = 16;
// The badges' white edge and the line of their check or cross.
constexpr qreal badgeEdge = 1, badgeLine = 2;
// The lattice's bar below a card covers its lowest 4 pixels at the first size.
constexpr qreal latticeCover = 4;
// The found badge's check, its three points in shares of the badge; the wrong badge's cross,
// its arms this far in from the badge's corners.
constexpr QPointF foundCheck[] = {{0.25, 0.52}, {0.43, 0.70}, {0.76, 0.32}};
constexpr qreal crossInset = 0.28;
// How much darker and lighter than the card its bevel's two sides are, as QColor takes it.
constexpr int bevelDark = 160, bevelLight = 150;

int sixtieths(const QWidget *card, qreal amount) {
    return qMax(qRound(amount), qRound(card->height() * amount / sixtiethsPerCard));
}

// The area between two rectangles, one inside the other.
void fillBand(QPainter &painter, const QRect &outer, int inset, int width, const QBrush &brush) {
    QPainterPath band;
    band.setFillRule(Qt::OddEvenFill);
    band.addRect(QRectF(outer).adjusted(inset, inset, -inset, -inset));
    band.addRect(
        QRectF(outer).adjusted(inset + width, inset + width, -inset - width, -inset - width));
    painter.fillPath(band, brush);
}

// Dashes along the four sides of the band, each twice as long as the band is wide.
void dashBand(QPainter &painter, const QRect &outer, int inset, int width, const QColor &colour) {
    const QRect box = outer.adjusted(inset, inset, -inset, -inset);
    const int dash = 2 * width, step = 3 * width;
    for (int x = box.left(); x <= box.right(); x += step) {
        const int length = qMin(dash, box.right() + 1 - x);
        painter.fillRect(x, box.top(), length, width, colour);
        painter.fillRect(x, box.bottom() + 1 - width, length, width, colour);
    }
    for (int y = box.top(); y <= box.bottom(); y += step) {
        const int length = qMin(dash, box.bottom() + 1 - y);
        painter.fillRect(box.left(), y, width, length, colour);
        painter.fillRect(box.right() + 1 - width, y, width, length, colour);
    }
}

} // namespace

int PictureButton::inset() const {
    return sixtieths(this, ringWidth) + sixtieths(this, frameWidth);
}

qreal PictureButton::marksTop() const {
    const qreal unit = height() / sixtiethsPerCard;
    const qreal bottom = height() - qMax(latticeCover * unit, qreal(sixtieths(this, ringWidth)));
    return bottom - 0.5 * unit - badgeDiameter * unit;
}

QSize PictureButton::pictureArea() const {
    // Inside the marks' frame, above the band of the marks, at any scale.
    const int margin = inset();
    const int bottom = qFloor(marksTop() - 0.5 * height() / sixtiethsPerCard);
    return {qMax(0, width() - 2 * margin), qMax(0, bottom - margin)};
}

int PictureButton::captionBand() const {
    // The same whatever the caption holds, so that nothing drawn depends on a card's value.
    return fontMetrics().height();
}

QRect PictureButton::pictureRect() const {
    const QSize picture = pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize();
    const QSize area = pictureArea();
    const int top = inset() + (area.height() - picture.height()) / 2;
    return {QPoint((width() - picture.width()) / 2, top), picture};
}

QRectF PictureButton::markRect(bool right) const {
    const qreal unit = height() / sixtiethsPerCard;
    const qreal diameter = badgeDiameter * unit;
    const qreal side = inset() + unit;
    const qreal x = right ? width() - side - diameter : side;
    return {x, marksTop(), diameter, diameter};
}

QRectF PictureButton::badgeRect() const {
    return markRect(true);
}

QRectF PictureButton::starRect() const {
    return markRect(false);
}

void PictureButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect box = rect();
    painter.fillRect(box, background);

    // A raised bevel that sinks while pressed.
    const bool sunken = isDown();
    const QColor light = sunken ? background.darker(bevelDark) : background.lighter(bevelLight);
    const QColor dark = sunken ? background.lighter(bevelLight) : background.darker(bevelDark);
    painter.setPen(light);
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(dark);
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());

    // The picture centred in its area, the caption below it in its own colour (a card's is
    // its background's, layout.h); all of it, marks too, sinks while pressed.
    const int shift = sunken ? 1 : 0;
    const QRect picture = pictureRect().translated(shift, shift);
    if (!pixmap.isNull()) {
        painter.drawPixmap(picture.topLeft(), pixmap);
        // The unequal pair fades a little: a cue besides the frame's colour and dashes.
        if (has(Mark::Wrong)) {
            QColor veil = background;
            veil.setAlphaF(wrongVeil);
            painter.fillRect(picture, veil);
        }
    }
    if (!text().isEmpty()) {
        painter.setPen(textColour);
        painter.drawText(QRect(shift, picture.bottom() + 1, width(), captionBand()),
                         Qt::AlignHCenter | Qt::AlignTop, text());
    }

    const qreal unit = height() / sixtiethsPerCard;
    const int ring = sixtieths(this, ringWidth);
    const int edge = sixtieths(this, frameWidth);
    painter.translate(shift, shift);
    if (has(Mark::CompletesBoard))
        paintCompletingStar(painter, starRect());
    painter.setRenderHint(QPainter::Antialiasing);
    if (has(Mark::Found)) {
        fillBand(painter, box, ring, edge, foundColour);
        const QRectF badge = badgeRect();
        const qreal d = badge.width();
        painter.setPen(QPen(Qt::white, badgeEdge * unit));
        painter.setBrush(foundColour);
        painter.drawEllipse(badge);
        QPainterPath tick;
        tick.moveTo(badge.topLeft() + foundCheck[0] * d);
        for (const QPointF &point : {foundCheck[1], foundCheck[2]})
            tick.lineTo(badge.topLeft() + point * d);
        painter.setPen(
            QPen(Qt::white, badgeLine * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else if (has(Mark::Wrong)) {
        dashBand(painter, box, ring, edge, wrongColour);
        const QRectF badge = badgeRect();
        const qreal d = badge.width();
        painter.setPen(QPen(Qt::white, badgeEdge * unit));
        painter.setBrush(wrongColour);
        painter.drawRect(badge);
        painter.setPen(QPen(Qt::white, badgeLine * unit, Qt::SolidLine, Qt::RoundCap));
        const qreal in = crossInset * d;
        painter.drawLine(badge.topLeft() + QPointF(in, in), badge.bottomRight() - QPointF(in, in));
        painter.drawLine(badge.topRight() + QPointF(-in, in),
                         badge.bottomLeft() + QPointF(in, -in));
    }
    painter.translate(-shift, -shift);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);

    if (hasFocus()) {
        // Black outside, white inside: visible on every card colour, in a band of its own
        // outside every mark. Two thirds of it black.
        const int black = qMax(1, ring * 2 / 3);
        fillBand(painter, box, 0, black, Qt::black);
        fillBand(painter, box, black, ring - black, Qt::white);
    }
}

void PictureButton::setActive(bool on) {
    active = on;
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
}

bool PictureButton::hitButton(const QPoint &pos) const {
    return active && QAbstractButton::hitButton(pos);
}

void PictureButton::keyPressEvent(QKeyEvent *event) {
    if (!active && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PictureButton::setMark(Mark mark, bool on) {
    const int changed = on ? marks | int(mark) : marks & ~int(mark);
    if (changed == marks)
        return;
    marks = changed;
    update();
}

QPointer<PictureButton> PictureButton::lastPressed;

void PictureButton::mousePressEvent(QMouseEvent *event) {
    pressedTwice = lastPressed == this;
    lastPressed = this;
    pressTime = event->timestamp();
    QAbstractButton::mousePressEvent(event);
}

void PictureButton::mouseDoubleClickEvent(QMouseEvent *event) {
    event->accept();
    // Widgets get the second press of a double-click as this event alone, or after the
    // press itself, depending on where it comes from.
    const bool pressDelivered = pressTime == event->timestamp() && lastPressed == this;
    const bool sameButton = pressDelivered ? pressedTwice : lastPressed == this;
    // The platform tells a double-click by time and distance alone, so its first press
    // may have been on the card next to this one: then this press is a click of its own.
    if (!sameButton) {
        if (!pressDelivered)
            mousePressEvent(event);
        return;
    }
    lastPressed = this;
    // The second press on the same button: take it back, so its release clicks nothing.
    setDown(false);
    pressTakenBack = true;
}

void PictureButton::mouseMoveEvent(QMouseEvent *event) {
    // A moving hand must not press the taken-back button again.
    if (pressTakenBack) {
        event->accept();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void PictureButton::mouseReleaseEvent(QMouseEvent *event) {
    pressTakenBack = false;
    QAbstractButton::mouseReleaseEvent(event);
}
