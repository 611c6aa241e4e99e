#pragma once

#include "game/board.h"

#include <functional>

// One de-duplication pass over slots 0 to 11. A redrawn slot is not compared again with
// the slots already passed, so one pass alone does not guarantee twelve different values.
void matrice(Valori &valori, const std::function<float()> &draw);
