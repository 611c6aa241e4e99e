#include "window/form1.h"

#include "window/captions.h"

#include <QtGlobal>

int Form1::cardValue(int index) const {
    // Captions written by the deal are 0 to 11; anything else is clamped, never undefined.
    return int(qBound(-32768.0, leadingNumber(CMDOK[index]->text()), 32767.0));
}

void Form1::CMDOK_Click(int index) {
    for (int i = 0; i < 24; ++i) {
        if (CMDOK[i]->isEnabled())
            setCardPicture(i, {PictureRef::Kind::Icon, dorso});
    }
    fase = fase + 1;
    if (fase == 3)
        fase = 1;
    valore = cardValue(index);
    setCardPicture(index, {PictureRef::Kind::Bitmap, valore + 1});

    if (fase == 1) {
        prima = index;
        CMDOK[index]->setEnabled(false);
        return;
    }
    CMDOK[index]->setEnabled(false);
    valoreprimo = cardValue(prima);
    if (valore != valoreprimo) {
        CMDOK[index]->setEnabled(true);
        CMDOK[prima]->setEnabled(true);
    }
    progress(prima);
}

// Disabling the focused card lets Qt pass the focus on to any control, the exit button
// included; keep it on the clicked card, or the next one that can still be turned.
void Form1::keepFocusOnCards(int clicked) {
    for (int step = 0; step < 24; ++step) {
        PictureButton *card = CMDOK[(clicked + step) % 24];
        if (card->isEnabled()) {
            card->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}
