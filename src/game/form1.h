#pragma once

// The game's one form, Form1, with no widget: its state as data, and its handlers and
// procedures under the form's own names. A control array is a set of controls that share
// one name and one click handler and are told apart by an index: the cards are the control
// array CMDOK, CMDOK(0) to CMDOK(23), and CMDOK_Click(index) handles a click on any of them.
//
// Where each handler and procedure lives, and what it does:
//   startup.cpp   Form_Load             first board, the name prompt, the clock, the records read;
//                                       without the record service, says the record stays unsaved
//                 avviatempo            sets the clock to 15 minutes and starts it
//                 GetSystemDir          the record directory, ending in a separator
//   deal.cpp      CommandButton2_Click  deals cards 0-11, then has CommandButton4_Click deal
//                 CommandButton4_Click  deals cards 12-23
//                 matrice               one pass that redraws values repeated within a half
//   cards.cpp     CMDOK_Click           turns a card: the first of a pair, a pair or not one
//   progress.cpp  progress              after a second card: the cells counted; is the board done
//                 Command2_Click        a busy wait: a counter runs up, nothing else happens
//                 cmdnew_Click          the next board: the score caption, a back, a deal
//   clock.cpp     Timer1_Timer          a second off the clock each tick; at 00:00:00, the end
//   ending.cpp    finegioco             the time is up: goodbye, the record check, the end
//                 cmdexit_Click         asks whether to leave; on yes, the record check, the end
//                 salvarecord           saves a beaten record, or says why it cannot
//                 fatal                 a record file or the service failed: one box, status 1
//   form1.cpp     help_Click            the Help menu: the rules in one line
//   lab.cpp       showLabRecord         with the lab's record on, the one shown and beaten
//                 tellLabRecord         a beaten lab record goes to the outbox; the box says so

#include "game/board.h"
#include "game/picture.h"
#include "game/timeleft.h"
#include "records/store.h"
#include "seams/seams.h"

#include <QObject>
#include <QString>

#include <array>
#include <bitset>
#include <functional>
#include <optional>

// One card of CMDOK. The caption holds the value as text; enabled means the player may
// turn it.
struct Card {
    QString caption;
    bool enabled = true;
    PictureRef picture;
};

// The labels whose captions other handlers write and read back.
enum class Label { lblconto, lblconto1, lblnome, lblnome1, lblpunti };
inline constexpr int labelCount = 5;

// Everything of the form that the player can see, as data; the window draws it.
struct FormState {
    QString caption; // the window's
    std::array<Card, cardCount> CMDOK{};
    std::array<QString, labelCount> labels = {
        QStringLiteral("Label1"), {}, {}, {}, QStringLiteral("1")};
    bool backgroundPicture = false; // bitmap 5 behind the controls
    bool Timer1Enabled = true;

    // Controls the player never sees exist only as their state.
    QString lblcelle = QString::number(cardCount);
    bool cmdnewEnabled = false;
    bool CommandButton2Enabled = true;
    bool CommandButton4Enabled = true;

    const QString &operator[](Label label) const { return labels[int(label)]; }
};

// What a click on a card did.
enum class Turn {
    NotTurned,     // the card may not be turned: nothing changed
    FirstCard,     // the first card of a pair, face up and waiting for its second
    PairFound,     // the second card matches the first: both stay face up
    NotAPair,      // the second card does not match: both turn back at the next click
    BoardCompleted // a pair that completed the board: the next board is dealt already
};

// What a click on a card did, whole: all a window needs to show it, so that no window
// works it out from the cards.
struct ClickOutcome {
    Turn turn = Turn::NotTurned;
    int face = 0;                 // the bitmap it showed, 1-12; 0 when NotTurned
    std::optional<int> first;     // the first card of the pair in play, waiting for its second
    std::bitset<cardCount> found; // the cards whose pair is found: face up for good
    int score = 0;                // the boards completed
};

// Where the record files live, and whether this game may save in them.
struct RecordPlace {
    QString directory;
    // Why this game's record cannot be saved, if it cannot (the record service writes the
    // files, and this game is not played there): the record shows as the files hold it,
    // and the player is told. Empty: this process writes them itself.
    QString unsavable = {};
    // Whether a save adds the record to the history that annulla takes records back from:
    // the service's saves do; a game in the window's own process keeps only the files.
    bool keepsHistory = false;
};

// The game: the state of its one form and the form's handlers and procedures, with no
// widget. The handlers live in the files of the subsystems that own them; every change of
// what the player sees is announced, so a window can draw it.
class Form1 : public QObject {
    Q_OBJECT

public:
    static QString applicationTitle() { return QStringLiteral("Memoria"); }
    static QString namePrompt() { return QStringLiteral("Come ti chiami?"); }

    Form1(Dialogs &dialogs, Random &random, Ending &ending, RecordPlace records,
          QObject *parent = nullptr);
    ~Form1() override;

    const FormState &state() const { return form; }

    // Start-up: runs once, before the window is first shown.
    void Form_Load();

    // Handlers of the controls the player uses.
    ClickOutcome CMDOK_Click(int index);
    void cmdexit_Click();
    void Timer1_Timer();
    void help_Click();

    // Procedures other handlers call; the deal's, which tests drive on their own.
    void CommandButton2_Click();
    void matrice();

    // The value a card's caption carries, as a turn reads it.
    int cardValue(int index) const;
    int currentBack() const { return dorso; }
    // The boards completed, as the game saves them at the end.
    int score() const;
    TimeLeft timeLeft() const { return {ore, minuti, secondi}; }
    // The first card of the pair in play, while it waits for its second.
    std::optional<int> firstCard() const;
    // The cards whose pair is found on this board.
    std::bitset<cardCount> foundCards() const;
    // What a click that turned nothing tells: the board as it stands.
    ClickOutcome standing() const { return outcome(Turn::NotTurned, 0); }
    // Asked once a beaten record is about to be saved: why it may not be kept (the game
    // was not played as a person plays), or empty. The player is told, nothing is saved.
    void setRecordVeto(std::function<QString()> veto) { recordVeto = std::move(veto); }
    // The last save had to take the reserve of a full disk.
    bool savedInReserve() const { return store && store->reserveTaken(); }
    // Why the last save could not add the record to the history, or empty.
    std::string historyTrouble() const { return store ? store->historyTrouble() : std::string(); }
    // Where a beaten lab record goes (the outbox, with the evidence of the game); false if
    // it could not. Without it, or with the lab off, the game knows the computer's record
    // alone. Set before Form_Load.
    using LabOffer = std::function<bool(int score, const QString &name)>;
    void offerToLab(LabOffer offer) { labOffer = std::move(offer); }

signals:
    void cardChanged(int index);
    void labelChanged(Label label);
    void captionChanged();
    void backgroundChanged();
    void timerSwitched(bool on);
    // A beaten record is in the files, before the player is told.
    void recordSaved();

private:
    friend class FormProbe; // tests
    // Procedures only the form's own handlers call.
    void avviatempo();
    QString GetSystemDir() const;
    void CommandButton4_Click();
    void Command2_Click();
    void cmdnew_Click();
    void finegioco();
    void setCaption(const QString &caption);
    void setLabel(Label label, const QString &text);
    template <typename Field> void setCard(int index, Field Card::*field, const Field &value);
    void setCardPicture(int index, PictureRef picture) { setCard(index, &Card::picture, picture); }
    void setCardEnabled(int index, bool enabled) { setCard(index, &Card::enabled, enabled); }
    void setCardCaption(int index, const QString &caption) {
        setCard(index, &Card::caption, caption);
    }
    void setTimer1(bool on);
    ClickOutcome outcome(Turn turn, int face) const;

    // nameAt, nameLength: where text quotes the player's name, if it does.
    Dialogs::Answer inform(const QString &text, qsizetype nameAt = 0, qsizetype nameLength = 0);
    void fatal(const records::Failure &failure);
    // True when the pair completed the board and the next one is dealt.
    bool progress(int current);
    void newBack();
    float draw(int range);
    void dealHalf(int firstCard);
    void recordAndEnd();
    bool recordBeaten() const;
    void salvarecord();
    void endProgram(int status);
    // lab.cpp: with the lab's record on, it is the one shown and the one a game must beat
    // for the record box; the computer's record is still saved when beaten.
    void showLabRecord(records::Pair &shown);
    bool localRecordBeaten() const;
    void tellLabRecord();

    Dialogs &dialogs;
    Random &random;
    Ending &ending;
    const RecordPlace place;
    std::optional<records::Store> store;
    // Why this game's record cannot be saved (the service could not be reached at
    // start-up); empty if it can.
    QString unsavable = {};
    std::function<QString()> recordVeto;
    FormState form;
    LabOffer labOffer;
    bool labShown = false;
    double localRecord = 0; // with the lab's record shown, the computer's

    // Fields of the form.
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

// Announces only a real change, as every setter of the form does.
template <typename Field> void Form1::setCard(int index, Field Card::*field, const Field &value) {
    Field &stored = form.CMDOK[index].*field;
    if (stored == value)
        return;
    stored = value;
    emit cardChanged(index);
}
