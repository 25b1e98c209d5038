/*
 * Fits generator settings to what the VK7 can produce. Apart from verifyBurstSegmentCount, which
 * settles the data length first, the methods let AbstractHardwareGeneratorVerify check a value and
 * then round it to the hardware's steps. Frequency and burst checks share
 * quantizeGeneratorFrequencyVK7, which receives this object so that it can call verifyDataLength
 * for arbitrary waveforms. Arguments come by value, so adjustments to them stay inside the call.
 */
#include "models/vk7/hardwaregeneratorverifyvk7.h"

#include "hardware/verifyclamp.h"
#include "models/roundedsteps.h"
#include "models/vk7/amplitudevk7.h"
#include "models/vk7/generatorfrequencyvk7.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Marlix {

namespace {

// Lengths up to this one are kept to the sample; longer ones must be multiples of 4.
constexpr std::uint64_t kShortDataLengthMax = 131072;

}  // namespace

double HardwareGeneratorVerifyVK7::verifyEdgeTime(double edgeTime, std::uint32_t signalType, double frequency,
                                                  double symmetry, double width, double otherEdgeTime) const {
    // Rounds to multiples of 1e-14.
    return roundedToSteps(AbstractHardwareGeneratorVerify::verifyEdgeTime(edgeTime, signalType, frequency, symmetry,
                                                                          width, otherEdgeTime),
                          1e14);
}

double HardwareGeneratorVerifyVK7::verifyAmplitude(double amplitude, std::uint32_t signalType, bool autoRanging,
                                                   std::uint32_t rangeIndex, double offset) const {
    const double verified =
        AbstractHardwareGeneratorVerify::verifyAmplitude(amplitude, signalType, autoRanging, rangeIndex, offset);
    const std::vector<double>* ranges = info().amplitudeRanges.get();
    if (autoRanging && ranges != nullptr && !ranges->empty()) {
        // Auto ranging takes the first range whose top holds the verified amplitude, or the last
        // range when none does. With tops of 0.1, 1 and 10, an amplitude of 0.5 would take index
        // 1. The list must ascend for this to be the smallest fitting range. The index matters
        // because the amplitude steps are chosen by it.
        const auto holding = std::find_if(ranges->begin(), ranges->end(), [&](double top) { return top >= verified; });
        rangeIndex = static_cast<std::uint32_t>(std::min(holding - ranges->begin(),
                                                         static_cast<std::ptrdiff_t>(ranges->size() - 1)));
    }
    return quantizeAmplitudeVK7(verified, rangeIndex);
}

double HardwareGeneratorVerifyVK7::verifyFrequency(double frequency, std::uint32_t frequencyMode,
                                                   std::uint32_t signalType, std::uint64_t dataLength,
                                                   double width) const {
    const double verified = AbstractHardwareGeneratorVerify::verifyFrequency(frequency, frequencyMode, signalType,
                                                                             dataLength, width);
    // The quantizer does not choose a pulse's sample count, so it is derived here, from the
    // verified frequency rather than the requested one.
    if (signalType == kSignalTypePulse) {
        dataLength = pulseDataLengthVK7(verified, width);
    }
    return quantizeGeneratorFrequencyVK7(*this, verified, frequencyMode, signalType, dataLength);
}

double HardwareGeneratorVerifyVK7::verifyOffset(double offset, std::uint32_t signalType, double amplitude) const {
    // Rounds to multiples of 0.0001.
    return roundedToSteps(AbstractHardwareGeneratorVerify::verifyOffset(offset, signalType, amplitude), 10000.0);
}

double HardwareGeneratorVerifyVK7::verifyWidth(double width, std::uint32_t signalType, double frequency) const {
    const double verified = AbstractHardwareGeneratorVerify::verifyWidth(width, signalType, frequency);
    // Leaves before the logarithm and the division, which need a frequency above 0.
    if (!(frequency > 0.0) || !(verified > 0.0)) {
        return verified;
    }
    // The pulse timer splits a period into about a million counts, at most 1e9 of them a second.
    const double countRate = std::pow(10.0, std::min(std::floor(std::log10(frequency)) + 6.0, 9.0));
    // The longest pulse is one count short of the period. At 20 Hz the count rate is 1e7, a period
    // has 500000 counts and the limit is 499999; a width of 0.01234567 becomes 123457 counts, or
    // 0.0123457.
    const double countsMax = std::round(countRate / frequency) - 1.0;
    return clampLowerFirst(std::round(countRate * verified), 1.0, countsMax) / countRate;
}

std::uint64_t HardwareGeneratorVerifyVK7::verifyDataLength(std::uint64_t length, std::uint32_t signalType) const {
    const std::uint64_t verified = AbstractHardwareGeneratorVerify::verifyDataLength(length, signalType);
    // 131078 becomes 131076, while 131071 stays as it is.
    return verified > kShortDataLengthMax ? verified / 4 * 4 : verified;
}

std::uint64_t HardwareGeneratorVerifyVK7::verifyBurstSegmentCount(std::uint64_t count, std::uint32_t signalType,
                                                                  std::uint32_t frequencyMode, double frequency,
                                                                  std::uint64_t dataLength) const {
    if (signalType != kSignalTypeArbitrary || frequencyMode != kFrequencyModeSample) {
        // Called only for its effect on dataLength; the returned frequency is dropped. In signal
        // frequency mode the base class thus receives the samples per period that the generator
        // would play, not the length passed in. An arbitrary waveform in sample mode keeps its own
        // length.
        quantizeGeneratorFrequencyVK7(*this, frequency, frequencyMode, signalType, dataLength);
    }
    return AbstractHardwareGeneratorVerify::verifyBurstSegmentCount(count, signalType, frequencyMode, frequency,
                                                                    dataLength);
}

}  // namespace Marlix
