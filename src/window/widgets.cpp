#include "window/widgets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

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

void ClientArea::setBackgroundPicture(const QPixmap &pixmap) {
    picture = pixmap;
    update();
}

void ClientArea::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), background);
    painter.drawPixmap(0, 0, picture);
}

TiledImage::TiledImage(QPixmap tile, QWidget *parent)
    : QWidget(parent)
    , tile(std::move(tile)) {}

void TiledImage::paintEvent(QPaintEvent *) {
    QPainter(this).drawTiledPixmap(rect(), tile);
}

Label::Label(const QString &caption, Sizing sizing, QWidget *parent)
    : QLabel(parent)
    , sizing(sizing) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setCaption(caption);
}

void Label::setCaption(const QString &caption) {
    stored = caption;
    QString shown = caption;
    shown.remove(QLatin1Char('\r'));
    setText(shown);
    if (sizing == Sizing::ToText) {
        if (caption.isEmpty() && emptySize.isValid())
            resize(emptySize);
        else
            adjustSize();
    }
}

void Label::setEmptyGeometry(const QRect &rect) {
    emptySize = rect.size();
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

void PictureButton::setPlayable(bool on) {
    if (on == playable)
        return;
    playable = on;
    // Tab passes over a card the game has disabled; one that has the focus keeps it.
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    emit playableChanged();
}

bool PictureButton::hitButton(const QPoint &pos) const {
    return playable && QAbstractButton::hitButton(pos);
}

void PictureButton::keyPressEvent(QKeyEvent *event) {
    if (!playable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Select)) {
        event->ignore();
        return;
    }
    QAbstractButton::keyPressEvent(event);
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

    if (hasFocus()) {
        // Black outside, white inside: visible on every card colour.
        painter.setPen(QPen(Qt::black, 2));
        painter.drawRect(box.adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(box.adjusted(3, 3, -4, -4));
    }
}
