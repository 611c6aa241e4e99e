#pragma once

#include "game/playedgame.h"
#include "window/picturebutton.h"

#include <QObject>

#include <array>
#include <functional>

// What assistive technology hears about the cards and the game. A card's caption holds its
// value, so a card's accessible texts are always our own: they say where it is and what
// it shows, never what a face-down card hides.
namespace a11y {

enum class CardState { FaceDown, First, Unpaired, Found };

// The short Italian name of a face picture (bitmap 1-12); empty for any other number.
QString faceName(int bitmap);
// From what the card shows and what the game says of it: found, or the waiting first card
// of a pair, which both stay disabled.
CardState cardState(const Card &card, bool found);
// index is the card's index 0-23; the face is only said when the card is face up.
QString cardName(int index, CardState state, int bitmap);
QString cardDescription(CardState state);
// For one of the cards that complete a board, it says so too.
QString cardDescription(CardState state, bool completesBoard);

// What a turn of card `card` did: the face it shows (bitmap 1-12), whether it made a pair,
// and on a completed board, the boards completed so far. turn is never NotTurned.
QString turnAnnouncement(int card, int bitmap, Turn turn, int boardsCompleted);
// The time left and the boards completed.
QString statusAnnouncement(TimeLeft timeLeft, int boardsCompleted);
// The key that has them read out.
inline constexpr int statusKey = Qt::Key_T;

// Keeps the cards' accessible names and descriptions up to date with the game. Lives as
// long as the window that owns the cards.
class CardAccess : public QObject {
public:
    CardAccess(const std::array<PictureButton *, cardCount> &cards, const PlayedGame &game,
               QObject *parent);

    // Renames every card whose state changed.
    void update();
    // Renames one card if its state changed; the others keep theirs.
    void update(int index);
    // Runs a turn with the names held still, then renames once: a screen reader hears
    // the outcome of a click, not the steps the game takes to reach it.
    void turn(const std::function<void()> &step);

private:
    std::array<PictureButton *, cardCount> cards;
    const PlayedGame &game;
    bool holding = false;
};

} // namespace a11y
