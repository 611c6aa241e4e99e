#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QPixmap>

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
class Label : public QLabel {
    Q_OBJECT

public:
    enum class Sizing { Fixed, ToText };

    Label(const QString &caption, Sizing sizing, QWidget *parent);

    QString caption() const { return stored; }
    void setCaption(const QString &caption);
    // Where an auto-sized label returns to while empty.
    void setEmptyGeometry(const QRect &rect);

private:
    QString stored;
    Sizing sizing;
    QSize emptySize;
};

// Which numbered picture a button shows.
struct PictureRef {
    enum class Kind { Bitmap, Icon } kind = Kind::Icon;
    int number = 0; // 0: no picture

    friend bool operator==(const PictureRef &, const PictureRef &) = default;
};

// A push button that draws its own background colour, a picture centred above its
// caption, and a focus ring that shows on any background.
class PictureButton : public QAbstractButton {
    Q_OBJECT

public:
    PictureButton(QColor background, QColor text, QWidget *parent);

    PictureRef pictureRef() const { return ref; }
    // The game's enabled flag. A card the game has disabled ignores activation but keeps
    // the keyboard focus (Qt moves the focus off a disabled widget), so the focus stays on
    // a card just turned.
    bool isPlayable() const { return playable; }
    void setPlayable(bool on);
    void setPicture(PictureRef ref, const QPixmap &pixmap);
    // The room a picture may take above the caption.
    QSize pictureArea() const;

signals:
    void playableChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QColor background;
    QColor textColour;
    bool playable = true;
    PictureRef ref;
    QPixmap pixmap;
};
