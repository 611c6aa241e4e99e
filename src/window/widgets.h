#pragma once

#include "game/picture.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QPixmap>

// The sans-serif face the window was laid out for, at the given size in points.
QFont sansFont(qreal points);

// A rectangle filled with one colour and outlined in the window-text colour.
class FilledRect : public QWidget {
public:
    FilledRect(QColor fill, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor fill;
};

// The window's client area: its background colour, and a picture drawn once, unscaled,
// from the top-left corner.
class ClientArea : public QWidget {
public:
    ClientArea(QColor background, QWidget *parent);

    bool hasBackgroundPicture() const { return !picture.isNull(); }
    void setBackgroundPicture(const QPixmap &pixmap);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor background;
    QPixmap picture;
};

// A picture repeated edge to edge over the whole widget.
class TiledImage : public QWidget {
public:
    TiledImage(QPixmap tile, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QPixmap tile;
};

// A transparent label whose caption is also a store: caption() gives back exactly the
// text set, line ends included, while the screen shows it without carriage returns.
// Never rich text, whatever the caption looks like.
class CaptionLabel : public QLabel {
    Q_OBJECT

public:
    enum class Sizing { Fixed, ToText };

    CaptionLabel(const QString &caption, Sizing sizing, QWidget *parent);

    QString caption() const { return stored; }
    void setCaption(const QString &caption);
    // Where an auto-sized label returns to while empty.
    void setEmptyGeometry(const QRect &rect);

private:
    QString stored;
    Sizing sizing;
    QSize emptySize;
};

// A push button that draws its own background colour, a picture centred above its
// caption, and a focus ring that shows on any background. The second press of a
// double-click is not a click.
class PictureButton : public QAbstractButton {
    Q_OBJECT

public:
    PictureButton(QColor background, QColor text, QWidget *parent);

    PictureRef pictureRef() const { return ref; }
    void setPicture(PictureRef ref, const QPixmap &pixmap);
    // The room a picture may take above the caption.
    QSize pictureArea() const;

    // An inactive button ignores activation and Tab passes it by, but it keeps the
    // keyboard focus if it has it and looks as it did.
    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor background;
    QColor textColour;
    PictureRef ref;
    QPixmap pixmap;
    bool active = true;
    bool pressTakenBack = false;
};
