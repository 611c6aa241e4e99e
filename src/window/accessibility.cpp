/*
 * Turns the state of the cards into Italian texts for assistive technology. The free functions
 * build the texts: cardState() sorts a card into one of four states, from which its name and
 * description follow, and the announcements reuse the card's name. CardAccess reads the game and
 * writes these texts to the buttons, holding them still while a turn is under way. It keeps a
 * reference to the game and plain pointers to the buttons, so both must outlive its use.
 */
#include "window/accessibility.h"

#include "game/timeleft.h"
#include "window/layout.h"

#include <iterator>

namespace a11y {

// Pictures count from 1 and the array from 0: 1 gives "fiore", 12 gives "luna", while 0 and 13
// give an empty text.
QString faceName(int bitmap) {
    static const char *const names[] = {"fiore",  "pesce", "gatto",    "mela", "casa",  "sole",
                                        "albero", "razzo", "farfalla", "auto", "barca", "luna"};
    static_assert(std::size(names) == faceCount);
    return bitmap >= 1 && bitmap <= faceCount ? QString::fromLatin1(names[bitmap - 1]) : QString();
}

// The order of the tests matters. A found card and a waiting first card are both disabled, so
// found has to be asked before enabled can tell First from Unpaired.
CardState cardState(const Card &card, bool found) {
    if (!card.picture.isFace())
        return CardState::FaceDown;
    if (found)
        return CardState::Found;
    return card.enabled ? CardState::Unpaired : CardState::First;
}

QString cardName(int index, CardState state, int bitmap) {
    // Numbered in Tab order, placed as the pupil sees the grid.
    const QString place = QStringLiteral("Carta %1, riga %2, colonna %3")
                              .arg(index + 1)
                              .arg(layout::cardRow(index) + 1)
                              .arg(layout::cardColumn(index) + 1);
    // The face-down name leaves bitmap out, so callers may pass whatever number the picture has
    // without giving a card away.
    switch (state) {
    case CardState::FaceDown:
        return place + QStringLiteral(", coperta");
    case CardState::First:
    case CardState::Unpaired:
        return place + QStringLiteral(", scoperta: ") + faceName(bitmap);
    case CardState::Found:
        return place + QStringLiteral(", trovata: ") + faceName(bitmap);
    }
    return place;
}

QString cardDescription(CardState state, bool completesBoard) {
    const QString what = cardDescription(state);
    return completesBoard
               ? what + QStringLiteral(
                            ". Con la stella: una delle sette carte che completano il quadro")
               : what;
}

QString cardDescription(CardState state) {
    switch (state) {
    case CardState::FaceDown:
        return QStringLiteral("Coperta: premi Spazio per scoprirla, T per il tempo");
    case CardState::First:
        return QStringLiteral("Scoperta, prima carta della coppia: cerca quella uguale");
    case CardState::Unpaired:
        return QStringLiteral("Scoperta, non fa coppia: si copre alla prossima carta");
    case CardState::Found:
        return QStringLiteral("Trovata: fa coppia con la carta uguale");
    }
    return {};
}

// The name is built with First whatever the turn was, since First and Unpaired read the same
// there; the outcome follows as its own sentence. Card 4 with bitmap 2 and NotAPair starts with
// "Carta 5" and ends with "scoperta: pesce. Non fa coppia". A completed board is also a pair, so
// it gets both sentences.
QString turnAnnouncement(int card, int bitmap, Turn turn, int boardsCompleted) {
    QString text = cardName(card, CardState::First, bitmap);
    if (turn == Turn::PairFound || turn == Turn::BoardCompleted)
        text += QStringLiteral(". Coppia trovata");
    else if (turn == Turn::NotAPair)
        text += QStringLiteral(". Non fa coppia");
    if (turn == Turn::BoardCompleted)
        text += QStringLiteral(". Quadro completato! Quadri completati: %1. Nuove carte, tutte "
                               "da scoprire")
                    .arg(boardsCompleted);
    return text;
}

QString statusAnnouncement(TimeLeft timeLeft, int boardsCompleted) {
    return QStringLiteral("Tempo restante: %1. Quadri completati: %2")
        .arg(clockText(timeLeft))
        .arg(boardsCompleted);
}

CardAccess::CardAccess(const std::array<PictureButton *, cardCount> &cards, const PlayedGame &game,
                       QObject *parent)
    : QObject(parent)
    , cards(cards)
    , game(game) {
    update();
}

void CardAccess::update() {
    for (int i = 0; i < int(cards.size()); ++i)
        update(i);
}

void CardAccess::update(int index) {
    // Updates asked for during a turn are dropped, not queued; the full update at the end of
    // turn() makes up for them.
    if (holding)
        return;
    PictureButton *card = cards[index];
    const Card &shown = game.state().CMDOK[index];
    const CardState state = cardState(shown, game.found(index));
    const QString name = cardName(index, state, shown.picture.number);
    const QString description = cardDescription(state, layout::completesBoard(index));
    // Setting a text tells assistive technology it changed; say so only when it did.
    if (card->accessibleName() != name)
        card->setAccessibleName(name);
    if (card->accessibleDescription() != description)
        card->setAccessibleDescription(description);
}

// Calls may nest: only the outermost one finds holding false, so only it releases the names and
// updates all the cards, once the whole step is done.
void CardAccess::turn(const std::function<void()> &step) {
    const bool outer = !holding;
    holding = true;
    step();
    if (outer) {
        holding = false;
        update();
    }
}

} // namespace a11y
