#pragma once

#include <QString>

struct TimeLeft {
    int ore = 0;
    int minuti = 0;
    float secondi = 0; // a whole number between ticks

    friend bool operator==(const TimeLeft &, const TimeLeft &) = default;
};

// No minute left: the last seconds of the game.
inline bool isLastMinute(TimeLeft t) {
    return t.ore == 0 && t.minuti == 0;
}

// One second less; a borrow shows as 59 seconds, never 60.
TimeLeft countDown(TimeLeft time);

// hh:mm:ss, each field with at least two digits.
QString clockText(int ore, int minuti, float secondi);
inline QString clockText(TimeLeft t) {
    return clockText(t.ore, t.minuti, t.secondi);
}
