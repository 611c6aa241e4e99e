#include "game/captions.h"
#include "game/form1.h"

int Form1::cardValue(int index) const {
    return valueOfCaption(form.CMDOK[index].caption);
}

ClickOutcome Form1::CMDOK_Click(int index) {
    // A disabled control raises no click: the first card of the pair in play and the found
    // ones cannot be turned.
    if (!form.CMDOK[index].enabled)
        return outcome(Turn::NotTurned, 0);
    for (int i = 0; i < cardCount; ++i) {
        if (form.CMDOK[i].enabled)
            setCardPicture(i, PictureRef::back(dorso));
    }
    fase = fase + 1;
    if (fase == 3)
        fase = 1;
    valore = cardValue(index);
    const PictureRef face = PictureRef::face(valore);
    setCardPicture(index, face);

    if (fase == 1) {
        prima = index;
        setCardEnabled(index, false);
        return outcome(Turn::FirstCard, face.number);
    }
    setCardEnabled(index, false);
    valoreprimo = cardValue(prima);
    const bool pair = valore == valoreprimo;
    if (!pair) {
        setCardEnabled(index, true);
        setCardEnabled(prima, true);
    }
    if (progress(prima))
        return outcome(Turn::BoardCompleted, face.number);
    return outcome(pair ? Turn::PairFound : Turn::NotAPair, face.number);
}

ClickOutcome Form1::outcome(Turn turn, int face) const {
    return {turn, face, firstCard(), foundCards(), score()};
}

std::bitset<cardCount> Form1::foundCards() const {
    // Every face the player may no longer turn is found, but the first card of a pair.
    std::bitset<cardCount> found;
    const std::optional<int> first = firstCard();
    for (int i = 0; i < cardCount; ++i)
        found[i] = !form.CMDOK[i].enabled && form.CMDOK[i].picture.isFace() && first != i;
    return found;
}
