#pragma once
// The block measurement's test input: a memory, a rate, a ten-bit input stage and a sawtooth whose
// period (997 samples) shares no factor with the memory's length or the runs of volts, so that a
// sample read from the wrong slot, or taken from another run's volts, reads another level.
#include <cstdint>

#include "emulator/inputstage.h"

namespace Marlix::Testing::sawtoothmemory {

constexpr double kRate = 1e6;
constexpr uint64_t kLength = 4096;

inline double sawtooth(int64_t sample) {
    return -1.5 + 3.0 * static_cast<double>(sample % 997) / 997.0;
}

inline Emulator::InputStageSettings tenBits() {
    Emulator::InputStageSettings settings;
    settings.rangeVolts = 2.0;
    settings.sampleFrequency = kRate;
    settings.resolutionBits = 10;
    settings.codes = {0, 512, 1023};
    return settings;
}

}  // namespace Marlix::Testing::sawtoothmemory
