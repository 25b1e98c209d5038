#pragma once
// A capability record for the generator front object's tests, filled into a FakeGenerator. Types 0..6
// with the frequency of signal mode on every type with a frequency, sample mode too on arbitrary;
// a pulse with edge times; raw type 7 codes; one trigger input and one output that fires by hand.
#include "fakes/fakegenerator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Marlix::Fakes {

inline const TriggerInputInfo kGeneratorInput{1, "EXT1", 0b1};
inline const TriggerOutputInfo kGeneratorOutput{2, "OUT1", 0b100100};  // events 2 and 5

struct GeneratorCapabilities {
    std::uint32_t signalTypes = 0x7F;
    std::uint32_t phaseSignalTypes = 0x67;
    std::uint32_t edgeTimeSignalTypes = 0x40;
    std::vector<double> amplitudeRanges{0.2, 2.0, 12.0};  // empty: no list
    bool amplitudeOffsetCoupled = false;
    std::uint32_t dataRawType = 7;
    std::uint8_t resolution = 16;
    std::uint64_t dataLengthMin = 4;
    std::uint64_t dataLengthMax = 64;
    double edgeTimeMin = 1e-8;
};

inline void describeGenerator(FakeGenerator& generator, const GeneratorCapabilities& caps = {}) {
    GeneratorInfo& info = generator.info();
    info.connectorType = 1;
    info.hasOutputInvert = true;
    info.burstCountMax = 1000;
    info.burstSampleCountMin = 4;
    info.burstSampleCountMax = 16;
    info.modes = 0xFFF;
    info.impedance = 50.0;
    info.resolution = caps.resolution;
    info.signalTypes = caps.signalTypes;
    info.phaseSignalTypes = caps.phaseSignalTypes;
    info.edgeTimeSignalTypes = caps.edgeTimeSignalTypes;
    info.amplitudeMin = 0.0;
    info.amplitudeMax = 12.0;
    if (!caps.amplitudeRanges.empty()) {
        info.amplitudeRanges = std::make_unique<std::vector<double>>(caps.amplitudeRanges);
    }
    info.frequencyMin = {1e-3, 1.0};
    for (std::uint32_t type = 0; type < kSignalTypeCount; ++type) {
        info.frequencyMax[kFrequencyModeSignal][type] = 1e7;
        info.frequencyModes[type] = isSignalTypeIn(kSignalTypesWithFrequency, type) ? 0b01 : 0;
    }
    info.frequencyMax[kFrequencyModeSample][kSignalTypeArbitrary] = 2e8;
    info.frequencyModes[kSignalTypeArbitrary] = 0b11;
    info.offsetMax = 12.0;
    info.offsetMin = -12.0;
    info.amplitudeOffsetCoupled = caps.amplitudeOffsetCoupled;
    info.outputValueMin = -12.0;
    info.outputValueMax = 12.0;
    info.phaseMax = 1.0;
    info.phaseMin = 0.0;
    info.symmetryMax = 1.0;
    info.symmetryMin = 0.0;
    info.widthMin = 1e-8;
    info.edgeTimeMin = caps.edgeTimeMin;
    info.dataRawType = caps.dataRawType;
    info.dataRawValueMin = 0;
    info.dataRawValueZero = 0x8000;
    info.dataRawValueMax = 0xFFFF;
    info.dataLengthMin = caps.dataLengthMin;
    info.dataLengthMax = caps.dataLengthMax;
    info.triggerInputs.push_back(std::make_unique<TriggerInputInfo>(kGeneratorInput));
    info.triggerOutputs.push_back(std::make_unique<TriggerOutputInfo>(kGeneratorOutput));
}

}  // namespace Marlix::Fakes
