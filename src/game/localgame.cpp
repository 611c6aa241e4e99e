#include "game/localgame.h"

#include <QTimer>

namespace {

using Clock = std::chrono::steady_clock;

// A timer may fire a little before its time as the monotonic clock reads it: a tick that
// close is due.
constexpr auto earlyTick = std::chrono::milliseconds(10);

} // namespace

LocalGame::LocalGame(Form1 &form, QObject *parent)
    : PlayedGame(parent)
    , form(form) {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(tickInterval);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &LocalGame::keepTime);
    connect(&form, &Form1::timerSwitched, this, &LocalGame::switchTimer);
    connect(&form, &Form1::cardChanged, this, &PlayedGame::cardChanged);
    connect(&form, &Form1::labelChanged, this, &PlayedGame::labelChanged);
    connect(&form, &Form1::captionChanged, this, &PlayedGame::captionChanged);
    connect(&form, &Form1::backgroundChanged, this, &PlayedGame::backgroundChanged);
    switchTimer(form.state().Timer1Enabled);
}

ClickOutcome LocalGame::CMDOK_Click(int index) {
    return form.CMDOK_Click(index);
}

void LocalGame::keepTime() {
    // Each tick in its turn: the clock counts ticks, and a tick may open the goodbye, whose
    // own event loop keeps time meanwhile, or switch the timer off.
    while (Timer1->isActive() && Clock::now() + earlyTick >= nextTick) {
        nextTick += tickInterval;
        form.Timer1_Timer();
    }
}

void LocalGame::switchTimer(bool on) {
    if (on == Timer1->isActive())
        return;
    if (on) {
        // As a timer switched on: its first tick an interval from now.
        nextTick = Clock::now() + tickInterval;
        Timer1->start();
    } else {
        Timer1->stop();
    }
}
