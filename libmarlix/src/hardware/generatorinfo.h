#pragma once
// What a generator can do. The model fills it while it is built; afterwards it is only read.
#include "hardware/triggerinfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Marlix {

constexpr std::uint32_t kSignalTypeCount = 7;  // sine .. pulse; mask bit i for type i
constexpr std::uint32_t kSignalTypeSine = 0;
constexpr std::uint32_t kSignalTypeTriangle = 1;
constexpr std::uint32_t kSignalTypeSquare = 2;
constexpr std::uint32_t kSignalTypeDC = 3;
constexpr std::uint32_t kSignalTypeNoise = 4;
constexpr std::uint32_t kSignalTypePulse = 6;
constexpr std::uint32_t kSignalTypesWithAmplitude = 0x77;  // all but DC
constexpr std::uint32_t kSignalTypesWithOffset = 0x7F;
constexpr std::uint32_t kSignalTypesWithFrequency = 0x77;
constexpr std::uint32_t kSignalTypesWithPhase = 0x67;
constexpr std::uint32_t kSignalTypesWithSymmetry = 0x07;
constexpr std::uint32_t kSignalTypesWithWidth = 0x40;
constexpr std::uint32_t kSignalTypesWithEdgeTime = 0x40;
constexpr std::uint32_t kSignalTypesWithData = 0x20;
constexpr std::uint32_t kSignalTypesWithDataLength = 0x20;
constexpr std::uint32_t kSignalTypeArbitrary = 5;

constexpr std::uint32_t kFrequencyModeSignal = 0;
constexpr std::uint32_t kFrequencyModeSample = 1;
constexpr std::uint32_t kFrequencyModeNone = 2;  // the signal type has no frequency mode
constexpr std::uint32_t kFrequencyModeCount = 2;

// Generator modes 0..11 as 64-bit masks, bit n for mode n; 12 stands for none.
constexpr std::uint32_t kGeneratorModeCount = 12;
constexpr std::uint64_t kModesNeedingTrigger = 0xFFC;
constexpr std::uint64_t kGeneratorBurstModes = 0xF02;
constexpr std::uint64_t kModesWithBurstCount = 0x2;
constexpr std::uint64_t kModesWithBurstSampleCount = 0x300;
constexpr std::uint64_t kModesWithBurstSegmentCount = 0xC00;
constexpr std::array<std::uint64_t, kSignalTypeCount> kModesPerSignalType{0xCFF, 0xCFF, 0xCFF, 0x1, 0x9, 0xFFF, 0xFF};
constexpr std::array<std::uint64_t, kFrequencyModeCount> kModesPerFrequencyMode{0xCFF, 0xFFF};

constexpr bool isSignalTypeIn(std::uint32_t mask, std::uint32_t signalType) {
    return signalType < 32 && ((mask >> signalType) & 1u) != 0;
}

struct GeneratorInfo {
    std::uint32_t connectorType = 0;
    bool hasOutputInvert = false;
    std::uint64_t burstCountMax = 0;        // 0: bursts are not counted
    std::uint64_t burstSampleCountMin = 0;  // also the fewest samples per burst segment
    std::uint64_t burstSampleCountMax = 0;  // 0: no sample bursts; also the most burst segments
    std::uint64_t modes = 0;
    bool isDifferential = false;
    double impedance = 0.0;
    std::uint8_t resolution = 0;
    std::uint32_t signalTypes = 0;
    std::uint32_t phaseSignalTypes = 0;
    std::uint32_t edgeTimeSignalTypes = 0;
    double amplitudeMin = 0.0;
    double amplitudeMax = 0.0;                             // without ranges, and under auto ranging
    std::unique_ptr<std::vector<double>> amplitudeRanges;  // ascending; null without ranges
    std::array<double, kFrequencyModeCount> frequencyMin{};
    std::array<std::array<double, kSignalTypeCount>, kFrequencyModeCount> frequencyMax{};
    std::array<std::uint32_t, kSignalTypeCount> frequencyModes{};  // per type; 0: none
    double offsetMax = 0.0;
    double offsetMin = 0.0;
    // Offset plus or minus amplitude must stay inside [outputValueMin, outputValueMax].
    bool amplitudeOffsetCoupled = false;
    double outputValueMin = 0.0;
    double outputValueMax = 0.0;
    double phaseMax = 0.0;
    double phaseMin = 0.0;
    double symmetryMax = 0.0;
    double symmetryMin = 0.0;
    double widthMin = 0.0;     // seconds
    double edgeTimeMin = 0.0;  // seconds
    std::uint32_t dataRawType = 0;
    std::uint64_t dataRawValueMin = 0;
    std::uint64_t dataRawValueZero = 0;
    std::uint64_t dataRawValueMax = 0;
    std::uint64_t dataLengthMin = 0;
    std::uint64_t dataLengthMax = 0;
    std::vector<std::unique_ptr<TriggerInputInfo>> triggerInputs;
    std::vector<std::unique_ptr<TriggerOutputInfo>> triggerOutputs;
};

}  // namespace Marlix
