/*
 * Starts the game's form: it deals the backs, asks the player's name, starts the clock and shows
 * the stored record. The record directory must be known and its files created before they are
 * read. A RecordFileError on that path goes to fatal(), which stops the clock, tells the player
 * and ends the program with status 1.
 */
#include "window/form1.h"

#include "clock/timeleft.h"
#include "window/pictures.h"
#include "window/recorddir.h"
#include "window/recordfiles.h"

#include <QTimer>

void Form1::Form_Load() {
    setWindowTitle(QStringLiteral(" Allena la tua memoria e che la forza sia con te!"));
    // Picture numbers start at 1, hence the + 1; the same back goes on all 24 cards.
    dorso = int(draw(22)) + 1;
    for (int i = 0; i < 24; ++i)
        setCardPicture(i, {PictureRef::Kind::Icon, dorso});
    CommandButton2_Click();
    // The clock must not run while the name and greeting dialogs wait; avviatempo() starts it
    // after them.
    Timer1->stop();

    const QString nome = dialogs.inputBox(QStringLiteral("Come ti chiami?"), applicationTitle());
    inform(u' ' + nome + QStringLiteral(" vediamo se sei un vero campione  "));
    lblnome1->setCaption(nome);
    avviatempo();
    board->setBackgroundPicture(pictures().picture(
        {PictureRef::Kind::Bitmap, 5}, pictures().naturalSize({PictureRef::Kind::Bitmap, 5}),
        devicePixelRatioF()));
    // recordPath() builds on cartella, so this comes before the first use of a record file.
    cartella = GetSystemDir();

    QString punti, nome2;
    try {
        recordfiles::ensureDirectory(cartella);
        recordfiles::createIfMissing(recordPath(recordfiles::scoreName));
        recordfiles::createIfMissing(recordPath(recordfiles::holderName));
        quadri = 1;
        punti = Leggifiletxt(recordPath(recordfiles::scoreName));
        nome2 = Leggifiletxt(recordPath(recordfiles::holderName));
    } catch (const RecordFileError &error) {
        fatal(error);
        return;
    }
    lblpunti->setCaption(punti);
    lblnome->setCaption(nome2);
    lblconto->setCaption(clockText(ore, minuti, secondi));
}

// Sets the clock to 15 minutes, 900 seconds. Ticks come through the event loop, so none arrives
// before the three fields are set.
void Form1::avviatempo() {
    Timer1->start();
    ore = 0;
    minuti = 15;
    secondi = 0;
    lblconto->setCaption(clockText(ore, 15, secondi));
}

// The configured record directory, closed with "/", so that a file name can be appended directly.
QString Form1::GetSystemDir() const {
    return withTrailingSeparator(recordDirectory);
}

QString Form1::Leggifiletxt(const QString &nomefile) const {
    return recordfiles::readWhole(nomefile);
}

QString Form1::recordPath(const QString &name) const {
    // cartella already ends with the separator.
    return cartella + name;
}

void Form1::fatal(const RecordFileError &error) {
    gameEnding = true;
    // Stopped before the message box, so that the clock does not run on while it waits for an
    // answer.
    Timer1->stop();
    dialogs.messageBox({.text = QStringLiteral("Problema con il file dei record\n%1\n\n%2")
                                    .arg(error.file, error.reason),
                        .title = applicationTitle(),
                        .icon = Message::Icon::Critical});
    endProgram(1);
}

void Form1::endProgram(int status) {
    gameEnding = true;
    ending.end(status);
}
