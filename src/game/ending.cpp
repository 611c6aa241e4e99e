#include "game/captions.h"
#include "game/form1.h"

#include <QFile>

#include <cstdlib>

namespace {

// The form's short busy pause after the goodbye, counted in its field valore.
constexpr int goodbyeCount = 1000;

} // namespace

void Form1::finegioco() {
    // The clock keeps ticking under the goodbye box; one goodbye is enough.
    gameEnding = true;
    const QString ciao = QStringLiteral("Ciao a presto. Ore ");
    inform(ciao + form[Label::lblnome1], ciao.size(), form[Label::lblnome1].size());
    valore = 1;
    while (valore <= goodbyeCount)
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
    if (form[Label::lblconto1].isEmpty())
        setLabel(Label::lblconto1, QStringLiteral("0"));
    if (!recordBeaten() && !localRecordBeaten()) {
        endProgram(EXIT_SUCCESS);
        return;
    }
    salvarecord();
}

// The record as it stands, not rounded; a tie is not a record.
bool Form1::recordBeaten() const {
    const double record = leadingNumber(form[Label::lblpunti]);
    return !(record >= score());
}

void Form1::salvarecord() {
    testo = form[Label::lblconto1];
    if (!unsavable.isEmpty()) {
        // Told at the start already; not a failure of the game's.
        inform(QStringLiteral("Hai battuto il record, ma non ho potuto registrarlo: %1.")
                   .arg(unsavable));
        endProgram(EXIT_SUCCESS);
        return;
    }
    if (const QString why = recordVeto ? recordVeto() : QString(); !why.isEmpty()) {
        inform(QStringLiteral("Hai battuto il record, ma non posso registrarlo: %1.").arg(why));
        endProgram(EXIT_SUCCESS);
        return;
    }
    records::Saved saved;
    try {
        // Compared again under the lock: another game may have saved a higher record since
        // this one started. A pasted name may hold controls that no record file may carry.
        saved = store->saveIfBeaten(
            score(), records::withoutControls(form[Label::lblnome1].toUtf8().toStdString()));
    } catch (const records::Failure &failure) {
        fatal(failure);
        return;
    }
    testo = form[Label::lblnome1];
    if (saved == records::Saved::Yes)
        emit recordSaved();
    if (labShown)
        return tellLabRecord();
    if (saved == records::Saved::Yes)
        inform(QStringLiteral("Ok ho registrato il tuo record, C A M P I O N E\""));
    endProgram(EXIT_SUCCESS);
}

// A record file failed: one box that says which and why, then the end with a failure,
// nothing written after it.
void Form1::fatal(const records::Failure &failure) {
    gameEnding = true;
    setTimer1(false);
    dialogs.messageBox({.text = QStringLiteral("Problema con il file dei record\n%1\n\n%2")
                                    .arg(QFile::decodeName(failure.file.c_str()),
                                         QString::fromStdString(failure.reason)),
                        .title = applicationTitle(),
                        .icon = Message::Icon::Critical});
    endProgram(EXIT_FAILURE);
}

void Form1::endProgram(int status) {
    gameEnding = true;
    ending.end(status);
}
