#include "game/captions.h"
#include "game/form1.h"

int Form1::cardValue(int index) const {
    return valueOfCaption(form.CMDOK[index].caption);
}

void Form1::CMDOK_Click(int index) {
    for (int i = 0; i < 24; ++i) {
        if (form.CMDOK[i].enabled)
            setCardPicture(i, PictureRef::back(dorso));
    }
    fase = fase + 1;
    if (fase == 3)
        fase = 1;
    valore = cardValue(index);
    setCardPicture(index, PictureRef::face(valore));

    if (fase == 1) {
        prima = index;
        setCardEnabled(index, false);
        return;
    }
    setCardEnabled(index, false);
    valoreprimo = cardValue(prima);
    if (valore != valoreprimo) {
        setCardEnabled(index, true);
        setCardEnabled(prima, true);
    }
    progress(prima);
}
