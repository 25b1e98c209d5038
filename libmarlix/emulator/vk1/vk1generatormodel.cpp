/*
 * Turns a set's six potentiometer registers into an open-circuit amplitude and offset in volts,
 * and writes the same model out as rounded EEPROM words. Both level calculations take one path: a
 * coarse pair becomes a code, the coarse steps below that code are summed, and the fine register
 * adds a fraction of one span. standard() fills the step tables that these calculations and
 * fields() share; a default-constructed model has zero steps throughout.
 */
#include "emulator/vk1/vk1generatormodel.h"

#include <algorithm>
#include <cmath>

namespace Marlix::Emulator {
namespace {

constexpr double kAmplitudeUnits = 400000.0;
constexpr double kOffsetUnits = 100000.0;
constexpr std::size_t kHighestSet = 2;
// Per set: the amplitude's scale in the gain word, and the word's index (0 belongs to the highest).
constexpr std::array<double, 3> kGainScale = {100.0, 10.0, 1.0};
constexpr std::array<double, kVk1LadderRows> kRowFactor = {1.0, 1.011, 0.992, 1.005, 1.0, 1.007, 0.995};

std::size_t wordOf(std::size_t set) {
    return kHighestSet - set;
}

// The row of a coarse step: codes that end a group of sixteen and those beside it differ.
std::size_t stepRow(uint32_t code, bool offsetLadder) {
    const uint32_t m = code % 16;
    if (offsetLadder)
        return m == 14 ? 1 : m == 0 ? 2 : m == 1 ? 3 : 0;
    return m == 1 ? 3 : m == 0 ? 2 : m == 14 ? 1 : 0;
}

// With first = 2, codes 2 to 17 share column 0 and 18 to 33 column 1. The test for smaller codes
// comes before the unsigned subtraction, which would otherwise wrap and land in the last column.
std::size_t group(uint32_t code, uint32_t first) {
    return code < first ? 0 : std::min<std::size_t>((code - first) / 16, kVk1LadderColumns - 1);
}

using Table = std::array<std::array<double, kVk1LadderColumns>, kVk1LadderRows>;

// Sum of the coarse steps below a code.
template <typename Step>
double below(uint32_t code, uint32_t first, Step step) {
    double sum = 0.0;
    for (uint32_t k = first; k < code; ++k)
        sum += step(k);
    return sum;
}

// The pair (c + 1, c - 1) averages back to c: 101 and 99 give 100.
uint32_t coarseOf(uint8_t high, uint8_t low) {
    return (uint32_t{high} + low) / 2;
}

Table ladder(double base, double spread) {
    Table table{};
    for (std::size_t column = 0; column < kVk1LadderColumns; ++column) {
        // The product modulo 7 scatters the groups repeatably between -3 and +3 spreads: column 0
        // gets -3, column 1 gets +2. The cast must precede the subtraction, as an unsigned one
        // would wrap.
        const double groupBase = base * (1.0 + spread * (static_cast<double>((column * 5) % 7) - 3.0));
        for (std::size_t row = 0; row < kVk1LadderRows; ++row)
            table[row][column] = groupBase * kRowFactor[row];
    }
    return table;
}

Vk1LadderTable stored(const Table& table) {
    Vk1LadderTable out{};
    for (std::size_t row = 0; row < kVk1LadderRows; ++row) {
        for (std::size_t column = 0; column < kVk1LadderColumns; ++column)
            out[row][column] = static_cast<uint16_t>(std::lround(table[row][column]));
    }
    return out;
}

}  // namespace

std::optional<std::size_t> vk1PotSetIndex(uint8_t set) {
    const auto found = std::find(kVk1PotSets.begin(), kVk1PotSets.end(), set);
    if (found == kVk1PotSets.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - kVk1PotSets.begin());
}

Vk1GeneratorModel Vk1GeneratorModel::standard() {
    Vk1GeneratorModel m;
    m.fullScale = {0.125 * 1.011, 1.25 * 0.995, 12.5 * 1.008};
    m.zeroError = {0.0004, -0.0021, 0.0118};
    m.amplitudeSteps = ladder(kAmplitudeUnits / 249.0, 0.003);
    m.offsetSteps = ladder(kOffsetUnits * 24.6 / 255.0, 0.002);
    m.firstStep = kAmplitudeUnits / 251.3;
    m.firstFineSpan = m.firstStep * 1.004;
    m.firstFineBase = 12;
    return m;
}

// The result is volts at the converter's full scale. Coarse steps 1 to code - 1 count whole, and
// the fine value divides the next one, so code 1 has no coarse part.
double Vk1GeneratorModel::amplitude(std::size_t set, const Vk1PotRegisters& pots) const {
    const uint32_t code = coarseOf(pots.values[0], pots.values[4]);
    if (code == 0)
        return 0.0;
    const auto step = [this](uint32_t k) {
        return k == 1 ? firstStep : amplitudeSteps[stepRow(k, false)][group(k, 2)];
    };
    const double fine = pots.values[2];
    double part = 0.0;
    if (code == 1) {
        // Code 1 has its own fine scale: with a base of 12, a fine value of 134 gives 122 / 244,
        // half of firstFineSpan.
        part = std::max(fine - firstFineBase, 0.0) / (256.0 - firstFineBase) * firstFineSpan;
    } else {
        const uint32_t m = code % 16;
        const std::size_t row = m == 0 ? 6 : m == 15 ? 5 : 4;
        part = fine / 256.0 * amplitudeSteps[row][group(code, 3)];
    }
    return fullScale[set] * (below(code, 1, step) + part) / kAmplitudeUnits;
}

// The ladder pulls down from the upper limit, by about 0.096 V a coarse step in the standard
// model. Code 0 with register 5 at 255 subtracts nothing and leaves 12 V plus the set's zero
// error.
double Vk1GeneratorModel::offset(std::size_t set, const Vk1PotRegisters& pots) const {
    const uint32_t code = coarseOf(pots.values[3], pots.values[1]);
    const auto step = [this](uint32_t j) { return offsetSteps[stepRow(j, true)][group(j, 2)]; };
    const uint32_t m = code % 16;
    const std::size_t row = m == 15 ? 4 : m == 0 ? 5 : 6;
    const double fine = (255.0 - pots.values[5]) / 255.0 * offsetSteps[row][group(code, 3)];
    return kVk1GeneratorLimit + zeroError[set] - (below(code, 0, step) + fine) / kOffsetUnits;
}

Vk1GeneratorFields Vk1GeneratorModel::fields() const {
    Vk1GeneratorFields f;
    f.offsetSteps = stored(offsetSteps);
    f.amplitudeSteps = stored(amplitudeSteps);
    for (std::size_t set = 0; set < kVk1PotSets.size(); ++set) {
        // The scale brings the ranges to similar words: set 0 of the standard model has 100 *
        // 0.126375 V, so 30000 / 12.6375 rounds to 2374, stored in word 2.
        f.gains[wordOf(set)] =
            static_cast<int16_t>(std::lround(30000.0 / (kGainScale[set] * fullScale[set])));
        f.offsets[wordOf(set)] = static_cast<int16_t>(std::lround(zeroError[set] * 10000.0));
    }
    f.firstStep = static_cast<uint16_t>(std::lround(firstStep));
    f.firstFineSpan = static_cast<uint16_t>(std::lround(firstFineSpan));
    f.firstFineBase = firstFineBase;
    f.maxSignalFrequency = maxSignalFrequency;
    return f;
}

}  // namespace Marlix::Emulator
