#pragma once
// The resistance option's networks around the resistor on an input, while a source current is
// selected (front-end bits 0..1), and the calibration floats that describe them:
//   first option   the fixed source f3 through f0 to the input's node, which f2 loads, and so does
//                  the resistor in series with f1
//   second option  the fixed source f3 through f0 (source 1) or f1 (source 2) into the resistor in
//                  parallel with f2
//   third option   the source converter's volts through f1 (source 1) or f2 (source 2) into the
//                  resistor in parallel with f0
// The third option's connection test drives the source converter itself: three steps of 50000
// samples from the test's start, each at the step's volts for 30000 samples and at 0 V after.
#include <array>
#include <cstdint>
#include <optional>

#include "emulator/vk7/vk7scopemodel.h"

namespace Marlix::Emulator {

inline constexpr uint64_t kVk7OhmTestStepSamples = 50000;
inline constexpr uint64_t kVk7OhmTestHighSamples = 30000;

// f0..f3 of the first two options.
std::array<float, 4> vk7OhmFloats(const Vk7OhmParts& parts, int level);

// The node's volts; no resistor is an open input.
double vk7OhmNodeVolts(int level, const Vk7OhmParts& parts, int source, double sourceVolts,
                       std::optional<double> resistor);

// The source converter's volts for a code, held to the converter's range.
double vk7OhmConverterVolts(const Vk7OhmParts& parts, uint16_t code);

// The source converter's volts at a sample counted from the connection test's start.
double vk7OhmTestSourceVolts(const Vk7OhmParts& parts, uint64_t sample);

// What the test's window pairs differ by on an open input, in the unit the test reads them in:
// 0.2 x the range / (highest - lowest code) per code.
std::array<float, 3> vk7OhmOpenTestSteps(const Vk7OhmParts& parts, const Vk7RawCodes& codes);

}  // namespace Marlix::Emulator
