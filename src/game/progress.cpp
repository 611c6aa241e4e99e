#include "game/captions.h"
#include "game/form1.h"

#include <algorithm>

namespace {

// The form stops counting the cells out of play once the count has reached 22 (two cards
// at most still in play), and never counts again. The count shows nowhere; that it equals
// the number of backs is chance.
constexpr int celleCap = 22;
// The form's rule: a board is complete once cards 0-6, the first column and the top card
// of the third, are found; the rest of the board need not be.
constexpr int completingCards = 7;
// Command2_Click's counter steps by two up to this.
constexpr int command2Limit = 25000;

} // namespace

bool Form1::progress(int current) {
    // The window is always enabled while a card click is handled: n counts the enabled
    // cards.
    int n = 0;
    for (const Card &card : form.CMDOK) {
        if (card.enabled)
            ++n;
    }
    if (celle < celleCap)
        celle = cardCount - n;
    Command2_Click();
    form.lblcelle = decimalText(celle);

    bool complete = !form.CMDOK[current].enabled;
    for (int i = 0; i < completingCards; ++i)
        complete = complete && !form.CMDOK[i].enabled;
    if (!complete)
        return false;
    form.cmdnewEnabled = true;
    cmdnew_Click();
    return true;
}

// A short busy pause between updating the counter and storing it.
void Form1::Command2_Click() {
    Command2Counter = 0;
    do {
        Command2Counter = Command2Counter + 1;
        Command2Counter = Command2Counter + 1;
    } while (Command2Counter <= command2Limit);
}

void Form1::cmdnew_Click() {
    setLabel(Label::lblconto1, decimalText(quadri));
    setCaption(QStringLiteral(" Allena la tua memoria e che la forza sia con te "));
    newBack();
    celle = wholeNumber(form.lblcelle).value_or(celle);
    CommandButton2_Click();
    form.cmdnewEnabled = false;
    // The record files hold at most maxScore: the count stops there, so that no score
    // reads as another number for being large.
    quadri = std::min(quadri + 1, records::maxScore);
}

int Form1::score() const {
    return wholeNumber(form[Label::lblconto1]).value_or(0);
}
