#pragma once

#include <cstdlib>

// Rounds for a stress test: the given count keeps a normal run short; LIBCORE_STRESS_ROUNDS
// overrides it for a long run by hand.
inline int stressRounds(int normal) {
    const char* text = std::getenv("LIBCORE_STRESS_ROUNDS");
    if (text == nullptr)
        return normal;
    const long rounds = std::strtol(text, nullptr, 10);
    return rounds > 0 ? static_cast<int>(rounds) : normal;
}
