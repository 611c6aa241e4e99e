#include "game/captions.h"
#include "game/deal.h"
#include "game/form1.h"

namespace {

// The form's count of de-duplication passes per half. One pass can leave a repeated value
// (see matrice); after this many, a repeat that survives them all is vanishingly rare.
constexpr int dealPasses = 236;

} // namespace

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
    dealHalf(faceCount);
    form.CommandButton4Enabled = false;
}

// Each half draws its own twelve values; the other half's are discarded.
void Form1::dealHalf(int firstCard) {
    for (int k = 0; k < cardCount; ++k)
        setCardEnabled(k, true);
    for (int s = 0; s < faceCount; ++s)
        valori[s] = draw(faceCount);
    for (int pass = 0; pass < dealPasses; ++pass)
        matrice();
    for (int k = 0; k < faceCount; ++k)
        setCardCaption(firstCard + k, decimalText(int(valori[k])));
}

void matrice(Valori &valori, const std::function<float()> &draw) {
    for (int i = 1; i < faceCount; ++i) {
        for (int j = i - 1; j >= 0; --j) {
            if (valori[j] == valori[i])
                valori[i] = draw();
        }
    }
}

void Form1::matrice() {
    ::matrice(valori, [this] { return draw(faceCount); });
}
