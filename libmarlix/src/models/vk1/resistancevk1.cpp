/*
 * Models the resistance measurement as a voltage divider, in both directions: ohms to volts for
 * trigger levels and volts to ohms for readings. Both directions take the same reference
 * resistance, so a change to one formula needs the matching change in the other. Any variant other
 * than 1 is treated as variant 2.
 */
#include "models/vk1/resistancevk1.h"

#include <algorithm>
#include <cmath>

namespace Marlix {
namespace {

constexpr std::array<std::uint32_t, 8> kVariant1FullScale{0, 0, 1, 2, 3, 3, 4, 4};
// Entries are indexes into voltageRangesVK1: range 4 (10000 ohms) reads against 2 V in variant 1
// and 0.4 V in variant 2. Variant 2 starts over at range 4, where its reference changes from c4 to
// c5.
constexpr std::array<std::uint32_t, 8> kVariant2FullScale{1, 2, 3, 4, 1, 2, 3, 4};
// Below the source voltage by these margins a reading still has a resistor behind it.
constexpr double kOpenMarginVariant1 = 0.2;
constexpr double kOpenMarginVariant2 = 0.45;

}  // namespace

const std::vector<double>& voltageRangesVK1() {
    static const std::vector<double> ranges{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
    return ranges;
}

const std::vector<double>& resistanceRangesVK1() {
    static const std::vector<double> ranges{100, 200, 1000, 2000, 10000, 20000, 100000, 200000};
    return ranges;
}

double fullScaleVoltsVK1(std::uint32_t variant, std::uint32_t rangeIndex) {
    const auto& table = variant == 1 ? kVariant1FullScale : kVariant2FullScale;
    return voltageRangesVK1().at(table.at(rangeIndex));
}

double referenceOhmsVK1(std::uint32_t variant, const ResistanceCircuitVK1& c, std::uint32_t rangeIndex) {
    if (variant == 1)
        return c[5];
    return rangeIndex < 4 ? c[4] : c[5];
}

double voltsOfResistanceVK1(std::uint32_t variant, const ResistanceCircuitVK1& c, std::uint32_t rangeIndex, double r) {
    if (!(r > 0.0))
        return 0.0;
    const double cref = referenceOhmsVK1(variant, c, rangeIndex);
    if (variant == 1)
        return c[0] * c[3] * (c[2] + r) / (c[3] * cref + c[2] * cref + cref * r + c[2] * c[3] + c[3] * r);
    // The resistor lies parallel to c3, behind cref: 5 V, cref 1000, c3 1e6 and r 1000 give about
    // 2.499 V.
    return c[0] * r / (cref * r / c[3] + cref + r);
}

double resistanceOfVoltsVK1(std::uint32_t variant, const ResistanceCircuitVK1& c, std::uint32_t rangeIndex,
                            double volts, double rangeMax) {
    const double cref = referenceOhmsVK1(variant, c, rangeIndex);
    // Stays at rangeMax when the reading is within the margin: with a 3 V source in variant 1,
    // from 2.8 V upwards.
    double r = rangeMax;
    if (variant == 1 && volts < c[0] - kOpenMarginVariant1)
        r = 1.0 / ((c[0] - volts) / (cref * volts) - 1.0 / c[3]) - c[2];
    else if (variant != 1 && volts < c[0] - kOpenMarginVariant2)
        r = volts / ((c[0] - volts) / cref - volts / c[3]);
    // A NaN from a zero reference or reading is no resistance at all.
    if (std::isnan(r))
        return 0.0;
    // The NaN test has to come first, as clamp would pass a NaN through. A negative result, such
    // as a variant 1 reading below c2's own share, becomes 0.
    return std::clamp(r, 0.0, rangeMax);
}

}  // namespace Marlix
