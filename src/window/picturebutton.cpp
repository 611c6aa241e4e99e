#include "window/picturebutton.h"

#include "platform/nametext.h"
#include "window/layout.h"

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

// The marks' sizes, in sixtieths of a card's height (a pixel at the first size). Outermost
// the focus ring, then the marks' frame, so that the ring never covers a mark.
constexpr qreal ringWidth = 3, frameWidth = 3, badgeDiameter = 16;
// The lattice's bar below a card covers its lowest 4 pixels at the first size.
constexpr qreal latticeCover = 4;

int sixtieths(const QWidget *card, qreal amount) {
    return qMax(qRound(amount), qRound(card->height() * amount / 60.0));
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

int PictureButton::inset() const {
    return sixtieths(this, ringWidth) + sixtieths(this, frameWidth);
}

qreal PictureButton::marksTop() const {
    const qreal unit = height() / 60.0;
    const qreal bottom = height() - qMax(latticeCover * unit, qreal(sixtieths(this, ringWidth)));
    return bottom - 0.5 * unit - badgeDiameter * unit;
}

QSize PictureButton::pictureArea() const {
    // Inside the marks' frame, above the band of the marks, at any scale.
    const int margin = inset();
    const int bottom = qFloor(marksTop() - 0.5 * height() / 60.0);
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
    const qreal unit = height() / 60.0;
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

    const qreal unit = height() / 60.0;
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
        painter.setPen(QPen(Qt::white, unit));
        painter.setBrush(foundColour);
        painter.drawEllipse(badge);
        QPainterPath tick;
        tick.moveTo(badge.left() + 0.25 * d, badge.top() + 0.52 * d);
        tick.lineTo(badge.left() + 0.43 * d, badge.top() + 0.70 * d);
        tick.lineTo(badge.left() + 0.76 * d, badge.top() + 0.32 * d);
        painter.setPen(QPen(Qt::white, 2 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else if (has(Mark::Wrong)) {
        dashBand(painter, box, ring, edge, wrongColour);
        const QRectF badge = badgeRect();
        const qreal d = badge.width();
        painter.setPen(QPen(Qt::white, unit));
        painter.setBrush(wrongColour);
        painter.drawRect(badge);
        painter.setPen(QPen(Qt::white, 2 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(badge.topLeft() + QPointF(0.28 * d, 0.28 * d),
                         badge.bottomRight() - QPointF(0.28 * d, 0.28 * d));
        painter.drawLine(badge.topRight() + QPointF(-0.28 * d, 0.28 * d),
                         badge.bottomLeft() + QPointF(0.28 * d, -0.28 * d));
    }
    painter.translate(-shift, -shift);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);

    if (hasFocus()) {
        // Black outside, white inside: visible on every card colour, in a band of its own
        // outside every mark.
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
    const qreal side = qMin<qreal>(height(), fontMetrics().height());
    return {0, (height() - side) / 2, side, side};
}

int StarLegend::textLeft() const {
    return qCeil(starRect().right() + fontMetrics().horizontalAdvance(u' '));
}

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

const QColor BoardNotice::ground{255, 255, 240};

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
    fade->stop();
    if (durationMs > 0) {
        // Whole for most of its time, then it fades.
        fade->setDuration(durationMs);
        fade->setKeyValueAt(0.75, 1.0);
    }
    fit();
    raise();
    QWidget::show();
    if (durationMs > 0)
        fade->start();
    update();
}

void BoardNotice::fit() {
    const qreal scale = parentWidget()->width() / qreal(layout::pixels(layout::Frame1).width());
    setGeometry(QRectF(place.topLeft() * scale, place.size() * scale).toRect());
}

bool BoardNotice::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        fit();
    return false;
}

QRectF BoardNotice::faceRect(int which) const {
    if (face.isNull())
        return {};
    const QSizeF size = face.deviceIndependentSize();
    const qreal gap = height() * 0.08;
    const qreal top = height() - gap - size.height();
    const qreal middle = width() / 2.0;
    const qreal x = which == 0 ? middle - gap - size.width() : middle + gap;
    return {QPointF(x, top), size};
}

void BoardNotice::paintEvent(QPaintEvent *) {
    const qreal strength =
        fade->state() == QAbstractAnimation::Running ? fade->currentValue().toReal() : 1.0;
    if (strength <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(strength);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal unit = height() / 100.0;
    const QRectF box = QRectF(rect()).adjusted(unit, unit, -unit, -unit);
    painter.setPen(QPen(QColor(255, 200, 0), 2 * unit));
    painter.setBrush(ground);
    painter.drawRoundedRect(box, 6 * unit, 6 * unit);
    // Each line as large as its band allows, and never wider than the notice.
    const auto fitted = [&](const QString &text, qreal pixels, bool bold) {
        QFont font = sansFont(10);
        font.setBold(bold);
        font.setPixelSize(qMax(1, qRound(pixels)));
        const qreal room = width() - 12 * unit;
        const qreal needed = QFontMetricsF(font).horizontalAdvance(text);
        if (needed > room)
            font.setPixelSize(qMax(1, qFloor(pixels * room / needed)));
        return font;
    };
    const bool withFace = !face.isNull();
    const qreal titleHeight = withFace ? 26 * unit : 45 * unit;
    painter.setPen(layout::captionText);
    painter.setFont(fitted(heading, withFace ? 19 * unit : 24 * unit, true));
    painter.drawText(QRectF(0, 4 * unit, width(), titleHeight), Qt::AlignCenter, heading);
    painter.setFont(fitted(detail, withFace ? 13 * unit : 18 * unit, false));
    painter.drawText(QRectF(0, 4 * unit + titleHeight, width(), withFace ? 16 * unit : 40 * unit),
                     Qt::AlignCenter, detail);
    for (int which : {0, 1})
        if (!face.isNull())
            painter.drawPixmap(faceRect(which).topLeft(), face);
}
