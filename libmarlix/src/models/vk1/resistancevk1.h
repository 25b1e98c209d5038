#pragma once
// The VK1's resistance circuits: a source c0 drives the resistor under test through a reference
// resistance into an input of resistance c3; variant 1 has a series resistance c2 beside the
// resistor, variant 2 none. Each resistance range reads against the full scale of a voltage range.
#include <array>
#include <cstdint>
#include <vector>

namespace Marlix {

using ResistanceCircuitVK1 = std::array<double, 6>;  // c0 volts, c1 to c5 ohms

const std::vector<double>& voltageRangesVK1();
const std::vector<double>& resistanceRangesVK1();

// Throws std::out_of_range for a range index outside the eight.
double fullScaleVoltsVK1(std::uint32_t variant, std::uint32_t rangeIndex);
double referenceOhmsVK1(std::uint32_t variant, const ResistanceCircuitVK1& c, std::uint32_t rangeIndex);

// What the input reads across resistance r; 0 V for no resistance.
double voltsOfResistanceVK1(std::uint32_t variant, const ResistanceCircuitVK1& c, std::uint32_t rangeIndex, double r);
// The resistance a reading gives, held to [0, rangeMax]; near the source voltage the input is
// open and reads rangeMax.
double resistanceOfVoltsVK1(std::uint32_t variant, const ResistanceCircuitVK1& c, std::uint32_t rangeIndex,
                            double volts, double rangeMax);

}  // namespace Marlix
