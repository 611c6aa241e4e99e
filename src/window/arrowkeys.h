#pragma once

#include "game/board.h"
#include "window/picturebutton.h"

#include <QObject>

#include <array>
#include <functional>

// The card the arrow key moves the focus to from card `from`, as the cards stand on
// screen, passing over cards that cannot take the focus; -1 at the edge of the grid, or
// for a key that is no arrow.
int arrowTarget(int from, int key, const std::function<bool(int)> &canFocus);

// Moves the focus between the cards with the arrow keys. The arrows never leave the grid:
// at its edge the focus stays.
class CardArrows : public QObject {
public:
    CardArrows(const std::array<PictureButton *, cardCount> &cards,
               std::function<bool(int)> canFocus, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::array<PictureButton *, cardCount> cards;
    std::function<bool(int)> canFocus;
};
