/*
 * Moves the focus between the cards with the arrow keys. CardArrows filters the cards' key
 * presses, finds the index of the card that got the key and asks arrowTarget() where to go.
 * canFocus is asked anew at each arrow key, so the answer can follow the game.
 */
#include "window/arrowkeys.h"

#include "window/layout.h"

#include <QKeyEvent>

#include <algorithm>
#include <utility>

int arrowTarget(int from, int key, const std::function<bool(int)> &canFocus) {
    int rowStep = 0;
    int columnStep = 0;
    switch (key) {
    case Qt::Key_Up:
        rowStep = -1;
        break;
    case Qt::Key_Down:
        rowStep = 1;
        break;
    case Qt::Key_Left:
        columnStep = -1;
        break;
    case Qt::Key_Right:
        columnStep = 1;
        break;
    default:
        return -1;
    }
    int row = layout::cardRow(from);
    int column = layout::cardColumn(from);
    // Passes over cards that cannot take the focus: going right from column 1 with column 2
    // refused, it tries column 3. Every round moves one cell, so the edge of the grid ends the
    // loop.
    for (;;) {
        row += rowStep;
        column += columnStep;
        if (row < 0 || row >= layout::cardRows || column < 0 || column >= layout::cardColumns)
            return -1;
        const int index = layout::cardAt(row, column);
        if (canFocus(index))
            return index;
    }
}

CardArrows::CardArrows(const std::array<PictureButton *, cardCount> &cards,
                       std::function<bool(int)> canFocus, QObject *parent)
    : QObject(parent)
    , cards(cards)
    , canFocus(std::move(canFocus)) {
    for (PictureButton *card : cards)
        card->installEventFilter(this);
}

bool CardArrows::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto card = std::find(cards.begin(), cards.end(), watched);
    if (card == cards.end())
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Tested before arrowTarget(), whose -1 means both another key and no card that way.
    if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)
        return QObject::eventFilter(watched, event);
    const int target = arrowTarget(int(card - cards.begin()), key, canFocus);
    if (target >= 0)
        cards[target]->setFocus(Qt::OtherFocusReason);
    // An arrow key is used up even without a target: the focus stays, and the card does not get
    // the key.
    return true;
}
