#include "game/captions.h"
#include "game/form1.h"

void Form1::progress(int current) {
    // The window is always enabled while a card click is handled: n counts the enabled
    // cards.
    int n = 0;
    for (const Card &card : form.CMDOK) {
        if (card.enabled)
            ++n;
    }
    if (celle < 22)
        celle = 24 - n;
    Command2_Click();
    form.lblcelle = decimalText(celle);

    bool complete = !form.CMDOK[current].enabled;
    for (int i = 0; i <= 6; ++i)
        complete = complete && !form.CMDOK[i].enabled;
    if (complete) {
        form.cmdnewEnabled = true;
        cmdnew_Click();
    }
}

// A short busy pause between updating the counter and storing it.
void Form1::Command2_Click() {
    Command2Counter = 0;
    do {
        Command2Counter = Command2Counter + 1;
        Command2Counter = Command2Counter + 1;
    } while (Command2Counter <= 25000);
}

void Form1::cmdnew_Click() {
    setLabel(Label::lblconto1, decimalText(quadri));
    setCaption(QStringLiteral(" Allena la tua memoria e che la forza sia con te "));
    dorso = int(draw(22)) + 1;
    for (int i = 0; i < 24; ++i)
        setCardPicture(i, PictureRef::back(dorso));
    celle = wholeNumber(form.lblcelle).value_or(celle);
    CommandButton2_Click();
    form.cmdnewEnabled = false;
    quadri = quadri + 1;
}
