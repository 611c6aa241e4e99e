#include "window/celebration.h"

#include "window/drawing.h"
#include "window/layout.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

// The glow: rings along the frame, each this many pixels wider than the next at the first
// size, from faint at the widest to strong at the edge.
constexpr int glowRings = 4;
constexpr qreal glowStep = 3;
constexpr qreal faintest = 0.35, alphaStep = 0.15;
// The check mark: its three points in shares of its box, and its green line on a wider
// white one, as shares of its width.
constexpr QPointF checkPoints[] = {{0.10, 0.55}, {0.38, 0.82}, {0.90, 0.18}};
constexpr qreal checkEdge = 0.24, checkLine = 0.14;
const QColor checkGreen{0, 130, 0};

} // namespace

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
    // A pixel of the board at its first size.
    const qreal unit = height() / qreal(layout::pixels(layout::Frame1).height());
    // A golden glow along the frame, brightest at the edge, in the margin the cards leave.
    for (int ring = 0; ring < glowRings; ++ring) {
        const qreal width = (glowRings - ring) * glowStep * unit;
        QColor gold = markGold;
        gold.setAlphaF(faintest + alphaStep * ring);
        painter.setPen(QPen(gold, width));
        painter.drawRect(area.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    }
    // A large check mark, green with a white edge, at the end of the band that counts the
    // completed boards: beside the count it adds to, and over no card.
    const QRectF box(check.topLeft() * unit, check.size() * unit);
    const qreal size = box.width();
    QPainterPath tick;
    tick.moveTo(box.topLeft() + checkPoints[0] * size);
    for (const QPointF &point : {checkPoints[1], checkPoints[2]})
        tick.lineTo(box.topLeft() + point * size);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, checkEdge * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    painter.setPen(QPen(checkGreen, checkLine * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(tick);
    return pixmap;
}
