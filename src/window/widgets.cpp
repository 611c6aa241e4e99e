#include "window/widgets.h"

#include "platform/nametext.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <QtMath>

#include <cmath>

QFont sansFont(qreal points) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

FilledRect::FilledRect(QColor fill, QWidget *parent)
    : QWidget(parent)
    , fill(fill) {}

void FilledRect::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), fill);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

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

CaptionLabel::CaptionLabel(const QString &caption, Sizing sizing, QWidget *parent)
    : QLabel(parent)
    , sizing(sizing) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCaption(caption);
}

void CaptionLabel::setCaption(const QString &caption) {
    stored = caption;
    QString shown = caption;
    if (sizing == Sizing::Name) {
        shown = nameOnOneLine(caption, fontMetrics(), room > 0 ? room : QWIDGETSIZE_MAX);
    } else {
        shown.remove(QLatin1Char('\r'));
    }
    setText(shown);
    if (sizing != Sizing::Fixed) {
        if (caption.isEmpty() && emptySize.isValid())
            resize(emptySize);
        else
            adjustSize();
    }
}

void CaptionLabel::setEmptyGeometry(const QRect &rect, int width) {
    emptySize = rect.size();
    room = width;
    move(rect.topLeft());
    setCaption(stored);
}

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

// The marks' sizes, in sixtieths of a card's height.
constexpr qreal frameWidth = 3, badgeDiameter = 13;

} // namespace

QSize PictureButton::pictureArea() const {
    // Inside the marks' frame, at any scale.
    const int margin = qMax(3, qCeil(height() * frameWidth / 60.0));
    return size() - QSize(2 * margin, 2 * margin + captionBand());
}

int PictureButton::captionBand() const {
    // The same whatever the caption holds, so that nothing drawn depends on a card's value.
    return fontMetrics().height();
}

QRect PictureButton::pictureRect() const {
    const QSize picture = pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize();
    const int top = (height() - picture.height() - captionBand()) / 2;
    return {QPoint((width() - picture.width()) / 2, top), picture};
}

namespace {

QRectF markRect(const QWidget *card, const QRect &picture, bool right) {
    const qreal unit = card->height() / 60.0;
    const qreal edge = frameWidth * unit;
    // The band between the picture and the frame: the caption's, which shows nothing.
    const qreal top = picture.top() + picture.height();
    // The lattice's bar below a card covers its lowest 4 pixels at the first size.
    const qreal bottom = card->height() - qMax(edge, 4 * unit);
    const qreal diameter = qMax(0.0, qMin(badgeDiameter * unit, bottom - top - 0.5 * unit));
    const qreal y = bottom - diameter; // low, off a small back too
    const qreal x = right ? card->width() - edge - unit - diameter : edge + unit;
    return {x, y, diameter, diameter};
}

QPolygonF star(const QRectF &box) {
    QPolygonF points;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = (i % 2 ? 0.21 : 0.5) * box.width();
        const qreal angle = M_PI * (i / 5.0 - 0.5);
        points << box.center() + QPointF(radius * std::cos(angle),
                                         radius * std::sin(angle) + 0.04 * box.height());
    }
    return points;
}

} // namespace

QRectF PictureButton::badgeRect() const {
    return markRect(this, pictureRect(), true);
}

QRectF PictureButton::starRect() const {
    return markRect(this, pictureRect(), false);
}

void PictureButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRect box = rect();
    painter.fillRect(box, background);

    // A raised bevel that sinks while pressed.
    const bool sunken = isDown();
    const QColor light = sunken ? background.darker(160) : background.lighter(150);
    const QColor dark = sunken ? background.lighter(150) : background.darker(160);
    painter.setPen(light);
    painter.drawLine(box.topLeft(), box.topRight());
    painter.drawLine(box.topLeft(), box.bottomLeft());
    painter.setPen(dark);
    painter.drawLine(box.bottomLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomRight());

    // Picture and caption as one group, centred; marks sink with them.
    const int shift = sunken ? 1 : 0;
    const QRect picture = pictureRect().translated(shift, shift);
    if (!pixmap.isNull())
        painter.drawPixmap(picture.topLeft(), pixmap);
    if (!text().isEmpty()) {
        painter.setPen(textColour);
        painter.drawText(QRect(shift, picture.bottom() + 1, width(), captionBand()),
                         Qt::AlignHCenter | Qt::AlignTop, text());
    }

    const qreal unit = height() / 60.0;
    const qreal edge = frameWidth * unit;
    const QRectF frame = QRectF(box).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(shift, shift);
    if (has(Mark::CompletesBoard)) {
        painter.setPen(QPen(Qt::black, unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(QColor(255, 200, 0));
        painter.drawPolygon(star(starRect()));
    }
    if (has(Mark::Found)) {
        const QColor green(0, 110, 0);
        painter.setPen(QPen(green, edge, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        const QRectF badge = badgeRect();
        const qreal d = badge.width();
        painter.setPen(QPen(Qt::white, unit));
        painter.setBrush(green);
        painter.drawEllipse(badge);
        QPainterPath tick;
        tick.moveTo(badge.left() + 0.25 * d, badge.top() + 0.52 * d);
        tick.lineTo(badge.left() + 0.43 * d, badge.top() + 0.70 * d);
        tick.lineTo(badge.left() + 0.76 * d, badge.top() + 0.32 * d);
        painter.setPen(QPen(Qt::white, 1.8 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else if (has(Mark::Wrong)) {
        // Dark enough to read at 3 to 1 on every card colour.
        const QColor red(120, 0, 0);
        QPen dashed(red, edge, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setDashPattern({2, 1});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
        const QRectF badge = badgeRect();
        const qreal d = badge.width();
        painter.setPen(QPen(Qt::white, unit));
        painter.setBrush(red);
        painter.drawRect(badge);
        painter.setPen(QPen(Qt::white, 1.8 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(badge.topLeft() + QPointF(0.28 * d, 0.28 * d),
                         badge.bottomRight() - QPointF(0.28 * d, 0.28 * d));
        painter.drawLine(badge.topRight() + QPointF(-0.28 * d, 0.28 * d),
                         badge.bottomLeft() + QPointF(0.28 * d, -0.28 * d));
    }
    painter.translate(-shift, -shift);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);

    if (hasFocus()) {
        // Black outside, white inside: visible on every card colour.
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(box.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(box.adjusted(3, 3, -4, -4));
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

Celebration::Celebration(QWidget *board, QRectF check)
    : QWidget(board)
    , fade(new QVariantAnimation(this))
    , check(check) {
    setObjectName(QStringLiteral("celebration"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(durationMs);
    connect(fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(fade, &QVariantAnimation::finished, this, &QWidget::hide);
    board->installEventFilter(this);
    hide();
}

void Celebration::start() {
    fit();
    raise();
    show();
    fade->stop();
    fade->start();
}

bool Celebration::running() const {
    return fade->state() == QAbstractAnimation::Running;
}

bool Celebration::eventFilter(QObject *watched, QEvent *event) {
    // A window resized while the glow fades: the glow follows the board.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        fit();
    return false;
}

void Celebration::fit() {
    setGeometry(parentWidget()->rect());
    const qreal ratio = devicePixelRatioF();
    if (picture.size() != size() * ratio || picture.devicePixelRatio() != ratio)
        picture = drawn();
}

void Celebration::paintEvent(QPaintEvent *) {
    const qreal strength = fade->currentValue().toReal();
    if (strength <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(strength);
    painter.drawPixmap(0, 0, picture);
}

QPixmap Celebration::drawn() const {
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(size()));
    const qreal unit = height() / 481.0; // the board's height at 100 %
    // A golden glow along the frame, brightest at the edge, in the margin the cards leave.
    for (int ring = 0; ring < 4; ++ring) {
        const qreal width = (4 - ring) * 3 * unit;
        QColor gold(255, 200, 0);
        gold.setAlphaF(0.35 + 0.15 * ring);
        painter.setPen(QPen(gold, width));
        painter.drawRect(area.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
    // A large check mark, green with a white edge, at the end of the band that counts the
    // completed boards: beside the count it adds to, and over no card.
    const QRectF box(check.topLeft() * unit, check.size() * unit);
    const qreal size = box.width();
    QPainterPath tick;
    tick.moveTo(box.left() + 0.10 * size, box.top() + 0.55 * size);
    tick.lineTo(box.left() + 0.38 * size, box.top() + 0.82 * size);
    tick.lineTo(box.left() + 0.90 * size, box.top() + 0.18 * size);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 0.24 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.setPen(
        QPen(QColor(0, 130, 0), 0.14 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return pixmap;
}
