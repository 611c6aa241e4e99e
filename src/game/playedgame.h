#pragma once

// A game as its window sees it: the state to draw, what changed, and the player's acts.
// The window cannot tell where the rules run: in this process (LocalGame) or in the record
// service (RemoteGame).

#include "game/form1.h"
#include "game/timeleft.h"

#include <QObject>

#include <optional>

class PlayedGame : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Played in the record service, the cards' captions are empty: a card's value never
    // leaves the service. A window draws the pictures, the enabled flags, the labels and the
    // window caption, and what the game says of each card.
    virtual const FormState &state() const = 0;
    // The first card of the pair in play, while it waits for its second.
    virtual std::optional<int> firstCard() const = 0;
    // Whether card index's pair is found on this board.
    virtual bool found(int index) const = 0;
    // The boards completed.
    virtual int score() const = 0;
    virtual TimeLeft timeLeft() const = 0;

    // A click or Space on card index (0-23); a disabled card is not turned.
    virtual ClickOutcome CMDOK_Click(int index) = 0;
    virtual void cmdexit_Click() = 0;
    virtual void help_Click() = 0;

signals:
    void cardChanged(int index);
    void labelChanged(Label label);
    void captionChanged();
    void backgroundChanged();
};
