#pragma once
// The oscilloscope's settings block. The hardware reads it in this layout when a measurement starts,
// so the order and widths of the fields are fixed. The oscilloscope writes the defaults; the records
// the three vectors point to belong to the oscilloscope, and a copy of the block shares them.
#include <cstdint>
#include <vector>

namespace Marlix {

struct TriggerInputSettings;   // {enabled, kind} of one trigger input
struct TriggerOutputSettings;  // {enabled, event index} of one trigger output

struct OscilloscopeChannelSettings {
    uint32_t bandwidthIndex = 0;
    uint32_t coupling = 0;  // 0..4, 5 when the channel has none
    bool enabled = false;
    uint32_t rangeIndex = 0;  // into the coupling's range list
    // Cleared by the hardware's safe-ground error on the event thread: access through std::atomic_ref.
    bool safeGroundEnabled = false;
    double safeGroundThreshold = 0.0;
    bool triggerEnabled = false;
    uint32_t triggerKind = 0;  // 0..12, 13 when the channel has none
    double triggerLevels[2] = {0.0, 0.0};      // fractions of the range span, always relative
    double triggerHystereses[2] = {0.0, 0.0};  // fractions of the range span
    uint32_t triggerCondition = 0;             // 0..4
    double triggerTimes[2] = {0.0, 0.0};       // seconds
};

struct OscilloscopeSettings {
    uint32_t measureMode = 0;  // 0 streaming, 1 block
    bool connectionTest = false;
    uint8_t resolution = 0;  // bits
    uint32_t resolutionIndex = 0;
    uint32_t clockSource = 0;
    uint32_t clockSourceFrequencyIndex = 0;
    uint32_t clockOutput = 0;
    uint32_t clockOutputFrequencyIndex = 0;
    uint64_t recordLength = 0;
    double sampleFrequency = 0.0;  // Hz
    uint32_t segmentCount = 0;
    double preSampleRatio = 0.0;
    uint64_t triggerHoldOffCount = 0;
    double triggerDelay = 0.0;    // seconds
    double triggerTimeOut = 0.0;  // seconds, -1 waits without limit
    std::vector<TriggerInputSettings*> triggerInputSettings;
    std::vector<TriggerOutputSettings*> triggerOutputSettings;
    std::vector<OscilloscopeChannelSettings*> channelSettings;
};

}  // namespace Marlix
