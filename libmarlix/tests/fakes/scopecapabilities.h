#pragma once
// A capability record for the oscilloscope front object's tests, filled into a FakeOscilloscope.
// Channel 0: couplings 0, 1, 2 and 4, bipolar ranges 0.2..4 V on couplings 0 and 1, a different list
// on coupling 2 whose largest range sits at the same index, a connection test; channel 1: the same
// bipolar ranges and safe ground. The range lists live for the whole program, as a model's do.
#include "fakes/fakeoscilloscope.h"

#include <cstdint>
#include <vector>

namespace Marlix::Fakes {

inline const std::vector<double> kScopeRanges{0.2, 0.4, 0.8, 2.0, 4.0};
inline const std::vector<double> kScopeRangesCoupling2{0.1, 0.5, 1.0, 5.0, 10.0};
inline const std::vector<double> kScopeRangesUnipolar{1e3, 1e4, 1e5};
inline const std::vector<double> kScopeBandwidths{1e6, 20e6, 100e6};
inline const TriggerInputInfo kScopeInput{1, "EXT1", 0b11};
inline const TriggerOutputInfo kScopeOutput{2, "OUT1", 0b100100};  // events 2 and 5

struct ScopeCapabilities {
    std::uint32_t measureModes = 0b11;  // stream and block
    std::vector<std::uint8_t> resolutions{8, 12, 14, 16};
    std::vector<bool> resolutionEnhanced{false, false, false, true};
};

inline void fillChannel(OscilloscopeChannelInfo& channel) {
    channel.couplings = 0b10111;
    channel.ranges[0] = &kScopeRanges;
    channel.ranges[1] = &kScopeRanges;
    channel.ranges[2] = &kScopeRangesCoupling2;
    channel.ranges[4] = &kScopeRangesUnipolar;
    channel.bandwidths = kScopeBandwidths;
    channel.connectorType = 1;
    channel.impedance = 1e6;
    channel.safeGroundThresholdMin = 0.01;
    channel.safeGroundThresholdMax = 0.5;
    // Kinds 0 (rising), 1 (falling), 2 (window) and 5; kind 0 allows conditions 0 to 2, kind 1 only
    // 3 and 4, kinds 2 and 5 none.
    channel.triggerKinds = 0b100111;
    channel.triggerConditions[0] = 0b00111;
    channel.triggerConditions[1] = 0b11000;
}

inline void describeScope(OscilloscopeInfo& info, const ScopeCapabilities& caps = {}) {
    info.measureModes = caps.measureModes;
    info.resolutions = caps.resolutions;
    info.resolutionEnhanced = caps.resolutionEnhanced;
    info.clockSources = 0b11;
    info.clockSourceFrequencies = {10e6, 20e6, 40e6};
    info.clockOutputs = 0b101;
    info.clockOutputFrequencies = {1e6, 10e6};
    info.recordLengthMax = {1'000'000, 100'000};
    const std::size_t count = caps.resolutions.size();
    for (std::uint32_t mode = 0; mode < kMeasureModeCount; ++mode) {
        info.sampleFrequencyMax[mode].clear();
        info.sampleFrequencyMin[mode].assign(count, 1.0);
        for (std::size_t i = 0; i < count; ++i) {
            info.sampleFrequencyMax[mode].push_back(100e6 / static_cast<double>(1u << i) / (mode == 0 ? 10 : 1));
        }
    }
    info.segmentCountMax = 64;
    info.streamDataRateMax = 40e6;
    info.triggerHoldOffCountMax = 1000;
    info.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(kScopeInput));
    info.triggerOutputs.push_back(std::make_unique<TriggerOutputInfo>(kScopeOutput));
    for (const auto& channel : info.channels) {
        fillChannel(*channel);
    }
    if (!info.channels.empty()) {
        info.channels[0]->hasConnectionTest = true;
    }
    if (info.channels.size() > 1) {
        info.channels[1]->hasSafeGround = true;
    }
}

inline void describeScope(FakeOscilloscope& scope, const ScopeCapabilities& caps = {}) {
    describeScope(scope.info(), caps);
}

}  // namespace Marlix::Fakes
