#pragma once
// The generator's settings block, handed by address to every hook of the generator hardware, which
// reads it in this layout. The generator writes the defaults; the data buffer and the records the
// two vectors point to belong to the generator, and a copy of the block shares them.
#include <cstdint>
#include <vector>

namespace Marlix {

struct TriggerInputSettings;   // {enabled, kind} of one trigger input
struct TriggerOutputSettings;  // {enabled, event index} of one trigger output

struct GeneratorDataBuffer {
    void* samples = nullptr;  // raw codes
    uint32_t size = 0;        // bytes
};

struct GeneratorSettings {
    uint64_t burstCount = 0;
    uint64_t burstSampleCount = 0;
    uint64_t burstSegmentCount = 0;
    int32_t mode = 0;
    bool outputOn = false;
    bool outputInvert = false;
    int32_t signalType = 0;
    double amplitude = 0.0;
    bool amplitudeAutoRanging = false;
    int32_t amplitudeRangeIndex = 0;
    double frequency[2] = {0.0, 0.0};  // one per frequency mode
    int32_t frequencyMode = 0;         // 2 when the signal type has none
    double offset = 0.0;
    double phase = 0.0;
    double symmetry = 0.0;
    double width = 0.0;  // seconds
    double leadingEdgeTime = 0.0;
    double trailingEdgeTime = 0.0;
    uint64_t dataLength = 0;
    GeneratorDataBuffer* data = nullptr;
    std::vector<TriggerInputSettings*> triggerInputSettings;
    std::vector<TriggerOutputSettings*> triggerOutputSettings;
};

}  // namespace Marlix
