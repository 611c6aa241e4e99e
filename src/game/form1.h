#pragma once

#include "game/deal.h"
#include "game/picture.h"
#include "records/records.h"
#include "seams/seams.h"

#include <QObject>
#include <QString>

#include <array>
#include <optional>

// One card of the control array CMDOK. The caption holds the value as text; enabled means
// the player may turn it.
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
    std::array<Card, 24> CMDOK{};
    std::array<QString, labelCount> labels = {
        QStringLiteral("Label1"), {}, {}, {}, QStringLiteral("1")};
    bool backgroundPicture = false; // bitmap 5 behind the controls
    bool Timer1Enabled = true;

    // Controls the player never sees exist only as their state.
    QString lblcelle = QStringLiteral("24");
    bool cmdnewEnabled = false;
    bool CommandButton2Enabled = true;
    bool CommandButton4Enabled = true;

    const QString &operator[](Label label) const { return labels[int(label)]; }
};

// Where the record files live, and the socket of the service that writes them for every
// user (empty: this process writes them itself).
struct RecordPlace {
    QString directory;
    QString service;
};

// The game: the state of its one form and the form's handlers and procedures, with no
// widget. The handlers live in the files of the subsystems that own them; every change of
// what the player sees is announced, so a window can draw it.
class Form1 : public QObject {
    Q_OBJECT

public:
    static QString applicationTitle() { return QStringLiteral("Memoria"); }

    Form1(Dialogs &dialogs, Random &random, Ending &ending, RecordPlace records,
          QObject *parent = nullptr);
    ~Form1() override;

    const FormState &state() const { return form; }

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
    void CommandButton2_Click();
    void CommandButton4_Click();
    void matrice();
    void Command2_Click();
    void cmdnew_Click();
    void finegioco();

    // The value a card's caption carries, as a turn reads it.
    int cardValue(int index) const;
    int currentBack() const { return dorso; }
    // The first card of the pair in play, while it waits for its second.
    std::optional<int> firstCard() const;

signals:
    void cardChanged(int index);
    void labelChanged(Label label);
    void captionChanged();
    void backgroundChanged();
    void timerSwitched(bool on);

private:
    friend class FormProbe; // tests
    void setCaption(const QString &caption);
    void setLabel(Label label, const QString &text);
    template <typename Field> void setCard(int index, Field Card::*field, const Field &value);
    void setCardPicture(int index, PictureRef picture) { setCard(index, &Card::picture, picture); }
    void setCardEnabled(int index, bool enabled) { setCard(index, &Card::enabled, enabled); }
    void setCardCaption(int index, const QString &caption) {
        setCard(index, &Card::caption, caption);
    }
    void setTimer1(bool on);

    // nameAt, nameLength: where text quotes the player's name, if it does.
    Dialogs::Answer inform(const QString &text, qsizetype nameAt = 0, qsizetype nameLength = 0);
    void fatal(const records::Failure &failure);
    void progress(int current);
    float draw(int range);
    void dealHalf(int firstCard);
    void recordAndEnd();
    bool recordBeaten() const;
    void salvarecord();
    void endProgram(int status);

    Dialogs &dialogs;
    Random &random;
    Ending &ending;
    const RecordPlace place;
    std::optional<records::Store> store;
    FormState form;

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
