/*
 * Supplies ready-made start settings that a test adjusts before passing them to the scope. The
 * constructor fills a block measurement and links the records, so later changes to a channel or
 * input show through the settings without another step.
 */
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "hardware/oscilloscopeinfo.h"
#include "hardware/oscilloscopesettings.h"
#include "hardware/triggersettings.h"

namespace Marlix::Testing {

// A settings block the way the front object hands it over: the vectors point at records it owns.
class Vk7Start {
  public:
    Vk7Start(std::uint8_t bits, double frequency, std::uint64_t recordLength, std::uint8_t channelMask) {
        static constexpr std::uint8_t kBits[] = {8, 12, 14, 16};
        settings.measureMode = kMeasureModeBlock;
        settings.resolution = bits;
        // 14 bits gives index 2; an unlisted resolution gives 4, one past the last.
        settings.resolutionIndex = static_cast<std::uint32_t>(std::find(std::begin(kBits), std::end(kBits), bits) - kBits);
        settings.clockSource = 1;
        settings.recordLength = recordLength;
        settings.sampleFrequency = frequency;
        settings.segmentCount = 1;
        settings.triggerTimeOut = 0.1;
        for (std::size_t ch = 0; ch < channels.size(); ++ch) {
            channels[ch].enabled = (channelMask >> ch & 1) != 0;
            // Different ranges, 3 and 4, expose swapped channels.
            channels[ch].rangeIndex = 3 + ch;
            settings.channelSettings.push_back(&channels[ch]);
        }
        for (auto& input : inputs)
            settings.triggerInputSettings.push_back(&input);
    }
    // A copy's vectors would still point at the records of the source object.
    Vk7Start(const Vk7Start&) = delete;
    Vk7Start& operator=(const Vk7Start&) = delete;

    // Sets only the first level and hysteresis; the channel must be enabled separately through the
    // mask.
    void risingEdge(std::size_t ch, double level, double hysteresis) {
        channels[ch].triggerEnabled = true;
        channels[ch].triggerKind = 0;
        channels[ch].triggerLevels[0] = level;
        channels[ch].triggerHystereses[0] = hysteresis;
    }

    std::array<OscilloscopeChannelSettings, 2> channels{};
    std::array<TriggerInputSettings, 6> inputs{};
    OscilloscopeSettings settings;
};

}  // namespace Marlix::Testing
