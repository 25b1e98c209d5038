#pragma once
// One acquisition (a single sampling of one repetition of one frequency point) as the device
// thread hands it to the user-interface thread.
#include <cstdint>
#include <vector>

// The device thread plans with a 64-bit record length (what the library takes) and hands the
// record over with 32 bits.
template <typename RecordLengthType>
struct TScopeFields {
    double Amplitude = 0.0;  // generator amplitude of the run, volts peak to peak
    double Frequency = 0.0;  // point frequency, Hz
    std::uint16_t PointIndex = 0;
    std::uint16_t Averages = 0;         // repetitions of this point
    std::uint16_t Repetition = 0;       // from 1
    double SamplesPerRecord = 0.0;      // periods times samples per period, before truncation
    RecordLengthType RecordLength = 0;  // sample pairs
    std::uint16_t Periods = 0;
    double SamplesPerPeriod = 0.0;  // sample frequency in effect / point frequency
    std::uint8_t Resolution = 0;    // bits
    double SampleFrequency = 0.0;   // Hz, in effect
    double RampTime = 0.0;          // seconds of the latest ramp-up, kept until the next one
    double SourceRange = 0.0;       // volts, channel 1
    double ReceiverRange = 0.0;     // volts, channel 0
};

using TScopeHeader = TScopeFields<std::int32_t>;
using TWorkingRecord = TScopeFields<std::int64_t>;

// Repetitions of one point: what the transform keeps a table for.
inline constexpr std::uint16_t kMaxRepetitions = 10;

struct TSamplePair {
    float Source = 0.0f;  // volts
    float Receiver = 0.0f;
};

struct TScopeData : TScopeHeader {
    std::vector<TSamplePair> Samples;  // RecordLength pairs
};
