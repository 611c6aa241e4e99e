#include "game/captions.h"
#include "game/form1.h"

#include "lab/lab.h"

#include <QFile>

#include <cstdlib>

// Only a game that can put a record in the outbox shows the lab's: the one in the record
// service. The local copy is what memoria-lab-sync last brought from the server; the game
// never waits for the network.
void Form1::showLabRecord(records::Pair &shown) {
    if (!labOffer || !unsavable.isEmpty())
        return;
    const auto lab = lab::Lab(QFile::encodeName(cartella).toStdString()).shown();
    if (!lab)
        return;
    labShown = true;
    localRecord = leadingNumber(recordFileText(shown.score));
    shown = {lab->score, lab->holder};
}

bool Form1::localRecordBeaten() const {
    return labShown && !(localRecord >= score());
}

// The computer's files are saved already, if beaten; the box is for the record shown.
void Form1::tellLabRecord() {
    if (recordBeaten()) {
        if (labOffer(score(), form[Label::lblnome1]))
            inform(QStringLiteral("Ok ho registrato il tuo record, C A M P I O N E\""));
        else
            inform(QStringLiteral("Hai battuto il record, ma non ho potuto registrarlo: %1.")
                       .arg(QStringLiteral("la cartella del record del laboratorio non si "
                                           "scrive")));
    }
    endProgram(EXIT_SUCCESS);
}
