#include "platform/systemseams.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

SystemRandom::SystemRandom()
    : engine(std::random_device{}()) {}

void SystemRandom::randomize() {
    // Mix, not reset: two reseeds within one clock tick must still give new draws.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    engine.seed(engine() ^ static_cast<std::uint64_t>(now));
}

double SystemRandom::rnd() {
    // 53 random bits scaled into [0, 1): never 1, unlike some library distributions.
    return static_cast<double>(engine() >> 11) * 0x1.0p-53;
}

void ProcessEnding::end(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}
