#pragma once

#include "game/playedgame.h"

#include <chrono>

class QTimer;

// The core played in this process, for the window beside it or for the record service's
// host of it: Form1 itself, its changes relayed, and Timer1 ticking it once a second while
// the form has it enabled. The ticks are counted on the monotonic clock: a tick that comes
// late (a busy event loop, a flood of messages) is made up at once, so the clock never
// loses a second. The form outlives it.
class LocalGame : public PlayedGame {
    Q_OBJECT

public:
    // Timer1's interval, as the form sets it.
    static constexpr std::chrono::milliseconds tickInterval{1000};

    explicit LocalGame(Form1 &form, QObject *parent = nullptr);

    const FormState &state() const override { return form.state(); }
    std::optional<int> firstCard() const override { return form.firstCard(); }
    bool found(int index) const override { return form.foundCards()[index]; }
    int score() const override { return form.score(); }
    TimeLeft timeLeft() const override { return form.timeLeft(); }

    ClickOutcome CMDOK_Click(int index) override;
    void cmdexit_Click() override { form.cmdexit_Click(); }
    void help_Click() override { form.help_Click(); }

    // Runs the ticks that are due, late ones included; for a caller that must not wait
    // for the event loop to do it.
    void keepTime();

private:
    void switchTimer(bool on);

    Form1 &form;
    QTimer *Timer1 = nullptr;
    std::chrono::steady_clock::time_point nextTick;
};
