#pragma once

#include "game/form1.h"
#include "window/widgets.h"

#include <QObject>
#include <QWidget>

#include <array>
#include <functional>

// What assistive technology hears about a card, and how the arrow keys move over the
// grid. A card's caption holds its value, so a card's accessible texts are always our
// own: they say where it is and what it shows, never what a face-down card hides.
namespace a11y {

enum class CardState { FaceDown, First, Unpaired, Found };

// The short Italian name of a face picture (bitmap 1-12); empty for any other number.
QString faceName(int bitmap);
// Derived from what the card shows and whether it can still be turned; firstCard tells
// the waiting first card of a pair from a found one, which both stay disabled.
CardState cardState(const Card &card, bool firstCard);
// index is the card's index 0-23; the face is only said when the card is face up.
QString cardName(int index, CardState state, int bitmap);
QString cardDescription(CardState state);

// What one turn of a card did, for the screen reader to tell.
struct Turn {
    enum class Pair { First, Found, Unpaired };
    int card = 0;   // 0-23
    int bitmap = 0; // the face it shows, 1-12
    Pair pair = Pair::First;
    // Set only on the turn that completed a board: the boards completed so far.
    int boardsCompleted = 0;
};
// The face of the card just turned, whether a pair was found, and a completed board.
QString turnAnnouncement(const Turn &turn);
// Time left and boards completed, as the labels show them; an empty count is none yet.
QString statusAnnouncement(const QString &timeLeft, const QString &boardsCompleted);

// Has a screen reader speak a text while the focus stays where it is. Qt 6.4 has no
// announcement event, and Orca 43 speaks neither name nor description changes as Qt 6.4
// sends them (they carry the object, not the text), but it speaks a notification the
// moment it shows. So this is an empty, one-pixel notification that shows itself anew for
// every text; nothing of it is seen or clicked.
class Announcer : public QWidget {
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);
    void say(const QString &text);
};

// Our labels keep the accessible name they are given (what they are) and hand their
// text on as value and description (what they say). Installs once for the program.
void installLabelInterface();

// The card the arrow key moves the focus to from card `from`, as the cards stand on
// screen, passing over cards that cannot take the focus; -1 at the edge of the grid.
int arrowTarget(int from, int key, const std::function<bool(int)> &canFocus);

// Keeps the cards' accessible names and descriptions up to date with the game and moves
// the focus with the arrow keys. Lives as long as the window that owns the cards.
class CardAccess : public QObject {
public:
    CardAccess(const std::array<PictureButton *, 24> &cards, const Form1 &game, QObject *parent);

    // Renames every card whose state changed.
    void update();
    // Renames one card if its state changed; the others keep theirs.
    void update(int index);
    // Runs a turn with the names held still, then renames once: a screen reader hears
    // the outcome of a click, not the steps the game takes to reach it.
    void turn(const std::function<void()> &step);
    // The key that has the time left and the boards completed read out.
    static constexpr int statusKey = Qt::Key_T;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<PictureButton *, 24> cards;
    const Form1 &game;
    bool holding = false;
};

} // namespace a11y
