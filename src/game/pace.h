#pragma once

// Whether a game was played at a hand's pace: the cards it turned over the time it was
// played. A record is a person's, and a program that plays faster than a hand turns cards
// makes none.

#include <chrono>

namespace pace {

// The mean a hand never reaches over a game: a mouse or a finger moves to each card and
// presses it, the keyboard needs an arrow and Space for most cards. A person who turns
// three cards a second, lucky or not, stays far below it.
inline constexpr int maxCardsPerSecond = 10;

// cards: the cards turned; played: from the board shown to the record's check.
constexpr bool atHandsPace(int cards, std::chrono::milliseconds played) {
    constexpr long long millisecondsPerSecond =
        std::chrono::milliseconds(std::chrono::seconds(1)).count();
    return played.count() >= 0 &&
           cards * millisecondsPerSecond <= maxCardsPerSecond * played.count();
}

} // namespace pace
