/*
 * Counts the turned cards after a pair, keeps the count as text in hidden.lblcelle, and deals the
 * next board when this one is complete. cmdnew_Click reads that text back into celle, so it must
 * be written first.
 */
#include "window/form1.h"

#include "window/captions.h"
#include "window/pictures.h"

void Form1::progress(int current) {
    int n = 0;
    for (PictureButton *card : CMDOK) {
        if (card->isPlayable() == isEnabled())
            ++n;
    }
    if (celle < 22)
        celle = 24 - n;
    Command2_Click();
    hidden.lblcelle = decimalText(celle);

    bool complete = !CMDOK[current]->isPlayable();
    for (int i = 0; i <= 6; ++i)
        complete = complete && !CMDOK[i]->isPlayable();
    if (complete) {
        hidden.cmdnewEnabled = true;
        cmdnew_Click();
    }
}

// A short busy pause between updating the counter and storing it.
void Form1::Command2_Click() {
    // Steps by two from 0, so the loop ends with 25002.
    Command2Counter = 0;
    do {
        Command2Counter = Command2Counter + 1;
        Command2Counter = Command2Counter + 1;
    } while (Command2Counter <= 25000);
}

void Form1::cmdnew_Click() {
    lblconto1->setCaption(decimalText(quadri));
    setWindowTitle(QStringLiteral(" Allena la tua memoria e che la forza sia con te "));
    // draw(22) gives 0 to 21, so dorso runs from 1 to 22.
    dorso = int(draw(22)) + 1;
    for (int i = 0; i < 24; ++i)
        setCardPicture(i, {PictureRef::Kind::Icon, dorso});
    celle = wholeNumber(hidden.lblcelle).value_or(celle);
    CommandButton2_Click();
    hidden.cmdnewEnabled = false;
    quadri = quadri + 1;
}
