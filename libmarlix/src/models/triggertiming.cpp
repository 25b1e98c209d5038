/*
 * Converts seconds to counter steps and back. Inputs with nothing to count leave early, then the
 * time is limited and, except for granules, rounded to whole samples. Tests written as !(x > 0)
 * send NaN the same way as zero and negatives.
 */
#include "models/triggertiming.h"

#include "hardware/oscilloscopeinfo.h"
#include "hardware/verifyclamp.h"
#include "models/roundedsteps.h"

#include <algorithm>
#include <cmath>

namespace Marlix {

namespace {

constexpr double kTimeOutSamplesMax = 4294967295.0;

}  // namespace

std::uint32_t quantizeTimeOutSamples(double timeOut, double sampleFrequency) {
    if (!(timeOut > 0.0) || !(sampleFrequency > 0.0)) {
        return 0;
    }
    // Limiting the time before multiplying keeps an infinite time-out finite. 0.25 s at 10 Hz is
    // 2.5 samples and becomes 3.
    const double samples = std::round(sampleFrequency * std::min(timeOut, kTimeOutSamplesMax / sampleFrequency));
    return samples > 0.0 ? static_cast<std::uint32_t>(std::min(samples, kTimeOutSamplesMax)) : 0;
}

double timeOutInWholeSamples(double timeOut, double sampleFrequency) {
    if (!(timeOut > 0.0)) {
        return timeOut;
    }
    const std::uint32_t samples = quantizeTimeOutSamples(timeOut, sampleFrequency);
    // A positive time-out below half a sample becomes 0.
    return samples == 0 ? 0.0 : samples / sampleFrequency;
}

double timeOutInGranules(double timeOut, double granuleRate, double granulesMin, double granulesMax) {
    if (!(timeOut > 0.0)) {
        return timeOut;
    }
    if (!(granuleRate > 0.0)) {
        return 0.0;
    }
    return clampLowerFirst(timeOut, granulesMin / granuleRate, granulesMax / granuleRate);
}

double delayInWholeSamples(double delay, std::uint32_t measureMode, double sampleFrequency, double samplesMax) {
    if (measureMode != kMeasureModeBlock || !(sampleFrequency > 0.0) || !(delay > 0.0)) {
        return 0.0;
    }
    return roundedToSteps(std::min(delay, samplesMax / sampleFrequency), sampleFrequency);
}

double triggerTimeInWholeSamples(double time, double sampleFrequency, double samplesMin, double samplesMax) {
    if (!(sampleFrequency > 0.0)) {
        return 0.0;
    }
    const double samples = clampLowerFirst(sampleFrequency * (time > 0.0 ? time : 0.0), samplesMin, samplesMax);
    // Rounded after the clamp, so a time of 0 still yields samplesMin samples.
    return static_cast<double>(std::lround(samples)) / sampleFrequency;
}

}  // namespace Marlix
