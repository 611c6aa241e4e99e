#include "window/form1.h"

#include "window/captions.h"

#include <QtGlobal>

int Form1::cardValue(int index) const {
    // Captions written by the deal are 0 to 11; anything else is clamped, never undefined.
    return int(qBound(-32768.0, leadingNumber(CMDOK[index]->text()), 32767.0));
}

void Form1::CMDOK_Click(int index) {
    for (int i = 0; i < 24; ++i) {
        if (CMDOK[i]->isPlayable())
            setCardPicture(i, {PictureRef::Kind::Icon, dorso});
    }
    fase = fase + 1;
    if (fase == 3)
        fase = 1;
    valore = cardValue(index);
    setCardPicture(index, {PictureRef::Kind::Bitmap, valore + 1});

    if (fase == 1) {
        prima = index;
        CMDOK[index]->setPlayable(false);
        return;
    }
    CMDOK[index]->setPlayable(false);
    valoreprimo = cardValue(prima);
    if (valore != valoreprimo) {
        CMDOK[index]->setPlayable(true);
        CMDOK[prima]->setPlayable(true);
    }
    progress(prima);
}

// A turned card keeps the focus, so a screen reader speaks what it shows; a mouse click
// brings the focus along.
void Form1::keepFocusOnCards(int clicked) {
    CMDOK[clicked]->setFocus(Qt::OtherFocusReason);
}
