#include "game/form1.h"

#include "game/captions.h"
#include "game/timeleft.h"

#include <QFile>

namespace {

// How long a game lasts.
constexpr int gameMinutes = 15;

} // namespace

void Form1::Form_Load() {
    setCaption(QStringLiteral(" Allena la tua memoria e che la forza sia con te!"));
    newBack();
    CommandButton2_Click();
    setTimer1(false);

    const QString nome = dialogs.inputBox(namePrompt(), applicationTitle(), records::maxNameLength);
    const QString before = QStringLiteral(" ");
    inform(before + nome + QStringLiteral(" vediamo se sei un vero campione  "), before.size(),
           nome.size());
    setLabel(Label::lblnome1, nome);
    avviatempo();
    form.backgroundPicture = true;
    emit backgroundChanged();
    cartella = GetSystemDir();

    records::Pair pair;
    try {
        store.emplace(QFile::encodeName(cartella).toStdString());
        store->setKeepsHistory(place.keepsHistory);
        // Where only the service writes the record, a game played elsewhere still plays: the
        // game is the point, the record a bonus.
        unsavable = place.unsavable;
        if (unsavable.isEmpty())
            store->createMissing();
        quadri = 1;
        // Both files as one save left them: never half of another game's save. Files no
        // one could create show as no record yet.
        pair = store->read(unsavable.isEmpty() ? records::Missing::Fails
                                               : records::Missing::ReadsEmpty);
    } catch (const records::Failure &failure) {
        fatal(failure);
        return;
    }
    showLabRecord(pair);
    setLabel(Label::lblpunti, recordFileText(pair.score));
    setLabel(Label::lblnome, recordFileText(pair.holder));
    setLabel(Label::lblconto, clockText(ore, minuti, secondi));
    if (!unsavable.isEmpty()) {
        // As for every box of the start-up, the clock is off while it is open.
        setTimer1(false);
        inform(QStringLiteral("Puoi giocare, ma il record di questa partita non potrà essere "
                              "registrato: %1.")
                   .arg(unsavable));
        setTimer1(true);
    }
}

// Every card shows the same back, drawn anew for each board.
void Form1::newBack() {
    dorso = PictureRef::firstNumber + int(draw(backCount));
    for (int i = 0; i < cardCount; ++i)
        setCardPicture(i, PictureRef::back(dorso));
}

void Form1::avviatempo() {
    setTimer1(true);
    ore = 0;
    minuti = gameMinutes;
    secondi = 0;
    setLabel(Label::lblconto, clockText(ore, gameMinutes, secondi));
}

QString Form1::GetSystemDir() const {
    return QString::fromStdString(
        records::withTrailingSeparator(QFile::encodeName(place.directory).toStdString()));
}
