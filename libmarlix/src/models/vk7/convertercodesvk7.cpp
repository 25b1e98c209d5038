/*
 * Converts amplitudes and offsets in volts into converter codes by interpolating between
 * calibration points. An amplitude is first raised by the correction factor, then turned into a
 * gain code, and that code in turn selects the gain stage's own offset. The functions hold no
 * state and index the tables by range unchecked, so the caller must pass a valid range.
 */
#include "models/vk7/convertercodesvk7.h"

#include <cmath>
#include <cstdint>

#include "hardware/generatorinfo.h"

namespace Marlix {

namespace {

constexpr double kGainCodeStep = 273.0;  // between the points of the gain-dependent tables
constexpr double kOffsetFirstPoint = -12.0;
constexpr std::int64_t kFinePerCoarseOffset = 2000;

// Below this many samples per period the held steps lose amplitude; each factor makes up one band.
constexpr std::uint64_t kShortPeriodBands[] = {6, 8, 12, 16, 20};
constexpr double kShortPeriodFactors[] = {1.04, 1.015664, 1.005542, 1.002767, 1.001844};

// The factors accumulate from the matching band upwards: 14 samples fall in the band up to 16 and
// get 1.002767 * 1.001844, about 1.0046; 6 or fewer get all five, about 1.067; more than 20 get 1.
double shortPeriodFactor(std::uint64_t samples) {
    double factor = 1.0;
    for (std::size_t band = 0; band < std::size(kShortPeriodBands); ++band) {
        if (samples <= kShortPeriodBands[band]) {
            for (std::size_t i = band; i < std::size(kShortPeriodFactors); ++i)
                factor *= kShortPeriodFactors[i];
            break;
        }
    }
    return factor;
}

struct GainSegment {
    std::uint32_t k = 0;  // the upper point
    double fraction = 0.0;
};

// The first point above the code and where the code lies towards it from the point before.
std::optional<GainSegment> gainSegment(std::uint16_t code) {
    // Starting at 1 keeps k - 1 a valid index. Code 100 gives k = 1 and fraction 100 / 273, about
    // 0.37. The comparison is strict, so a code exactly on the last point yields nothing.
    for (std::uint32_t k = 1; k < kGainOffsetPointsVK7; ++k) {
        if (kGainCodeStep * k > code)
            return GainSegment{k, (code - kGainCodeStep * (k - 1)) / kGainCodeStep};
    }
    return std::nullopt;
}

}  // namespace

double currentFrequencyVK7(const GeneratorSettings& settings) {
    const auto mode = static_cast<std::uint32_t>(settings.frequencyMode);
    // A mode outside the table, including a negative one turned large by the cast, gives 0.
    return mode < kFrequencyModeCount ? settings.frequency[mode] : 0.0;
}

double amplitudeCorrectionVK7(std::uint32_t signalType, double amplitude, double frequency, double cutoff,
                              std::uint64_t samples) {
    // Square waves return inside this branch, so cutoff and samples do not affect them.
    if (signalType == kSignalTypeSquare) {
        if (frequency <= 1e4)
            return 1.0;
        // Undoes the flat level's 0.9 of full scale that the square's edge emphasis leaves.
        return amplitude <= 8.4 ? 1.11 : amplitude <= 10.8 ? 1.1 : 1.0;
    }
    if (signalType != kSignalTypeSine && signalType != kSignalTypeTriangle)
        return 1.0;
    double factor = 1.0;
    // Inverts a first-order low-pass: at the cutoff frequency the factor is the square root of 2,
    // about 1.414. The check also prevents a division by zero.
    if (cutoff > 0.0)
        factor *= std::sqrt((frequency / cutoff) * (frequency / cutoff) + 1.0);
    return factor * shortPeriodFactor(samples);
}

GainCodesVK7 gainCodesVK7(const GeneratorCalibrationVK7& calibration, std::uint32_t range, double amplitude) {
    const auto& volts = calibration.gainAmplitudes[range];
    const auto& codes = calibration.gainCodes[range];
    std::uint32_t i = 0;
    // Finds the first point at or above the amplitude, so the volts must ascend. The negated
    // comparison sends NaN to the end, where it gets the last code like an amplitude that is too
    // large.
    while (i < kGainPointsVK7 && !(volts[i] >= amplitude))
        ++i;
    if (i == kGainPointsVK7)
        return {codes[kGainPointsVK7 - 1], kFineCentreVK7};
    if (i == 0)
        return {codes[0], kFineCentreVK7};
    const double slope = (codes[i] - codes[i - 1]) / (volts[i] - volts[i - 1]);  // codes per volt
    // Works downwards from the upper point. With 1000 at 1 V and 2000 at 2 V, 1.5004 V lies m =
    // 499.6 codes below: coarse is 500 and fine -400, giving code 1500 and fine code 2048 + 400 =
    // 2448.
    const double m = slope * (volts[i] - amplitude);
    const long coarse = std::lround(m);
    const long fine = std::lround((m - static_cast<double>(coarse)) * 1000.0);
    return {static_cast<std::uint16_t>(codes[i] - coarse), static_cast<std::uint16_t>(kFineCentreVK7 - fine)};
}

std::optional<std::uint16_t> gainFineOffsetVK7(const GeneratorCalibrationVK7& calibration, std::uint32_t range,
                                               std::uint16_t gainCode) {
    const auto segment = gainSegment(gainCode);
    if (!segment)
        return std::nullopt;
    const auto& row = calibration.fineOffsetByRange[range];
    const double step = static_cast<double>(row[segment->k]) - row[segment->k - 1];
    // Interpolates and rounds only the step: 2000 and 2100 at fraction 0.5 give 2050.
    return static_cast<std::uint16_t>(row[segment->k - 1] + std::lround(segment->fraction * step));
}

std::optional<double> gainOffsetVK7(const GeneratorCalibrationVK7& calibration, std::uint32_t range,
                                    std::uint16_t gainCode) {
    const auto segment = gainSegment(gainCode);
    if (!segment)
        return std::nullopt;
    const auto& row = calibration.gainOffsets[range];
    // Same segment search as for the fine code, but the result stays in volts, unrounded.
    return row[segment->k - 1] + segment->fraction * (row[segment->k] - row[segment->k - 1]);
}

OffsetCodesVK7 offsetCodesVK7(const GeneratorCalibrationVK7& calibration, double x, OffsetCodesVK7 current) {
    // Points lie 1 V apart, starting at -12 V.
    const auto point = [](std::uint32_t k) { return kOffsetFirstPoint + k; };
    std::uint32_t i = 0;
    while (i < kOffsetPointsVK7 && !(point(i) >= x))
        ++i;
    // The distance to the point then turns negative, which extends the last segment.
    if (i == kOffsetPointsVK7)
        i = kOffsetPointsVK7 - 1;
    const auto& coarse = calibration.coarseOffsetCodes;
    if (i == 0) {
        const std::uint16_t firstFine = calibration.fineOffsetHasThreeRows ? calibration.fineOffsetByRange[0][0]
                                                                           : calibration.fineOffsetCodes[0];
        return {coarse[0], firstFine};
    }
    // In volts, and so also the fraction of the segment: x = 0.3 selects the point at 1 V and
    // gives 0.7.
    const double towardsPrevious = point(i) - x;
    if (calibration.fineOffsetHasThreeRows) {
        const double step = static_cast<double>(coarse[i - 1]) - coarse[i];
        current.coarse = static_cast<std::uint16_t>(coarse[i] + std::lround(towardsPrevious * step));
        return current;
    }
    // Joins both codes into one number in fine steps, so that interpolation carries between them.
    // The fine code counts against the coarse one, hence the minus.
    const auto combined = [&](std::uint32_t k) {
        return kFinePerCoarseOffset * coarse[k] -
               (static_cast<std::int64_t>(calibration.fineOffsetCodes[k]) - kFineCentreVK7);
    };
    const std::int64_t t =
        combined(i) + std::llround(towardsPrevious * static_cast<double>(combined(i - 1) - combined(i)));
    // Splits the number again: 6000300 gives coarse 3000 and fine 2048 - 300 = 1748. For t of 0 or
    // more the fine code stays within 49 to 2048.
    const std::int64_t coarseCode = t / kFinePerCoarseOffset;
    return {static_cast<std::uint16_t>(coarseCode),
            static_cast<std::uint16_t>(kFineCentreVK7 - (t - kFinePerCoarseOffset * coarseCode))};
}

}  // namespace Marlix
