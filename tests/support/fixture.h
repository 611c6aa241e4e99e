#pragma once

// What the rule tests play on: the game alone, with no window linked.

#include "game_fixture.h"

using Game = GameFixture;
