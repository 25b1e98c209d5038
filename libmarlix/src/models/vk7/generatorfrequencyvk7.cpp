/*
 * Finds the clock, whole divider and samples per period that come close to a wanted frequency.
 * quantizeGeneratorFrequencyVK7 first settles the sample count, multiplies it into the frequency
 * to get a sample rate, and lets quantizeGeneratorClockVK7 search the dividers for that rate.
 * Pulses are the exception: the quantizer takes their sample count as given, so it must be worked
 * out beforehand, which is what pulseDataLengthVK7 does.
 */
#include "models/vk7/generatorfrequencyvk7.h"

#include "hardware/generatorinfo.h"
#include "models/roundedsteps.h"

#include <algorithm>
#include <cmath>

namespace Marlix {

namespace {

constexpr double kClockMin = 120e6;
constexpr double kClockMax = 240e6;
constexpr double kClockSteps = 1073741824.0;  // 2^30 steps up to the highest clock
// The divider is handed out less one, so even 2^32 fits in 32 bits.
constexpr double kDividerMax = 4294967296.0;  // 2^32
constexpr std::uint64_t kDividersSearched = 10000;
constexpr double kPeriodSamplesMax = 262144.0;
constexpr double kPulseSamplesMax = 1048576.0;
constexpr std::uint64_t kPulseSearchSamples = 3600;

// Limits the value before the cast, because converting a double beyond the integer's range is
// undefined. Anything below 1, and NaN, gives 1.
std::uint64_t dividerWithinLimits(double divider) {
    return divider >= 1.0 ? static_cast<std::uint64_t>(std::min(divider, kDividerMax)) : 1;
}

double settableClock(double clock) {
    if (clock < kClockMin) {
        return kClockMin;
    }
    if (clock > kClockMax) {
        return kClockMax;
    }
    // Rounds down to a whole step of about 0.2235 Hz.
    return std::floor(clock / kClockMax * kClockSteps) / kClockSteps * kClockMax;
}

// Whole samples of a periodic waveform: at most 262144, otherwise a multiple of 4, except that 6 and
// 7 samples play as 6.
double periodSamples(double frequency) {
    // 1 kHz gives 240000 samples. Above 60 MHz fewer than 4 fit and the count becomes 0, which
    // quantizeGeneratorFrequencyVK7 answers with 0.0.
    const double samples = std::floor(kClockMax / frequency);
    if (samples > kPeriodSamplesMax) {
        return kPeriodSamplesMax;
    }
    if (samples == 6.0 || samples == 7.0) {
        return 6.0;
    }
    return std::floor(samples / 4.0) * 4.0;
}

std::uint64_t samplesPerPeriod(const AbstractHardwareGeneratorVerify& verify, double frequency,
                               std::uint32_t signalType, std::uint64_t dataLength) {
    if (signalType == kSignalTypeArbitrary) {
        // More samples per period than the clock can play become as many as it can.
        if (frequency * static_cast<double>(dataLength) > kClockMax) {
            dataLength = static_cast<std::uint64_t>(std::floor(kClockMax / frequency));
        }
        return verify.verifyDataLength(dataLength, kSignalTypeArbitrary);
    }
    if (signalType == kSignalTypePulse) {
        return dataLength;
    }
    return static_cast<std::uint64_t>(periodSamples(frequency));
}

double eightSignificantDigits(double value) {
    // For 1234.56789 the logarithm rounds up to 4, which gives 10^4 steps per unit and 1234.5679.
    // The value must be above 0.
    return roundedToSteps(value, std::pow(10.0, 8.0 - std::ceil(std::log10(value))));
}

}  // namespace

double quantizeGeneratorClockVK7(double rate, std::uint64_t& divider) {
    // The bounds aim to keep rate times divider between 120 and 240 MHz: a rate of 1 MHz allows
    // dividers 120 to 240. Slow rates allow far more, so the search stops after 10001 of them.
    const std::uint64_t first = dividerWithinLimits(std::ceil(kClockMin / rate));
    const std::uint64_t last = std::min(first + kDividersSearched, dividerWithinLimits(std::floor(kClockMax / rate)));
    double bestClock = kClockMax;
    // Only an error below 240 MHz is accepted, so a rate of 480 MHz or more leaves the divider at
    // 0.
    double bestError = kClockMax;
    divider = 0;
    for (std::uint64_t k = first; k <= last; ++k) {
        const double clock = settableClock(rate * static_cast<double>(k));
        const double error = std::fabs(clock / static_cast<double>(k) - rate);
        // The strict comparison keeps the smallest of equally good dividers.
        if (error < bestError) {
            bestClock = clock;
            bestError = error;
            divider = k;
        }
    }
    return bestClock;
}

double quantizeGeneratorFrequencyVK7(const AbstractHardwareGeneratorVerify& verify, double frequency,
                                     std::uint32_t frequencyMode, std::uint32_t signalType,
                                     std::uint64_t& dataLength, double* clock, std::uint32_t* dividerLessOne) {
    // The negated comparison refuses NaN along with zero and negative frequencies.
    if (!(frequency > 0.0) || frequencyMode >= kFrequencyModeCount) {
        return 0.0;
    }
    std::uint64_t divider = 0;
    double clockRate = 0.0;
    double samplesPerDivider = 1.0;
    if (frequencyMode == kFrequencyModeSample) {
        clockRate = quantizeGeneratorClockVK7(frequency, divider);
    } else {
        dataLength = samplesPerPeriod(verify, frequency, signalType, dataLength);
        samplesPerDivider = static_cast<double>(dataLength);
        clockRate = quantizeGeneratorClockVK7(frequency * samplesPerDivider, divider);
    }
    const double denominator = static_cast<double>(divider) * samplesPerDivider;
    // Reached with 0 when no divider was found or the sample count is 0. In frequency mode 0
    // dataLength has already been overwritten by then, while clock and dividerLessOne stay
    // untouched.
    if (denominator == 0.0) {
        return 0.0;
    }
    const double result = clockRate / denominator;
    if (clock != nullptr) {
        *clock = clockRate;
    }
    if (dividerLessOne != nullptr) {
        *dividerLessOne = static_cast<std::uint32_t>(divider - 1);
    }
    return eightSignificantDigits(result);
}

// At 1 kHz and a width of 0.25 ms the period holds up to 240000 samples and the duty cycle is
// 0.25, so one pulse sample needs 4. The search starts with 59999 pulse samples, whose period of
// 239996 samples matches and is returned.
std::uint64_t pulseDataLengthVK7(double frequency, double width) {
    if (!(frequency > 0.0) || !(width > 0.0)) {
        return 1;
    }
    const double longest = std::clamp(std::round(kClockMax / frequency), 1.0, kPulseSamplesMax);
    // Capping the width at one period keeps the duty cycle from exceeding 1.
    const double duty = frequency * std::min(width, 1.0 / frequency);
    // Samples per period for a pulse of one sample, and the longest pulse whose period still fits.
    const double samples = std::min(1.0 / duty, longest);
    const auto start = static_cast<std::uint64_t>(std::round(samples));
    const auto longestPulse = static_cast<std::uint64_t>(std::floor(longest / samples));
    // Pulses of j samples are tried from the longest down to periods of about 3600 samples; shorter
    // periods must hit the duty cycle ten times better than the best of those.
    std::uint64_t shortest = 1;
    if (start >= kPulseSearchSamples) {
        if (longestPulse <= 2) {
            return start;
        }
    } else {
        shortest = std::min(longestPulse, kPulseSearchSamples / start);
    }
    std::uint64_t best = start;
    double threshold = 1.0;
    // True when a pulse of j samples hits the duty cycle exactly.
    auto tryPulse = [&](std::uint64_t j) {
        const auto total = static_cast<std::uint64_t>(std::round(samples * static_cast<double>(j)));
        const double error = std::fabs(static_cast<double>(j) / static_cast<double>(total) - duty);
        // Equal errors keep the earlier candidate, which has the longer period.
        if (error >= threshold) {
            return false;
        }
        best = total;
        threshold = error;
        return error < 1e-12;
    };
    for (std::uint64_t j = longestPulse - 1; j > shortest; --j) {
        if (tryPulse(j)) {
            return best;
        }
    }
    threshold *= 0.1;
    for (std::uint64_t j = shortest - 1; j >= 1; --j) {
        if (tryPulse(j)) {
            return best;
        }
    }
    return best;
}

}  // namespace Marlix
