#include "game/form1.h"
#include "game/timeleft.h"

// Counts ticks, not elapsed time: each tick takes exactly one second off.
void Form1::Timer1_Timer() {
    if (gameEnding)
        return;
    if (form[Label::lblconto] == clockText(TimeLeft{})) {
        finegioco();
        return;
    }
    const TimeLeft next = countDown({ore, minuti, secondi});
    ore = next.ore;
    minuti = next.minuti;
    secondi = next.secondi;
    setLabel(Label::lblconto, clockText(next));
}
