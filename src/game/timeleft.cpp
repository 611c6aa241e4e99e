/*
 * Computes the time left after one tick and formats a time as clock text, keeping nothing between
 * calls.
 */
#include "game/timeleft.h"

#include <cmath>

namespace {

constexpr int secondsPerMinute = 60;
constexpr int minutesPerHour = 60;
// Each field of hh:mm:ss, in decimal.
constexpr int clockFieldDigits = 2;
constexpr int decimal = 10;

} // namespace

TimeLeft countDown(TimeLeft t) {
    if (t.secondi == 0) {
        if (t.minuti > 0) {
            t.minuti = t.minuti - 1;
            // Set to 60 rather than 59 because the shared decrement below still takes one: 5
            // minutes 0 seconds becomes 4:60 here and leaves as 4:59.
            t.secondi = secondsPerMinute;
        } else if (t.ore > 0) {
            t.ore = t.ore - 1;
            t.minuti = minutesPerHour - 1;
            t.secondi = secondsPerMinute;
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
        return QStringLiteral("%1").arg(v, clockFieldDigits, decimal, QLatin1Char('0'));
    };
    return field(ore) + u':' + field(minuti) + u':' + field(std::llround(secondi));
}
