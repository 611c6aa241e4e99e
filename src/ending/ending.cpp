#include "window/form1.h"

#include "ending/recordsave.h"
#include "window/captions.h"
#include "window/recordfiles.h"

void Form1::finegioco() {
    // The clock keeps ticking under the goodbye box; one goodbye is enough.
    gameEnding = true;
    inform(QStringLiteral("Ciao a presto. Ore ") + lblnome1->caption());
    valore = 1;
    while (valore <= 1000)
        valore = valore + 1;
    recordAndEnd();
}

void Form1::cmdexit_Click() {
    if (gameEnding || exitAsked)
        return;
    exitAsked = true;
    const Dialogs::Answer answer =
        dialogs.messageBox({.text = QStringLiteral("Vuoi veramente lasciarmi  ?"),
                            .title = QStringLiteral("Uscire dal programma"),
                            .buttons = Message::Buttons::YesNo,
                            .icon = Message::Icon::Question,
                            .defaultNo = true});
    exitAsked = false;
    // The time may have run out while the question was open.
    if (answer == Dialogs::Answer::No || gameEnding)
        return;
    gameEnding = true;
    recordAndEnd();
}

// Both ways out: a score of no board is 0, and only a beaten record is saved.
void Form1::recordAndEnd() {
    if (lblconto1->caption().isEmpty())
        lblconto1->setCaption(QStringLiteral("0"));
    if (!recordBeaten()) {
        endProgram(0);
        return;
    }
    salvarecord();
}

// A tie is not a record.
bool Form1::recordBeaten() const {
    const double record = leadingNumber(lblpunti->caption());
    const int score = wholeNumber(lblconto1->caption()).value_or(0);
    return !(record >= score);
}

void Form1::salvarecord() {
    try {
        testo = lblconto1->caption();
        recordfiles::save(recordPath(recordfiles::scoreName), testo,
                          recordPath(recordfiles::holderName), lblnome1->caption());
        testo = lblnome1->caption();
    } catch (const RecordFileError &error) {
        fatal(error);
        return;
    }
    inform(QStringLiteral("Ok ho registrato il tuo record, C A M P I O N E\""));
    endProgram(0);
}
