#pragma once
// The instruments count trigger delays, time-outs and trigger times in samples or in granules of
// samples; these turn seconds into what the counters can hold and back. A sample frequency that is
// not above 0 leaves nothing to count and gives 0.
#include <cstdint>

namespace Marlix {

// Whole samples of a time-out, at most 4294967295; 0 for a time-out not above 0.
std::uint32_t quantizeTimeOutSamples(double timeOut, double sampleFrequency);

// A positive time-out as whole samples of quantizeTimeOutSamples; -1 and 0 pass unchanged.
double timeOutInWholeSamples(double timeOut, double sampleFrequency);

// A positive time-out kept between the granule counts the instrument can time, without rounding;
// -1 and 0 pass unchanged.
double timeOutInGranules(double timeOut, double granuleRate, double granulesMin, double granulesMax);

// A block measurement's trigger delay of whole samples from 0 to samplesMax; other measure modes
// have none.
double delayInWholeSamples(double delay, std::uint32_t measureMode, double sampleFrequency, double samplesMax);

// A channel trigger's duration of whole samples from samplesMin to samplesMax; negative times count as 0.
double triggerTimeInWholeSamples(double time, double sampleFrequency, double samplesMin, double samplesMax);

}  // namespace Marlix
