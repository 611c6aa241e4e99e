#pragma once

#include <array>

// The sizes of the board, each named once.

// The cards, CMDOK(0) to CMDOK(23).
inline constexpr int cardCount = 24;
// Each half of the board (cards 0-11, cards 12-23) deals every face once, so a value has
// exactly one twin in the other half. Values 0-11 show as bitmaps 1-12.
inline constexpr int faceCount = cardCount / 2;
// The card backs, icons 1-22; a new board draws one of them for all its cards.
inline constexpr int backCount = 22;

// The form's array of card values. It has room for 26, as the form declares it; a half's
// deal uses slots 0-11 only.
using Valori = std::array<float, 26>;
