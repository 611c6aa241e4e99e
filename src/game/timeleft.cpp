/*
 * Steps a game clock down by one second and formats it as text.
 */
#include "game/timeleft.h"

#include <cmath>

TimeLeft countDown(TimeLeft t) {
    if (t.secondi == 0) {
        if (t.minuti > 0) {
            t.minuti = t.minuti - 1;
            // Borrows 60, not 59, because the shared subtraction below still takes one off: 15:00
            // becomes 14:59, and 1:00:00 becomes 0:59:59.
            t.secondi = 60;
        } else if (t.ore > 0) {
            t.ore = t.ore - 1;
            t.minuti = 59;
            t.secondi = 60;
        } else {
            t.ore = 0;
            t.minuti = 0;
        }
    }
    t.secondi = t.secondi - 1;
    return t;
}

QString clockText(int ore, int minuti, float secondi) {
    const auto field = [](long long v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    return field(ore) + u':' + field(minuti) + u':' + field(std::llround(secondi));
}
