#include "window/widgets.h"

#include "platform/nametext.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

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

QSize PictureButton::pictureArea() const {
    const int captionHeight = text().isEmpty() ? 0 : fontMetrics().height();
    return size() - QSize(6, 6 + captionHeight);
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

    // Picture and caption as one group, centred.
    const QSize picture = pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize();
    const int captionHeight = text().isEmpty() ? 0 : fontMetrics().height();
    const int groupHeight = picture.height() + captionHeight;
    const int shift = sunken ? 1 : 0;
    int top = (height() - groupHeight) / 2 + shift;
    if (!pixmap.isNull()) {
        painter.drawPixmap((width() - picture.width()) / 2 + shift, top, pixmap);
        top += picture.height();
    }
    if (captionHeight > 0) {
        painter.setPen(textColour);
        painter.drawText(QRect(shift, top, width(), captionHeight), Qt::AlignHCenter | Qt::AlignTop,
                         text());
    }

    if (found) {
        // A frame along the edge, and a check mark in the corner below the face, where
        // only the hidden caption lies.
        const qreal unit = height() / 60.0;
        const QColor green(0, 110, 0);
        const qreal edge = 3 * unit;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(green, edge, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(box).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2));
        const qreal diameter = 13 * unit;
        const QRectF badge(width() - 5 * unit - diameter, height() - 5 * unit - diameter, diameter,
                           diameter);
        painter.setPen(QPen(Qt::white, unit));
        painter.setBrush(green);
        painter.drawEllipse(badge);
        QPainterPath tick;
        tick.moveTo(badge.left() + 0.25 * diameter, badge.top() + 0.52 * diameter);
        tick.lineTo(badge.left() + 0.43 * diameter, badge.top() + 0.70 * diameter);
        tick.lineTo(badge.left() + 0.76 * diameter, badge.top() + 0.32 * diameter);
        painter.setPen(QPen(Qt::white, 1.8 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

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

void PictureButton::setFound(bool on) {
    if (found == on)
        return;
    found = on;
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

Celebration::Celebration(QWidget *board)
    : QWidget(board)
    , fade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("celebration"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setDuration(durationMs);
    connect(fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(fade, &QVariantAnimation::finished, this, &QWidget::hide);
    hide();
}

void Celebration::start() {
    setGeometry(parentWidget()->rect());
    const qreal ratio = devicePixelRatioF();
    if (picture.size() != size() * ratio || picture.devicePixelRatio() != ratio)
        picture = drawn();
    raise();
    show();
    fade->stop();
    fade->start();
}

bool Celebration::running() const {
    return fade->state() == QAbstractAnimation::Running;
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
    // A golden glow along the frame, brightest at the edge.
    for (int ring = 0; ring < 4; ++ring) {
        const qreal width = (4 - ring) * 3 * unit;
        QColor gold(255, 200, 0);
        gold.setAlphaF(0.35 + 0.15 * ring);
        painter.setPen(QPen(gold, width));
        painter.drawRect(area.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
    // A large check mark, green with a white edge, over the middle of the board.
    const qreal size = 0.45 * qMin(width(), height());
    const QPointF centre = area.center();
    QPainterPath tick;
    tick.moveTo(centre + QPointF(-0.42 * size, 0.02 * size));
    tick.lineTo(centre + QPointF(-0.12 * size, 0.32 * size));
    tick.lineTo(centre + QPointF(0.45 * size, -0.34 * size));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 0.2 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.setPen(
        QPen(QColor(0, 150, 0), 0.13 * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return pixmap;
}
