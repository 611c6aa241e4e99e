#pragma once

// A game as its window sees it: the state to draw, what changed, and the player's acts.
// The window cannot tell where the rules run: in this process (LocalGame) or in the record
// service (RemoteGame).

#include "game/form1.h"
#include "game/timeleft.h"

#include <QObject>

#include <optional>

// What a click on a card did, and the face it showed (bitmap 1-12; 0 when NotTurned).
struct Turned {
    Turn turn = Turn::NotTurned;
    int face = 0;
};

class GameView : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The cards' captions may be empty: a window draws the pictures, the enabled flags, the
    // labels and the window caption, never a card's value.
    virtual const FormState &state() const = 0;
    // The first card of the pair in play, while it waits for its second.
    virtual std::optional<int> firstCard() const = 0;
    // The boards completed.
    virtual int score() const = 0;
    virtual TimeLeft timeLeft() const = 0;

    // A click or Space on card index (0-23); a disabled card is not turned.
    virtual Turned CMDOK_Click(int index) = 0;
    virtual void cmdexit_Click() = 0;
    virtual void help_Click() = 0;

signals:
    void cardChanged(int index);
    void labelChanged(Label label);
    void captionChanged();
    void backgroundChanged();
};
