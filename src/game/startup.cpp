#include "game/form1.h"

#include "game/captions.h"
#include "game/timeleft.h"

#include <QFile>

void Form1::Form_Load() {
    setCaption(QStringLiteral(" Allena la tua memoria e che la forza sia con te!"));
    dorso = int(draw(22)) + 1;
    for (int i = 0; i < 24; ++i)
        setCardPicture(i, PictureRef::back(dorso));
    CommandButton2_Click();
    setTimer1(false);

    const QString nome = dialogs.inputBox(QStringLiteral("Come ti chiami?"), applicationTitle(),
                                          records::maxNameLength);
    inform(u' ' + nome + QStringLiteral(" vediamo se sei un vero campione  "), 1, nome.size());
    setLabel(Label::lblnome1, nome);
    avviatempo();
    form.backgroundPicture = true;
    emit backgroundChanged();
    cartella = GetSystemDir();

    records::Pair pair;
    try {
        store.emplace(QFile::encodeName(cartella).toStdString(),
                      QFile::encodeName(place.service).toStdString());
        store->createMissing();
        quadri = 1;
        // Both files at once, under the shared lock: never half of another game's save.
        pair = store->read();
    } catch (const records::Failure &failure) {
        fatal(failure);
        return;
    }
    setLabel(Label::lblpunti, recordFileText(pair.score));
    setLabel(Label::lblnome, recordFileText(pair.holder));
    setLabel(Label::lblconto, clockText(ore, minuti, secondi));
}

void Form1::avviatempo() {
    setTimer1(true);
    ore = 0;
    minuti = 15;
    secondi = 0;
    setLabel(Label::lblconto, clockText(ore, 15, secondi));
}

QString Form1::GetSystemDir() const {
    return QString::fromStdString(
        records::withTrailingSeparator(QFile::encodeName(place.directory).toStdString()));
}

void Form1::fatal(const records::Failure &failure) {
    gameEnding = true;
    setTimer1(false);
    const QString problem = failure.subject == records::Failure::Subject::Service
                                ? QStringLiteral("Problema con il servizio dei record")
                                : QStringLiteral("Problema con il file dei record");
    dialogs.messageBox({.text = QStringLiteral("%1\n%2\n\n%3")
                                    .arg(problem, QFile::decodeName(failure.file.c_str()),
                                         QString::fromStdString(failure.reason)),
                        .title = applicationTitle(),
                        .icon = Message::Icon::Critical});
    endProgram(1);
}

void Form1::endProgram(int status) {
    gameEnding = true;
    ending.end(status);
}
