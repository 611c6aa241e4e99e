#pragma once

#include "game/picture.h"

#include <QAbstractButton>
#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

#include <functional>

class QPainter;
class QVariantAnimation;

// The mark of the seven cards that complete a board, and of the legend that explains it:
// the only five-point star the game draws, gold with a black edge, in box.
QPolygonF completingStar(const QRectF &box);
void paintCompletingStar(QPainter &painter, const QRectF &box);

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

    // The marks a card carries beside its picture, never over it: each a shape of its
    // own, not a colour alone. Found: a solid frame and a round badge with a check. Wrong:
    // the unequal pair just turned, a dashed frame, a square badge with a cross and its
    // face veiled a little. CompletesBoard: one of the cards that complete a board, a
    // star, face down and up. The focus ring runs outside all of them.
    enum class Mark { Found = 1, Wrong = 2, CompletesBoard = 4 };
    // Two colours that differ for every kind of colour vision, each dark enough on every
    // card; and how much of the card's colour veils a wrong pair's face.
    static inline const QColor foundColour{0, 75, 0};
    static inline const QColor wrongColour{110, 0, 100};
    static constexpr qreal wrongVeil = 0.3;
    bool has(Mark mark) const { return marks & int(mark); }
    void setMark(Mark mark, bool on);
    bool isFound() const { return has(Mark::Found); }
    void setFound(bool on) { setMark(Mark::Found, on); }
    // Where the picture is drawn, and where the marks are: below it, in a band of their own.
    QRect pictureRect() const;
    QRectF badgeRect() const;
    QRectF starRect() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int captionBand() const;
    // The focus ring's and the frame's width together.
    int inset() const;
    // Where the band of the badge and the star begins.
    qreal marksTop() const;
    QRectF markRect(bool right) const;

    QColor background;
    QColor textColour;
    PictureRef ref;
    QPixmap pixmap;
    bool active = true;
    int marks = 0;
    bool pressTakenBack = false;
    // Whether the press before this button's last one was on this button too.
    bool pressedTwice = false;
    quint64 pressTime = 0;
    static QPointer<PictureButton> lastPressed;
};

// A completed board, shown for a moment: the board's frame glows and a large check mark
// fades in the band above the cards; none of it covers a card. It takes no click, no key
// and no focus, changes nothing, and follows the board when the window changes size.
class Celebration : public QWidget {
    Q_OBJECT

public:
    static constexpr int durationMs = 800;

    // check: where the check mark goes, in pixels of the board at its first size.
    Celebration(QWidget *board, QRectF check);
    void start();
    bool running() const;

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();
    // Drawn once for the board's size: stroking the glow and the check each frame cost
    // every click made while it fades a few milliseconds.
    QPixmap drawn() const;

    QVariantAnimation *fade;
    QRectF check;
    QPixmap picture;
};

// One line under the board that says what the star means: the star itself, then its text,
// which is also what a screen reader reads for it.
class StarLegend : public QWidget {
    Q_OBJECT

public:
    explicit StarLegend(QWidget *parent);
    QString text() const { return words; }
    // Where the star is drawn, and where the text begins.
    QRectF starRect() const;
    int textLeft() const;
    // The width the star and the text need at the widget's font.
    int neededWidth() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString words;
};

// A message over the board for a moment, that takes no click, no key and no focus: the
// board completed (its last pair's face twice) or the time over. It goes by itself, or at
// once when hidden; it changes nothing of the game.
class BoardNotice : public QWidget {
    Q_OBJECT

public:
    // Its ground, under the faces.
    static const QColor ground;
    // place: where it stands, in pixels of its parent at the board's first size.
    BoardNotice(QWidget *parent, QRectF place);
    // Shown for durationMs, then fades; 0: until hidden.
    void show(const QString &title, const QString &line, const QPixmap &face, int durationMs);
    QString title() const { return heading; }
    QString line() const { return detail; }
    // The face as drawn, in the notice's coordinates; empty without one.
    QRectF faceRect(int which) const;
    // Follows its parent's scale.
    void fit();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRectF place;
    QString heading, detail;
    QPixmap face;
    QVariantAnimation *fade;
};
