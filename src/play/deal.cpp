/*
 * Deals the cards in two halves of twelve values from 0 to 11. Both halves use valori in turn, so
 * each is written to its cards before the next is drawn.
 */
#include "play/deal.h"
#include "window/form1.h"

#include "window/captions.h"

float Form1::draw(int range) {
    random.randomize();
    return float(int(random.rnd() * range));
}

void Form1::CommandButton2_Click() {
    dealHalf(0);
    hidden.CommandButton2Enabled = false;
    CommandButton4_Click();
}

void Form1::CommandButton4_Click() {
    dealHalf(12);
    hidden.CommandButton4Enabled = false;
}

// Each half draws its own twelve values; the other half's are discarded.
void Form1::dealHalf(int firstCard) {
    for (PictureButton *card : CMDOK)
        card->setPlayable(true);
    for (int s = 0; s < 12; ++s)
        valori[s] = draw(12);
    for (int pass = 0; pass < 236; ++pass)
        matrice();
    for (int k = 0; k < 12; ++k)
        CMDOK[firstCard + k]->setText(decimalText(int(valori[k])));
}

// A redraw can match a value compared earlier in the pass, which is why the caller runs many
// passes.
void matrice(Valori &valori, const std::function<float()> &draw) {
    for (int i = 1; i <= 11; ++i) {
        for (int j = i - 1; j >= 0; --j) {
            if (valori[j] == valori[i])
                valori[i] = draw();
        }
    }
}

void Form1::matrice() {
    ::matrice(valori, [this] { return draw(12); });
}
