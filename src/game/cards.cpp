#include "game/captions.h"
#include "game/form1.h"

int Form1::cardValue(int index) const {
    return valueOfCaption(form.CMDOK[index].caption);
}

Turn Form1::CMDOK_Click(int index) {
    // A disabled control raises no click: the first card of the pair in play and the found
    // ones cannot be turned.
    if (!form.CMDOK[index].enabled)
        return Turn::NotTurned;
    for (int i = 0; i < cardCount; ++i) {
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
        return Turn::FirstCard;
    }
    setCardEnabled(index, false);
    valoreprimo = cardValue(prima);
    const bool pair = valore == valoreprimo;
    if (!pair) {
        setCardEnabled(index, true);
        setCardEnabled(prima, true);
    }
    if (progress(prima))
        return Turn::BoardCompleted;
    return pair ? Turn::PairFound : Turn::NotAPair;
}
