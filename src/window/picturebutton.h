#pragma once

#include "game/picture.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QPointer>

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
