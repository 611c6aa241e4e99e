#include "window/celebration.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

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
