/*
 * Fills oscilloscope and generator capability records with fixed limits, one function per model,
 * and ties such a record to a verification object. A fill function writes into the record it gets
 * by reference; VerifyOn runs one on its own record and then hands that record's address to the
 * verifier. The oscilloscope fills share helpers for channels and sample frequencies. Their
 * per-resolution lists run in parallel: one index means the same resolution in resolutions,
 * resolutionEnhanced and the frequency limits of both measure modes.
 */
#pragma once
// Capability records filled as each model fills them with its default calibration, and a
// verification object of the model's class bound to one.
#include "base/objectref.h"
#include "hardware/generatorinfo.h"
#include "hardware/oscilloscopeinfo.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Marlix::ModelTests {

constexpr double kMaxDouble = std::numeric_limits<double>::max();
const std::vector<bool> kChannel0{true, false};
const std::vector<bool> kChannel1{false, true};
const std::vector<bool> kBothChannels{true, true};
const std::vector<bool> kNoChannel{false, false};

template <class Verify, class Info>
struct VerifyOn {
    explicit VerifyOn(void (*fill)(Info&)) {
        // Filling comes before construction, so a verifier that reads limits in its constructor
        // already sees the model's values.
        fill(info);
        verify = ObjectRef<Verify>(new Verify(&info));
    }
    Verify& operator*() const { return *verify; }
    Verify* operator->() const { return verify.get(); }

    // Must stay declared before verify: members are destroyed in reverse order, so the reference
    // is released while the record still exists.
    Info info;
    ObjectRef<Verify> verify;
};

inline void addChannels(OscilloscopeInfo& info, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        info.channels.push_back(std::make_unique<OscilloscopeChannelInfo>());
    }
}

inline void setSampleFrequencies(OscilloscopeInfo& info, std::vector<double> block, std::vector<double> stream,
                                 double minimum) {
    // The minimum lists take their lengths from block and stream, so they must be built before the
    // moves below empty those vectors.
    info.sampleFrequencyMin[kMeasureModeBlock] = std::vector<double>(block.size(), minimum);
    info.sampleFrequencyMin[kMeasureModeStream] = std::vector<double>(stream.size(), minimum);
    info.sampleFrequencyMax[kMeasureModeBlock] = std::move(block);
    info.sampleFrequencyMax[kMeasureModeStream] = std::move(stream);
}

inline void fillVK1Oscilloscope(OscilloscopeInfo& info) {
    // Both mode bits are set here, whereas the stream-only LQ930 sets just 1.
    info.measureModes = 3;
    info.resolutions = {8, 12, 14, 16};
    info.resolutionEnhanced = {false, false, false, false};
    info.recordLengthMax = {4194304, 262144};
    setSampleFrequencies(info, {100e6, 50e6, 6.25e6, 390625}, {10000, 10000, 10000, 10000}, 1.0);
    info.segmentCountMax = 1;
    addChannels(info, 2);
}

inline void fillVK2Oscilloscope(OscilloscopeInfo& info) {
    info.measureModes = 3;
    info.resolutions = {12, 14, 16};
    info.resolutionEnhanced = {false, false, false};
    info.recordLengthMax = {4194304, 131072};
    setSampleFrequencies(info, {50e6, 3.125e6, 195312.5}, {500e3, 500e3, 195312.5}, 0.023283064365386963);
    info.segmentCountMax = 1;
    addChannels(info, 4);
}

inline void fillRN4Oscilloscope(OscilloscopeInfo& info) {
    info.measureModes = 3;
    info.resolutions = {10};
    info.resolutionEnhanced = {false};
    info.recordLengthMax = {4194304, 1048576};
    setSampleFrequencies(info, {100e6}, {10e6}, 0.09313225746154785);
    info.segmentCountMax = 1;
    info.triggerHoldOffCountMax = 4194303;
    addChannels(info, 1);
}

// Stream only, 16 bits, a maximum sample frequency of 250 kHz.
inline void fillLQ930Oscilloscope(OscilloscopeInfo& info) {
    info.measureModes = 1;
    info.resolutions = {16};
    info.resolutionEnhanced = {false};
    info.recordLengthMax = {0x100000, 0x100000};
    setSampleFrequencies(info, {250e3}, {250e3}, 1.0);
    info.segmentCountMax = 1;
    addChannels(info, 1);
}

inline void fillVK7Oscilloscope(OscilloscopeInfo& info) {
    info.measureModes = 3;
    info.resolutions = {8, 12, 14, 16};
    info.resolutionEnhanced = {false, false, false, true};
    info.recordLengthMax = {8388608, 67107840};
    setSampleFrequencies(info, {500e6, 500e6, 100e6, 6.25e6}, {4e7, 2e7, 2e7, 6.25e6}, 0.023283064370807974);
    info.segmentCountMax = 1024;
    // The stream maxima above fit this number: 40 MHz at one byte per 8-bit sample and 20 MHz at
    // two bytes per 12-bit or 14-bit sample both give 4e7.
    info.streamDataRateMax = 4e7;
    info.triggerHoldOffCountMax = 0x3FFFC00;
    addChannels(info, 2);
}

// Four channels with a calibration that allows 1 GHz at 8 bits on one channel.
inline void fillVK8Oscilloscope(OscilloscopeInfo& info) {
    info.measureModes = 3;
    info.resolutions = {8, 12, 14, 16};
    info.resolutionEnhanced = {false, false, false, true};
    info.recordLengthMax = {16777216, 256000000};
    setSampleFrequencies(info, {1e9, 5e8, 1e8, 6.25e6}, {4e8, 2e8, 1e8, 6.25e6}, 1.0);
    info.segmentCountMax = 1;
    info.streamDataRateMax = 4e8;
    addChannels(info, 4);
    // Has to follow addChannels, because before it the list is empty and the thresholds would be
    // set on nothing.
    for (const auto& channel : info.channels) {
        channel->safeGroundThresholdMin = 0.01;
        channel->safeGroundThresholdMax = 0.1;
    }
}

inline void fillVK1Generator(GeneratorInfo& info) {
    info.burstCountMax = 0xFFFF;
    info.modes = 3;
    info.resolution = 14;
    info.signalTypes = 0x3F;
    info.amplitudeMax = 12.0;
    info.amplitudeRanges = std::make_unique<std::vector<double>>(std::vector<double>{0.12, 1.2, 12.0});
    info.frequencyMin = {0.001, 1.0};
    // Indexed like the bits of signalTypes: index 6 is 0 here because 0x3F leaves bit 6 clear. A
    // value of 1 goes with a limit in the signal frequency list alone, 2 with one in the sample
    // list alone, and 3 with both, as at index 5 with 25e6 and 5e7.
    info.frequencyModes = {1, 1, 1, 0, 0, 3, 0};
    info.frequencyMax[kFrequencyModeSignal] = {25e6, 25e6, 25e6, 0, 0, 25e6, 0};
    info.frequencyMax[kFrequencyModeSample] = {0, 0, 0, 0, 0, 5e7, 0};
    info.offsetMax = 12.0;
    info.offsetMin = -12.0;
    // Amplitude and offset may each reach 12, but together they would make 24, twice the
    // outputValueMax below.
    info.amplitudeOffsetCoupled = true;
    info.outputValueMin = -12.0;
    info.outputValueMax = 12.0;
    info.symmetryMax = 1.0;
    info.dataRawType = 7;
    info.dataLengthMin = 2;
    info.dataLengthMax = 0x40000;
}

inline void fillVK7Generator(GeneratorInfo& info) {
    info.burstCountMax = 0xFFFFFFFF;
    info.burstSampleCountMin = 2;
    info.burstSampleCountMax = 0x3FFFFFF;
    info.modes = 0xFFF;
    info.resolution = 14;
    info.signalTypes = 0x7F;
    // 0x67 sets bits 0, 1, 2, 5 and 6, the same indexes that have a nonzero signal frequency limit
    // below.
    info.phaseSignalTypes = 0x67;
    info.edgeTimeSignalTypes = 0x40;
    info.amplitudeMax = 12.0;
    info.amplitudeRanges = std::make_unique<std::vector<double>>(std::vector<double>{0.12, 1.2, 12.0});
    info.frequencyMin = {1e-6, 0.027939677238464355};
    info.frequencyModes = {1, 1, 1, 0, 2, 3, 1};
    info.frequencyMax[kFrequencyModeSignal] = {3e7, 3e7, 3e7, 0, 0, 3e7, 1e7};
    info.frequencyMax[kFrequencyModeSample] = {0, 0, 0, 0, 2.4e8, 2.4e8, 0};
    info.offsetMax = 12.0;
    info.offsetMin = -12.0;
    info.amplitudeOffsetCoupled = true;
    info.outputValueMin = -12.0;
    info.outputValueMax = 12.0;
    info.phaseMax = 1.0;
    info.symmetryMax = 1.0;
    info.widthMin = 2e-8;
    info.edgeTimeMin = 8e-9;
    info.dataRawType = 7;
    info.dataLengthMin = 1;
    info.dataLengthMax = 0x4000000;
}

}  // namespace Marlix::ModelTests
