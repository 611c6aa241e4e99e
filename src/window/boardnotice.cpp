#include "window/boardnotice.h"

#include "window/drawing.h"
#include "window/layout.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <QtMath>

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
