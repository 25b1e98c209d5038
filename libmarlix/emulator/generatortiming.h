#pragma once
// When an emulated generator that plays began, how long its periods last and when a counted burst
// ends; and where an oscilloscope armed on the generator's signals ("Generator start", "Generator
// stop", "Generator new period") finds them in its block measurement.
#include <cstdint>
#include <optional>

#include "emulator/blockacquisition.h"

namespace Marlix::Emulator {

struct GeneratorTiming {
    double start = 0.0;
    double period = 0.0;
    std::optional<double> end;
};

// True once for each counted burst: when the end of the burst that plays has come and was not
// taken yet, which then counts as taken.
bool takeEndedBurst(std::optional<double> end, double now, bool& taken);

// The first sample at or after arm at which the signal (0 start, 1 stop, 2 new period) comes;
// nothing when it does not come.
std::optional<uint64_t> generatorSignalSample(const BlockAcquisition& block, const GeneratorTiming& timing,
                                              int signal, uint64_t arm);

}  // namespace Marlix::Emulator
