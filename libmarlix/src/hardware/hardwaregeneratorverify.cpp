/*
 * Works out the value a requested generator setting would take, using the limits in the capability
 * record. Nothing is stored: settings that restrict each other, such as amplitude and offset or
 * width and edge times, come in as arguments, and only the requested one is adjusted. Results
 * therefore depend on the other values passed, and a changed setting can alter what its partners
 * may be. Unnamed parameters are ignored here but are available to overriding models.
 */
#include "hardware/hardwaregeneratorverify.h"

#include "hardware/verifyclamp.h"

#include <algorithm>

namespace Marlix {

double AbstractHardwareGeneratorVerify::verifyEdgeTime(double edgeTime, std::uint32_t signalType,
                                                       double frequency, double, double width,
                                                       double otherEdgeTime) const {
    // Written as a negated comparison so that NaN is caught along with zero and negative
    // frequencies before the division.
    if (signalType != kSignalTypePulse || !(frequency > 0.0)) {
        return 0.0;
    }
    // At 1 kHz with a width of 0.25 ms the shorter part is 0.25 ms; 1.6 times that is 0.4 ms, and
    // another edge of 0.1 ms leaves 0.3 ms. A width beyond the period makes the room negative,
    // which yields 0.
    const double room = 1.6 * std::min(width, 1.0 / frequency - width) - otherEdgeTime;
    if (room < 0.0) {
        return 0.0;
    }
    return clampLowerFirst(edgeTime, info_->edgeTimeMin, room);
}

double AbstractHardwareGeneratorVerify::verifyAmplitude(double amplitude, std::uint32_t, bool autoRanging,
                                                        std::uint32_t rangeIndex, double offset) const {
    const GeneratorInfo& info = *info_;
    const std::vector<double>* ranges = info.amplitudeRanges.get();
    // A range index past the end falls back to the overall maximum instead of reading outside the
    // vector.
    const double upper = autoRanging || ranges == nullptr || rangeIndex >= ranges->size()
                             ? info.amplitudeMax
                             : (*ranges)[rangeIndex];
    double result = clampLowerFirst(amplitude, info.amplitudeMin, upper);
    // The offset stays and the amplitude gives way: with output limits of -10 and 10 and an offset
    // of 4, an amplitude of 8 would reach 12 and is cut to 6. This follows the clamp, so the
    // output limits take precedence over amplitudeMin.
    if (info.amplitudeOffsetCoupled) {
        if (offset - result < info.outputValueMin) {
            result = offset - info.outputValueMin;
        }
        if (offset + result > info.outputValueMax) {
            result = info.outputValueMax - offset;
        }
    }
    return result;
}

double AbstractHardwareGeneratorVerify::verifyFrequency(double frequency, std::uint32_t frequencyMode,
                                                        std::uint32_t signalType, std::uint64_t,
                                                        double) const {
    // Both numbers index the limit arrays below, so this check must come first.
    if (frequencyMode >= kFrequencyModeCount || signalType >= kSignalTypeCount) {
        return 0.0;
    }
    return clampLowerFirst(frequency, info_->frequencyMin[frequencyMode],
                           info_->frequencyMax[frequencyMode][signalType]);
}

double AbstractHardwareGeneratorVerify::verifyOffset(double offset, std::uint32_t signalType,
                                                     double amplitude) const {
    const GeneratorInfo& info = *info_;
    double result = clampLowerFirst(offset, info.offsetMin, info.offsetMax);
    if (info.amplitudeOffsetCoupled) {
        // A signal type without amplitude, DC, has no swing, so an amplitude left in the settings
        // does not narrow its offset. For other types, an output maximum of 10 and an amplitude of
        // 6 turn an offset of 5 into 4.
        const double swing = isSignalTypeIn(kSignalTypesWithAmplitude, signalType) ? amplitude : 0.0;
        if (result - swing < info.outputValueMin) {
            result = info.outputValueMin + swing;
        }
        if (result + swing > info.outputValueMax) {
            result = info.outputValueMax - swing;
        }
    }
    return result;
}

double AbstractHardwareGeneratorVerify::verifyPhase(double phase, std::uint32_t) const {
    return clampLowerFirst(phase, info_->phaseMin, info_->phaseMax);
}

double AbstractHardwareGeneratorVerify::verifySymmetry(double symmetry, std::uint32_t) const {
    return clampLowerFirst(symmetry, info_->symmetryMin, info_->symmetryMax);
}

double AbstractHardwareGeneratorVerify::verifyWidth(double width, std::uint32_t, double frequency) const {
    if (!(frequency > 0.0)) {
        return 0.0;
    }
    // The low part of the period gets the same minimum as the pulse: at 1 kHz and a widthMin of 10
    // µs the longest width is 990 µs.
    return clampLowerFirst(width, info_->widthMin, 1.0 / frequency - info_->widthMin);
}

double AbstractHardwareGeneratorVerify::verifyLeadingEdgeTime(double edgeTime, std::uint32_t signalType,
                                                              double frequency, double symmetry, double width,
                                                              double trailingEdgeTime) const {
    // Both edges share one rule, each seeing the opposite edge as the space already taken;
    // overriding verifyEdgeTime changes both.
    return verifyEdgeTime(edgeTime, signalType, frequency, symmetry, width, trailingEdgeTime);
}

double AbstractHardwareGeneratorVerify::verifyTrailingEdgeTime(double edgeTime, std::uint32_t signalType,
                                                               double frequency, double symmetry,
                                                               double width, double leadingEdgeTime) const {
    return verifyEdgeTime(edgeTime, signalType, frequency, symmetry, width, leadingEdgeTime);
}

std::uint64_t AbstractHardwareGeneratorVerify::verifyDataLength(std::uint64_t length, std::uint32_t) const {
    return clampLowerFirst(length, info_->dataLengthMin, info_->dataLengthMax);
}

std::uint64_t AbstractHardwareGeneratorVerify::verifyBurstSegmentCount(std::uint64_t count, std::uint32_t,
                                                                       std::uint32_t, double,
                                                                       std::uint64_t dataLength) const {
    if (count == 0) {
        return 1;
    }
    const GeneratorInfo& info = *info_;
    std::uint64_t limit = info.burstSampleCountMax;
    if (info.burstSampleCountMin != 0) {
        // Keeps each segment at or above the minimum sample count: 1000 samples with a minimum of
        // 16 allow at most 62 segments.
        limit = std::min(limit, dataLength / info.burstSampleCountMin);
    }
    // Data shorter than one segment still make one segment, and the divisions below need a count.
    limit = std::max<std::uint64_t>(limit, 1);
    count = std::min(count, limit);
    if (dataLength % count == 0) {
        return count;
    }
    std::uint64_t lower = 1;
    // A count of 1 has already returned, since it divides everything, so count - 1 cannot wrap. If
    // no divisor is found down to 2, lower stays 1.
    for (std::uint64_t candidate = count - 1; candidate >= 2; --candidate) {
        if (dataLength % candidate == 0) {
            lower = candidate;
            break;
        }
    }
    // The limit stands as the upper choice without being a divisor.
    std::uint64_t upper = limit;
    for (std::uint64_t candidate = count + 1; candidate < limit; ++candidate) {
        if (dataLength % candidate == 0) {
            upper = candidate;
            break;
        }
    }
    // The nearer neighbour wins and a tie goes down: for 1000 samples and a limit of 62, a request
    // of 35 lies between 25 and 40 and gives 40, while 45 lies midway between 40 and 50 and gives
    // 40.
    return upper - count < count - lower ? upper : lower;
}

}  // namespace Marlix
