#include "game/captions.h"
#include "game/deal.h"
#include "game/form1.h"

float Form1::draw(int range) {
    random.randomize();
    return float(int(random.rnd() * range));
}

void Form1::CommandButton2_Click() {
    dealHalf(0);
    form.CommandButton2Enabled = false;
    CommandButton4_Click();
}

void Form1::CommandButton4_Click() {
    dealHalf(12);
    form.CommandButton4Enabled = false;
}

// Each half draws its own twelve values; the other half's are discarded.
void Form1::dealHalf(int firstCard) {
    for (int k = 0; k < 24; ++k)
        setCardEnabled(k, true);
    for (int s = 0; s < 12; ++s)
        valori[s] = draw(12);
    for (int pass = 0; pass < 236; ++pass)
        matrice();
    for (int k = 0; k < 12; ++k)
        setCardCaption(firstCard + k, decimalText(int(valori[k])));
}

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
