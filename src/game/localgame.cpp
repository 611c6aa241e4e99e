/*
 * Joins a Form1 in this process to the GameView interface: the form's signals pass on unchanged,
 * and a QTimer drives the form's tick handler for as long as the form keeps its timer enabled.
 */
#include "game/localgame.h"

#include <QTimer>

namespace {

// Timer1's interval, as the form sets it.
constexpr int tickMilliseconds = 1000;

} // namespace

LocalGame::LocalGame(Form1 &form, QObject *parent)
    : GameView(parent)
    , form(form) {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(tickMilliseconds);
    connect(Timer1, &QTimer::timeout, &form, &Form1::Timer1_Timer);
    connect(&form, &Form1::timerSwitched, this, &LocalGame::switchTimer);
    connect(&form, &Form1::cardChanged, this, &GameView::cardChanged);
    connect(&form, &Form1::labelChanged, this, &GameView::labelChanged);
    connect(&form, &Form1::captionChanged, this, &GameView::captionChanged);
    connect(&form, &Form1::backgroundChanged, this, &GameView::backgroundChanged);
    // The form may have switched its timer before the connections above existed, so its present
    // state is taken over here once.
    switchTimer(form.state().Timer1Enabled);
}

Turned LocalGame::CMDOK_Click(int index) {
    // Read before the click, which may complete the board and start another.
    const int face = PictureRef::face(form.cardValue(index)).number;
    const Turn turn = form.CMDOK_Click(index);
    return {turn, turn == Turn::NotTurned ? 0 : face};
}

void LocalGame::switchTimer(bool on) {
    if (on)
        Timer1->start();
    else
        Timer1->stop();
}
