#pragma once

#include "platform/seams.h"
#include "play/deal.h"
#include "window/widgets.h"

#include <QMainWindow>

#include <array>

class QTimer;
namespace a11y {
class Announcer;
class CardAccess;
} // namespace a11y

// The one window of the game. It owns every control and all game state for the whole
// run; its handlers are spread over the files of the subsystems that own them.
class Form1 : public QMainWindow {
    Q_OBJECT

public:
    static QString applicationTitle() { return QStringLiteral("Memoria"); }

    Form1(Dialogs &dialogs, Random &random, Ending &ending, QString recordDirectory,
          QWidget *parent = nullptr);

    // Start-up: runs once, before the window is first shown.
    void Form_Load();

    // Handlers of the controls the player uses.
    void CMDOK_Click(int index);
    void cmdexit_Click();
    void Timer1_Timer();
    void help_Click();

    // Procedures other handlers call.
    void avviatempo();
    QString GetSystemDir() const;
    QString Leggifiletxt(const QString &nomefile) const;
    void CommandButton2_Click();
    void CommandButton4_Click();
    void matrice();
    void Command2_Click();
    void cmdnew_Click();
    void finegioco();

    PictureButton *card(int index) const { return CMDOK[index]; }
    int cardValue(int index) const;

    // Controls the player never sees exist only as their state.
    struct Unseen {
        QString lblcelle = QStringLiteral("24");
        bool cmdnewEnabled = false;
        bool CommandButton2Enabled = true;
        bool CommandButton4Enabled = true;
    };
    const Unseen &unseen() const { return hidden; }
    int currentBack() const { return dorso; }
    bool hasBackgroundPicture() const { return board->hasBackgroundPicture(); }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void buildMenus();
    void stackControls();

    Dialogs::Answer inform(const QString &text);
    void fatal(const class RecordFileError &error);
    void setCardPicture(int index, PictureRef ref);
    void progress(int current);
    void keepFocusOnCards(int clicked);
    float draw(int range);
    void dealHalf(int firstCard);
    void recordAndEnd();
    bool recordBeaten() const;
    void salvarecord();
    void endProgram(int status);

    QString recordPath(const QString &name) const;

    Dialogs &dialogs;
    Random &random;
    Ending &ending;
    const QString recordDirectory;

    // Controls.
    std::array<PictureButton *, 24> CMDOK{};
    PictureButton *cmdexit = nullptr;
    Label *lblconto = nullptr;
    Label *lblconto1 = nullptr;
    Label *lblnome = nullptr;
    Label *lblnome1 = nullptr;
    Label *lblpunti = nullptr;
    ClientArea *board = nullptr;
    QWidget *Frame1 = nullptr;
    QTimer *Timer1 = nullptr;
    a11y::CardAccess *cardAccess = nullptr;
    a11y::Announcer *announcer = nullptr;
    Unseen hidden;

    // Game state.
    Valori valori{};
    int dorso = 0;
    QString cartella;
    int ore = 0;
    int minuti = 0;
    float secondi = 0;
    int valore = 0;
    int valoreprimo = 0;
    int fase = 0;
    int prima = 0;
    int celle = 0;
    int quadri = 0;
    int Command2Counter = 0;
    QString testo;

    // Once the game is ending, ticks and exits do nothing more.
    bool gameEnding = false;
    bool exitAsked = false;
};
