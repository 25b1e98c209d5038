/*
 * Converts an amplitude and offset in volts into potentiometer codes, and those codes into
 * register writes. levelSettingVK1 picks the range, scales both values by the calibration words
 * and has each ladder find a coarse step and a fine remainder. The two PotWrites functions then
 * turn such a setting into ordered four-byte writes. Nothing is stored between calls, so the
 * caller has to supply the target currently in use.
 */
#include "models/vk1/potentiometersvk1.h"

#include <algorithm>
#include <cmath>

namespace Marlix {

namespace {

constexpr std::uint8_t kPotCommand = 0xF4;
constexpr std::uint32_t kLastCoarse = 254;
constexpr double kAmplitudeUnit = 400000.0;
constexpr double kOffsetUnit = 100000.0;
constexpr double kFirstFineStepMin = 0.00001;

// Range thresholds and what each range takes: the gain word's scale, the clamp of the amplitude
// and the potentiometer set.
struct RangeVK1 {
    double below;
    double scale;
    std::uint8_t target;
};
constexpr std::array<RangeVK1, 3> kRanges{{{0.12, 100.0, 0}, {1.2, 10.0, 6}, {12.0, 1.0, 5}}};

// Sixteen codes share a column, counted from fromCode: with fromCode 2, codes 2 to 17 use column 0
// and 18 to 33 column 1. Codes below fromCode give column 0 and high codes stay in the last
// column.
std::size_t columnOf(std::int64_t fromCode, std::uint32_t code, std::uint32_t first) {
    const std::int64_t above = std::max<std::int64_t>(static_cast<std::int64_t>(code) - fromCode, 0);
    return code < first ? 0
                        : std::min<std::size_t>(static_cast<std::size_t>(above / 16), kLadderColumnsVK1 - 1);
}

double amplitudeStep(const GeneratorCalibrationVK1& c, std::uint32_t code) {
    if (code == 1)
        return c.firstStep / kAmplitudeUnit;
    const std::uint32_t m = code % 16;
    // Rows 1, 2 and 3 hold the steps at remainders 14, 0 and 1; the other remainders share row 0.
    // Code 17 reads row 3, column 0, and code 18 reads row 0, column 1.
    const std::size_t row = m == 1 ? 3 : m == 0 ? 2 : m == 14 ? 1 : 0;
    return c.amplitudeSteps[row][columnOf(2, code, 2)] / kAmplitudeUnit;
}

double offsetStep(const GeneratorCalibrationVK1& c, std::uint32_t j) {
    const std::uint32_t m = j % 16;
    const std::size_t row = m == 14 ? 1 : m == 0 ? 2 : m == 1 ? 3 : 0;
    return c.offsetSteps[row][columnOf(2, j, 0)] / kOffsetUnit;
}

// Walks the ladder from its first code: the first code whose running sum exceeds the target
// value, or the last code, and the sum of the steps before it.
template <typename Step>
std::pair<std::uint32_t, double> walkLadder(std::uint32_t first, double value, Step step) {
    // With steps of 0.5 from code 1 and a value of 1.2, the sums run 0.5, 1.0, 1.5, so the result
    // is code 3 and 1.0, leaving 0.2 for the fine potentiometer. A sum equal to the value walks on
    // to the next code. At the last code its own step is left out of the sum.
    double sum = 0.0;
    for (std::uint32_t code = first; code <= kLastCoarse; ++code) {
        const double next = sum + step(code);
        if (next > value)
            return {code, sum};
        if (code == kLastCoarse)
            break;
        sum = next;
    }
    return {kLastCoarse, sum};
}

// A step of 0 in the tables leaves the fine potentiometer at 0.
std::int64_t fineOf(double weight, double rest, double step) {
    return step == 0.0 ? 0 : std::lround(weight * rest / step);
}

LadderSettingVK1 amplitudeLadder(const GeneratorCalibrationVK1& c, double value) {
    const auto [coarse, before] =
        walkLadder(1, value, [&c](std::uint32_t code) { return amplitudeStep(c, code); });
    const double rest = value - before;
    if (coarse == 1) {
        const double step = std::max(c.firstFineStep / kAmplitudeUnit, kFirstFineStepMin);
        // In the first step the fine range starts at firstFineBase instead of 0: a base of 56
        // leaves a weight of 200, so a rest of half a step gives 56 + 100 = 156.
        const double weight = c.firstFineBase < 257 ? 256.0 - c.firstFineBase : 0.0;
        return {c.firstFineBase + fineOf(weight, rest, step), coarse};
    }
    const std::uint32_t m = coarse % 16;
    // Fine steps have their own rows, and their columns start at code 3, one later than the coarse
    // steps: codes 3 to 18 use column 0.
    const std::size_t row = m == 0 ? 6 : m == 15 ? 5 : 4;
    const double step = c.amplitudeSteps[row][columnOf(3, coarse, 3)] / kAmplitudeUnit;
    return {fineOf(256.0, rest, step), coarse};
}

LadderSettingVK1 offsetLadder(const GeneratorCalibrationVK1& c, double value) {
    const auto [coarse, before] = walkLadder(0, value, [&c](std::uint32_t j) { return offsetStep(c, j); });
    const std::uint32_t m = coarse % 16;
    // The row order differs from the amplitude ladder's: remainder 15 is row 4, 0 is row 5 and the
    // rest row 6. The weight is also 255 here, not 256.
    const std::size_t row = m == 15 ? 4 : m == 0 ? 5 : 6;
    const double step = c.offsetSteps[row][columnOf(3, coarse, 3)] / kOffsetUnit;
    return {fineOf(255.0, value - before, step), coarse};
}

// The two coarse registers sit one either side of the code: 100 gives 101 and 99. Code 0 is
// handled apart because b - 1 would wrap, and it gives the same pair as code 1. The cap at 254
// keeps b + 1 within a byte.
std::pair<std::uint8_t, std::uint8_t> coarsePair(std::uint32_t coarse) {
    if (coarse == 0)
        return {2, 0};
    const std::uint32_t b = std::min(coarse, kLastCoarse);
    return {static_cast<std::uint8_t>(b + 1), static_cast<std::uint8_t>(b - 1)};
}

// The fine potentiometers take 0 to 255.
std::uint8_t potValue(std::int64_t value) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// Any target other than 0 and 6 counts as the third set, including kPotTargetUnknownVK1.
std::size_t setIndex(std::uint8_t target) {
    return target == 0 ? 0 : target == 6 ? 1 : 2;
}

}  // namespace

LevelSettingVK1 levelSettingVK1(const GeneratorCalibrationVK1& c, double amplitude, double offset) {
    std::size_t range = 0;
    // A threshold belongs to the range above it: 0.12 V selects target 6. Amplitudes of 12 V and
    // more stay in the last range and are clamped below.
    while (range + 1 < kRanges.size() && !(amplitude < kRanges[range].below))
        ++range;
    const std::size_t word = kRanges.size() - 1 - range;  // G0 and O0 belong to the highest range
    const double gain = c.gains[word] / 30000.0 * kRanges[range].scale;
    const double clamped = std::clamp(amplitude, 0.0, kRanges[range].below);
    const double zero = c.offsets[word] / 10000.0;
    LevelSettingVK1 level;
    level.target = kRanges[range].target;
    level.amplitude = amplitudeLadder(c, gain * clamped);
    // The ladder runs against the offset: +12 V asks for zero, 0 V for zero + 12 and -12 V for
    // zero + 24.
    level.offset = offsetLadder(c, zero - std::clamp(offset, -12.0, 12.0) + 12.0);
    return level;
}

std::vector<PotWriteVK1> amplitudePotWritesVK1(std::int64_t fine, std::uint32_t coarse, std::uint8_t target,
                                               std::uint8_t currentTarget) {
    // Rows are the new set, columns the current one: going from target 0 to 6 reads index 3 * 1 +
    // 0 and gives 2. Without a change the word is the target itself. The writes must keep their
    // order: zero the old coarse registers, send the switch word, then load the new set.
    static constexpr std::array<std::uint8_t, 9> kSwitchWords{0, 2, 1, 2, 6, 7, 1, 7, 5};
    const auto [hi, lo] = coarsePair(coarse);
    const std::uint8_t switchWord = kSwitchWords[3 * setIndex(target) + setIndex(currentTarget)];
    return {{kPotCommand, 0, 0, currentTarget}, {kPotCommand, 4, 0, currentTarget},
            {kPotCommand, 2, 0, switchWord},    {kPotCommand, 0, hi, target},
            {kPotCommand, 4, lo, target},       {kPotCommand, 2, potValue(fine), target}};
}

std::vector<PotWriteVK1> offsetPotWritesVK1(std::int64_t fine, std::uint32_t coarse, std::uint8_t target) {
    const auto [hi, lo] = coarsePair(coarse);
    // The offset's fine register counts downwards: a fine value of 100 is written as 155.
    const std::uint8_t fineValue = fine < 256 ? static_cast<std::uint8_t>(255 - potValue(fine)) : 255;
    return {{kPotCommand, 3, hi, target}, {kPotCommand, 1, lo, target}, {kPotCommand, 5, fineValue, target}};
}

}  // namespace Marlix
