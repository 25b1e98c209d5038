#include "models/vk1/generatorfrequencyvk1.h"

#include "models/wrappedcount.h"
#include "base/byteorder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Marlix {

namespace {

constexpr double kMainClock = 50e6;
constexpr double kAccumulatorSteps = 8388608.0;  // 2^23
constexpr std::uint32_t kClockCodeBase = 16;
constexpr std::uint32_t kDividedClockCodeBase = 32;
constexpr std::size_t kClockCount = 15;  // clocks 1 to 15
// Clock 1 is the main clock; clock i from 2 on is 100 MHz over entry i - 2.
constexpr std::array<double, 14> kClockDividers{4,     5,     10,     20,     40,      80,       160,
                                                640,   2560,  10240,  40960,  163840,  2621440,  41943040};
// Dividers between the main clock and the accumulator, index k = 1 to 15.
constexpr std::array<double, 15> kRateDividers{2,     4,     5,      10,     20,      40,       80,      160,
                                               640,   2560,  10240,  40960,  163840,  2621440,  41943040};
constexpr std::size_t kLastSignalClock = 14;

double clockFrequency(std::size_t clock) {
    return clock <= 1 ? kMainClock : 100e6 / kClockDividers[clock - 2];
}

// NaN takes the lower bound.
double clampToLimits(double frequency, double lower, double upper) {
    return frequency > lower ? std::min(frequency, upper) : lower;
}

}  // namespace

std::uint32_t GeneratorFrequencyCodeVK1::phaseIncrement() const {
    return static_cast<std::uint32_t>(ByteOrder::readLittle(increment, 3));
}

void GeneratorFrequencyCodeVK1::setPhaseIncrement(std::uint32_t value) {
    for (std::size_t i = 0; i < increment.size(); ++i) {
        increment[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void quantizeGeneratorFrequencyVK1(GeneratorFrequencyCodeVK1& code, double& frequency, std::uint32_t frequencyMode,
                                   std::uint32_t dataLength, const GeneratorInfo& info) {
    if (frequencyMode == kFrequencyModeSignal) {
        quantizeSignalFrequencyVK1(code, frequency, info);
    } else {
        quantizeGeneratorSampleRateVK1(code, frequency, dataLength, info);
    }
}

void quantizeSignalFrequencyVK1(GeneratorFrequencyCodeVK1& code, double& frequency, const GeneratorInfo& info) {
    const double wanted = clampToLimits(frequency, info.frequencyMin[kFrequencyModeSignal],
                                        info.frequencyMax[kFrequencyModeSignal][0]);
    // The slowest clock whose accumulator step still resolves the frequency to about a thousandth
    // (a hundredth below 100 Hz, a tenth below 1 Hz).
    const double resolution = wanted < 1.0 ? 10.0 : wanted < 100.0 ? 100.0 : 1000.0;
    std::size_t clock = 1;
    if (wanted < resolution * kMainClock / kAccumulatorSteps) {
        clock = kLastSignalClock;
        for (std::size_t i = 2; i <= kLastSignalClock; ++i) {
            if (resolution * clockFrequency(i) / kAccumulatorSteps <= wanted) {
                clock = i;
                break;
            }
        }
    }
    const double clockRate = clockFrequency(clock);
    const double steps = std::round(wanted * kAccumulatorSteps / clockRate);
    frequency = clockRate * steps / kAccumulatorSteps;
    code.setPhaseIncrement(static_cast<std::uint32_t>(steps));
    code.clockCode = static_cast<std::uint8_t>(kClockCodeBase + clock);
    code.divider = 0;
}

void quantizeGeneratorSampleRateVK1(GeneratorFrequencyCodeVK1& code, double& frequency, std::uint32_t dataLength,
                                    const GeneratorInfo& info) {
    const double wanted = clampToLimits(frequency, info.frequencyMin[kFrequencyModeSample],
                                        info.frequencyMax[kFrequencyModeSample][kSignalTypeArbitrary]);
    std::size_t clock = kClockCount;
    for (std::size_t i = 1; i <= kClockCount; ++i) {
        if (clockFrequency(i) <= wanted) {
            clock = i;
            break;
        }
    }
    code.clockCode = static_cast<std::uint8_t>(kClockCodeBase + clock);
    code.divider = 0;
    frequency = wanted;
    if (clockFrequency(clock) != wanted) {
        // The undivided main clock stands unless a divided one comes nearer; its code goes with it,
        // so that the instrument runs at the rate reported.
        code.clockCode = static_cast<std::uint8_t>(kClockCodeBase + 1);
        double best = kMainClock;
        double bestError = std::fabs(kMainClock - wanted);
        for (std::size_t k = 1; k <= kRateDividers.size(); ++k) {
            const double divided = kMainClock / kRateDividers[k - 1];
            if (divided < wanted || divided / wanted > 65536.0) {
                continue;
            }
            const std::uint16_t count = roundedLow16(divided / wanted);
            const double rate = divided / count;
            const double error = std::fabs(rate - wanted);
            if (error < bestError) {
                best = rate;
                bestError = error;
                code.clockCode = static_cast<std::uint8_t>(kDividedClockCodeBase + k);
                code.divider = static_cast<std::uint16_t>(kRateDividers[k - 1] == 5 ? count : count - 1);
            }
        }
        frequency = best;
    }
    // One accumulator step per sample: the increment is 2^23 over the data length as a power of two.
    if (dataLength == 0) {
        code.setPhaseIncrement(1u << 22);
    } else {
        const long shift = std::clamp(23 - std::lround(std::log2(dataLength)), 0L, 23L);
        code.setPhaseIncrement(1u << shift);
    }
}

}  // namespace Marlix
