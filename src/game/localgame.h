#pragma once

#include "game/gameview.h"

class QTimer;

// The core in this process: Form1 itself, and Timer1 ticking it once a second while the
// form has it enabled. The form outlives it.
class LocalGame : public GameView {
    Q_OBJECT

public:
    explicit LocalGame(Form1 &form, QObject *parent = nullptr);

    const FormState &state() const override { return form.state(); }
    std::optional<int> firstCard() const override { return form.firstCard(); }
    int score() const override { return form.score(); }
    TimeLeft timeLeft() const override { return form.timeLeft(); }

    Turned CMDOK_Click(int index) override;
    void cmdexit_Click() override { form.cmdexit_Click(); }
    void help_Click() override { form.help_Click(); }

private:
    void switchTimer(bool on);

    Form1 &form;
    QTimer *Timer1 = nullptr;
};
