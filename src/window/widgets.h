#pragma once

#include "game/picture.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <functional>

class QVariantAnimation;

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

// The window's client area: its background colour, and a picture drawn once, from the
// top-left corner of the board, at the board's scale.
class ClientArea : public QWidget {
public:
    ClientArea(QColor background, QWidget *parent);

    bool hasBackgroundPicture() const { return !picture.isNull(); }
    // pixmap already rendered at the board's scale; origin is the board's top-left corner.
    void setBackgroundPicture(const QPixmap &pixmap, QPoint origin);
    // Called after every change of size.
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QColor background;
    QPixmap picture;
    QPoint origin;
};

// A picture repeated edge to edge over the whole widget.
class TiledImage : public QWidget {
public:
    TiledImage(QPixmap tile, QWidget *parent);
    void setTile(const QPixmap &pixmap);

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
    // ToText: sizes itself to its text. Name: as ToText, and the caption is a name, shown
    // on one line, isolated, and cut short with "…" past the room it has.
    enum class Sizing { Fixed, ToText, Name };

    CaptionLabel(const QString &caption, Sizing sizing, QWidget *parent);

    QString caption() const { return stored; }
    void setCaption(const QString &caption);
    // Where an auto-sized label returns to while empty, and for a name, how wide it may grow.
    void setEmptyGeometry(const QRect &rect, int room = 0);

private:
    QString stored;
    Sizing sizing;
    QSize emptySize;
    int room = 0;
};

// A push button that draws its own background colour, a picture centred above its
// caption, and a focus ring that shows on any background. The second press of a
// double-click on the same button is not a click; a quick press on another button is.
class PictureButton : public QAbstractButton {
    Q_OBJECT

public:
    PictureButton(QColor background, QColor text, QWidget *parent);

    PictureRef pictureRef() const { return ref; }
    const QPixmap &picture() const { return pixmap; }
    void setPicture(PictureRef ref, const QPixmap &pixmap);
    // The room a picture may take above the caption.
    QSize pictureArea() const;

    // An inactive button ignores activation and Tab passes it by, but it keeps the
    // keyboard focus if it has it and looks as it did.
    void setActive(bool active);

    // A found card: a frame and a check mark over its face, so that it tells from the
    // faces still in play at a glance.
    bool isFound() const { return found; }
    void setFound(bool found);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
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
    bool found = false;
    bool pressTakenBack = false;
    // Whether the press before this button's last one was on this button too.
    bool pressedTwice = false;
    quint64 pressTime = 0;
    static QPointer<PictureButton> lastPressed;
};

// A completed board, shown for a moment: the board's frame glows and a large check mark
// fades over the new cards. It takes no click, no key and no focus, and changes nothing.
class Celebration : public QWidget {
public:
    static constexpr int durationMs = 800;

    explicit Celebration(QWidget *board);
    void start();
    bool running() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // Drawn once for the board's size: stroking the glow and the check each frame cost
    // every click made while it fades a few milliseconds.
    QPixmap drawn() const;

    QVariantAnimation *fade;
    QPixmap picture;
};
