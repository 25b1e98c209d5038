/*
 * Converts raw codes to ohms by solving the resistor network of the option level, and judges
 * whether anything is connected to the input. A code becomes volts across the input first; the
 * level's function then works out the unknown resistor from the calibration floats, and
 * ohmsFromCodeVK7 limits the result to the range. The connection test compares window means with
 * the values stored for an open input.
 */
#include "models/vk7/ohmconversionvk7.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "models/codesasfloats.h"

namespace Marlix {

namespace {

constexpr double kOhmConnectionTestTolerance = 0.25;

double boundedVolts(double code, const OhmConversionVK7& c, double ceiling) {
    // The slope is taken from zero to full scale only, so rawMax must differ from rawZero.
    const double volts = c.voltsRange / (c.rawMax - c.rawZero) * (code - c.rawZero);
    return std::min(std::max(volts, 0.0), ceiling);
}

// The source's current through a known resistor, the unknown one and the input in between.
double ohmsLevel1(double code, const OhmConversionVK7& c) {
    const double f0 = ohmCalibrationFloatVK7(c.calibration, 0);
    const double f1 = ohmCalibrationFloatVK7(c.calibration, 1);
    const double f2 = ohmCalibrationFloatVK7(c.calibration, 2);
    const double f3 = ohmCalibrationFloatVK7(c.calibration, 3);
    const double d = boundedVolts(code, c, f3 - 0.1);
    // This solves for a resistor in series with f1, the pair in parallel with f2, fed from f3
    // volts through f0. With f0 = f1 = 1, f2 = 2, f3 = 3 and d = 1.5 it gives -1.5 / -1.5 = 1.
    return -(f1 * f0 * d + f2 * f0 * d + f2 * f1 * d - f2 * f1 * f3) / (f0 * d + f2 * d - f2 * f3);
}

double ohmsLevel2(double code, const OhmConversionVK7& c) {
    if (c.source < 1 || c.source > 2)
        throw std::out_of_range("resistance source");
    const double rs = ohmCalibrationFloatVK7(c.calibration, c.source - 1);
    const double f2 = ohmCalibrationFloatVK7(c.calibration, 2);
    const double f3 = ohmCalibrationFloatVK7(c.calibration, 3);
    const double v = boundedVolts(code, c, f3 - 0.3);
    // Ohm's law with the current through rs less the share that f2 takes. For f3 = 3, rs = 1, f2 =
    // 1 and v = 1 that is 1 / (2 - 1) = 1.
    return v / ((f3 - v) / rs - v / f2);
}

double ohmsLevel3(double code, const OhmConversionVK7& c) {
    if (c.source < 1 || c.source > 2)
        throw std::out_of_range("resistance source");
    // At this level f0 is the parallel resistor, so sources 1 and 2 use floats 1 and 2, one index
    // higher than in ohmsLevel2.
    const double rs = ohmCalibrationFloatVK7(c.calibration, c.source);
    const double f0 = ohmCalibrationFloatVK7(c.calibration, 0);
    const double v = std::max(c.voltsRange / (c.rawMax - c.rawZero) * (code - c.rawZero), 0.0);
    return v / ((c.sourceVolts - v) / rs - v / f0);
}

double windowMean(const std::uint16_t* samples, std::uint64_t first) {
    double sum = 0.0;
    for (std::uint64_t i = first; i < first + kOhmTestWindowLengthVK7; ++i)
        sum += samples[i];
    return sum / static_cast<double>(kOhmTestWindowLengthVK7);
}

}  // namespace

// Copying the bytes avoids an unaligned float read; index must be 0 to 7 to stay within the 32
// bytes.
float ohmCalibrationFloatVK7(const OhmCalibrationVK7& calibration, std::size_t index) {
    float value = 0.0F;
    std::memcpy(&value, calibration.data() + 4 * index, sizeof value);
    return value;
}

float ohmsFromCodeVK7(double code, const OhmConversionVK7& conversion) {
    double ohms = 0.0;
    switch (conversion.level) {
        case 1: ohms = ohmsLevel1(code, conversion); break;
        case 2: ohms = ohmsLevel2(code, conversion); break;
        case 3: ohms = ohmsLevel3(code, conversion); break;
        default: throw std::out_of_range("resistance option level");
    }
    // Also 0 where the network gives no number (a source of 0 V with the input at 0 V).
    return ohms >= 0.0 ? static_cast<float>(std::min(ohms, conversion.ohmRange)) : 0.0F;
}

void convertOhmSamplesVK7(void* samples, std::uint64_t count, std::uint32_t codeSize,
                          const OhmConversionVK7& conversion) {
    rewriteCodesAsFloats(samples, count, codeSize,
                         [&conversion](std::uint16_t code) { return ohmsFromCodeVK7(code, conversion); });
}

float connectionTestExpectationVK7(std::uint16_t level, const OhmCalibrationVK7& calibration) {
    const float f3 = ohmCalibrationFloatVK7(calibration, 3);
    if (level == 1)
        return f3;
    const float f1 = ohmCalibrationFloatVK7(calibration, 1);
    const float f2 = ohmCalibrationFloatVK7(calibration, 2);
    // An open input sees f3 divided by f1 and f2: 5 V with 1000 and 9000 ohms reads 4.5 V.
    return f2 * (f3 / (f1 + f2));
}

MlTriState_t ohmConnectionVerdictVK7(const std::uint16_t* samples, std::uint64_t count,
                                     const OhmConnectionTestVK7& test) {
    // The last window ends at 137500 + 5000, so at least 142500 samples are needed before
    // windowMean may read them.
    if (count < kOhmTestWindowStartsVK7.back() + kOhmTestWindowLengthVK7)
        return 0;
    const double scale = 0.2 * test.voltsRange / (test.rawMax - test.rawMin);
    std::array<double, 6> w{};
    for (std::size_t k = 0; k < w.size(); ++k)
        w[k] = (windowMean(samples, kOhmTestWindowStartsVK7[k]) - test.rawZero) * scale;
    for (std::size_t step = 0; step < 3; ++step) {
        const double open = ohmCalibrationFloatVK7(test.calibration, 5 + step);
        // The negated comparison makes a NaN count as no difference from an open input, which
        // gives 1. The zero code cancels out between the two windows of a step.
        if (!(std::fabs(w[2 * step] - w[2 * step + 1] - open) > kOhmConnectionTestTolerance))
            return 1;
    }
    return 2;
}

}  // namespace Marlix
