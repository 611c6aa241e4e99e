#include "game/form1.h"

Form1::Form1(Dialogs &dialogs, Random &random, Ending &ending, RecordPlace records, QObject *parent)
    : QObject(parent)
    , dialogs(dialogs)
    , random(random)
    , ending(ending)
    , place(std::move(records)) {}

Form1::~Form1() = default;

// Each setter announces only a real change: every click turns every enabled card to its
// back, and only the cards that change should be drawn again.

void Form1::setCaption(const QString &caption) {
    if (form.caption == caption)
        return;
    form.caption = caption;
    emit captionChanged();
}

void Form1::setLabel(Label label, const QString &text) {
    QString &stored = form.labels[int(label)];
    if (stored == text)
        return;
    stored = text;
    emit labelChanged(label);
}

void Form1::setTimer1(bool on) {
    form.Timer1Enabled = on;
    emit timerSwitched(on);
}

std::optional<int> Form1::firstCard() const {
    // After a first click only that card waits for its pair; every other disabled face is
    // found.
    if (fase == 1 && !form.CMDOK[prima].enabled)
        return prima;
    return std::nullopt;
}

Dialogs::Answer Form1::inform(const QString &text, qsizetype nameAt, qsizetype nameLength) {
    return dialogs.messageBox(
        {.text = text, .title = applicationTitle(), .nameAt = nameAt, .nameLength = nameLength});
}

void Form1::help_Click() {
    inform(QStringLiteral(" Il gioco consiste nello scoprire le figure uguali. Ciao"));
}
