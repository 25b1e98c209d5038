/*
 * Works out node voltages around a measured resistor as plain voltage dividers: one source
 * resistor feeding the input resistance in parallel with the branch under test. The code and
 * sample functions give the volts that drive the third network, and the open-input steps run that
 * network without a resistor and scale the result to converter codes. The functions keep no state,
 * so their order of calls is free.
 */
#include "emulator/vk7/vk7ohmnetwork.h"

#include <algorithm>

namespace Marlix::Emulator {
namespace {

// The third option's test selects source 2.
constexpr int kTestSource = 2;

double parallel(double a, std::optional<double> b) {
    return b ? a * *b / (a + *b) : a;
}

double divider(double volts, double upper, double lower) {
    return volts * lower / (upper + lower);
}

}  // namespace

std::array<float, 4> vk7OhmFloats(const Vk7OhmParts& parts, int level) {
    if (level == 1)
        return {parts.sourceResistance[0], parts.seriesResistance, parts.inputResistance, parts.sourceVolts};
    return {parts.sourceResistance[0], parts.sourceResistance[1], parts.inputResistance, parts.sourceVolts};
}

double vk7OhmNodeVolts(int level, const Vk7OhmParts& parts, int source, double sourceVolts,
                       std::optional<double> resistor) {
    // Clamping keeps the index at 0 or 1, so a source of 0 or 3 still picks an existing resistor.
    const int index = std::clamp(source, 1, 2) - 1;
    switch (level) {
        case 1: {
            // Without a resistor the series part carries no current either, so the whole branch
            // disappears.
            const std::optional<double> branch =
                resistor ? std::optional(double{parts.seriesResistance} + *resistor) : std::nullopt;
            return divider(parts.sourceVolts, parts.sourceResistance[0], parallel(parts.inputResistance, branch));
        }
        case 2:
            return divider(parts.sourceVolts, parts.sourceResistance[index], parallel(parts.inputResistance, resistor));
        case 3:
            return divider(sourceVolts, parts.converterSourceResistance[index],
                           parallel(parts.inputResistance, resistor));
        default:
            return 0.0;
    }
}

double vk7OhmConverterVolts(const Vk7OhmParts& parts, uint16_t code) {
    // Equal limits, as in default parts, would divide by zero below, and std::clamp needs ordered
    // bounds.
    if (parts.sourceDacMax <= parts.sourceDacMin)
        return 0.0;
    const uint16_t held = std::clamp(code, parts.sourceDacMin, parts.sourceDacMax);
    // With limits 64 and 4032 and 4.962 V full scale, code 2048 gives 1984 / 3968 of it, 2.481 V.
    return (held - parts.sourceDacMin) * double{parts.sourceDacFullScale} / (parts.sourceDacMax - parts.sourceDacMin);
}

double vk7OhmTestSourceVolts(const Vk7OhmParts& parts, uint64_t sample) {
    // Sample 130000 is 30000 samples into step 2, just past its high part, so it reads 0 V.
    const uint64_t step = sample / kVk7OhmTestStepSamples;
    if (step >= parts.testStepVolts.size() || sample % kVk7OhmTestStepSamples >= kVk7OhmTestHighSamples)
        return 0.0;
    return parts.testStepVolts[step];
}

std::array<float, 3> vk7OhmOpenTestSteps(const Vk7OhmParts& parts, const Vk7RawCodes& codes) {
    const double unitsPerVolt = 0.2 * (codes.top() - codes.zero) / (codes.max - codes.min);
    std::array<float, 3> steps{};
    for (std::size_t k = 0; k < steps.size(); ++k)
        steps[k] = static_cast<float>(
            unitsPerVolt * vk7OhmNodeVolts(3, parts, kTestSource, parts.testStepVolts[k], std::nullopt));
    return steps;
}

}  // namespace Marlix::Emulator
