#pragma once
// A channel input's volts under the drive in effect when they were asked for: at one sample, or
// at a run of consecutive samples in one call, which spares a call and a look-up per sample.
#include <cstdint>
#include <functional>
#include <span>

namespace Marlix::Emulator {

struct PinnedVolts {
    std::function<double(int64_t sample)> each;
    // The volts at the samples from first on, as many as out holds; none: each serves.
    std::function<void(int64_t first, std::span<double> out)> run = {};
};

}  // namespace Marlix::Emulator
