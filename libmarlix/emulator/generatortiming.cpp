/*
 * Turns a generator's start, period and burst end into one-time events and sample numbers, keeping
 * no state of its own: the caller holds the taken flag and the timing.
 */
#include "emulator/generatortiming.h"

#include <algorithm>
#include <cmath>

namespace Marlix::Emulator {

bool takeEndedBurst(std::optional<double> end, double now, bool& taken) {
    if (!end || now < *end || taken)
        return false;
    // Nothing here clears the flag again; the caller must do so for the next burst.
    taken = true;
    return true;
}

std::optional<uint64_t> generatorSignalSample(const BlockAcquisition& block, const GeneratorTiming& timing,
                                              int signal, uint64_t arm) {
    std::optional<uint64_t> sample;
    if (signal == 0) {
        sample = block.sampleAt(timing.start);
    } else if (signal == 1) {
        if (timing.end)
            sample = block.sampleAt(*timing.end);
    } else if (timing.period > 0.0) {
        const BlockPlan& plan = block.plan();
        const double armTime = plan.startTime + static_cast<double>(arm) / plan.sampleFrequency;
        // Start 0, period 1 and arm at 2.5 s give period 2, which began before arm, so the loop
        // goes on to 3.
        double period = std::max(0.0, std::floor((armTime - timing.start) / timing.period));
        for (sample = block.sampleAt(timing.start + period * timing.period); *sample < arm;
             sample = block.sampleAt(timing.start + period * timing.period))
            period += 1.0;
    }
    if (!sample || *sample < arm)
        return std::nullopt;
    return sample;
}

}  // namespace Marlix::Emulator
