#pragma once

// The seams that need no window: the record service uses these alone.

#include "seams/seams.h"

#include <random>

class SystemRandom final : public Random {
public:
    SystemRandom();
    void randomize() override;
    double rnd() override;

private:
    std::mt19937_64 engine;
};

class ProcessEnding final : public Ending {
public:
    [[noreturn]] void end(int status) override;
};
