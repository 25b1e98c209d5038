#pragma once
// What an oscilloscope can do. The model fills it while it is built; afterwards it is only read,
// by the front object and by the verification object, from any thread.
#include "hardware/triggerinfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Marlix {

constexpr std::uint32_t kMeasureModeStream = 0;
constexpr std::uint32_t kMeasureModeBlock = 1;
constexpr std::uint32_t kMeasureModeCount = 2;

constexpr std::uint32_t kCouplingCount = 5;  // 0 DC volts, 1 AC volts, ..., 4 resistance
constexpr std::uint32_t kCouplingResistance = 4;
constexpr std::uint32_t kCouplingNone = 5;
constexpr std::uint32_t kTriggerKindCount = 13;

struct OscilloscopeChannelInfo {
    bool hasConnectionTest = false;
    bool hasSafeGround = false;
    std::uint32_t connectorType = 0;
    std::uint64_t couplings = 0;  // bit per coupling index
    bool isDifferential = false;
    double impedance = 0.0;          // ohms
    std::vector<double> bandwidths;  // Hz
    // Full-scale values per coupling; null for an unsupported coupling. The lists belong to the model.
    std::array<const std::vector<double>*, kCouplingCount> ranges{};
    double safeGroundThresholdMin = 0.0;
    double safeGroundThresholdMax = 0.0;
    std::uint64_t triggerKinds = 0;
    std::array<std::uint32_t, kTriggerKindCount> triggerConditions{};  // per kind, mask of conditions
};

struct OscilloscopeInfo {
    std::uint32_t measureModes = 0;         // bit 0 stream, bit 1 block
    std::vector<std::uint8_t> resolutions;  // bits, ascending; their index is the resolution index
    std::vector<bool> resolutionEnhanced;   // per resolution index
    std::uint32_t clockSources = 0;
    std::vector<double> clockSourceFrequencies;
    std::uint32_t clockOutputs = 0;
    std::vector<double> clockOutputFrequencies;
    // Per measure mode; the block entry is also the sample memory that segments share.
    std::array<std::uint64_t, kMeasureModeCount> recordLengthMax{};
    // Per measure mode, one entry per resolution index.
    std::array<std::vector<double>, kMeasureModeCount> sampleFrequencyMax;
    std::array<std::vector<double>, kMeasureModeCount> sampleFrequencyMin;
    std::uint32_t segmentCountMax = 0;
    double streamDataRateMax = 0.0;  // bytes per second; 0: no limit
    std::uint64_t triggerHoldOffCountMax = 0;
    std::vector<std::unique_ptr<TriggerInputInfo>> triggerInputs;
    std::vector<std::unique_ptr<TriggerOutputInfo>> triggerOutputs;
    std::vector<std::unique_ptr<OscilloscopeChannelInfo>> channels;
    std::uint32_t streamBufferSize = 0;  // bytes of the driver's stream buffer; 0: no limit
};

}  // namespace Marlix
