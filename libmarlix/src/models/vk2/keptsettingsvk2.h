#pragma once
// A connection test's own copy of the settings block it was started with: the block, its channel
// settings and trigger inputs, owned by the copy, which the test's later passes start from.
#include <vector>

#include "hardware/oscilloscopesettings.h"
#include "hardware/triggersettings.h"

namespace Marlix {

class KeptSettingsVK2 {
  public:
    explicit KeptSettingsVK2(const OscilloscopeSettings& settings) : settings_(settings) {
        for (const OscilloscopeChannelSettings* channel : settings.channelSettings)
            channels_.push_back(channel != nullptr ? *channel : OscilloscopeChannelSettings{});
        for (const TriggerInputSettings* input : settings.triggerInputSettings)
            inputs_.push_back(input != nullptr ? *input : TriggerInputSettings{});
        settings_.channelSettings.clear();
        settings_.triggerInputSettings.clear();
        settings_.triggerOutputSettings.clear();
        for (OscilloscopeChannelSettings& channel : channels_)
            settings_.channelSettings.push_back(&channel);
        for (TriggerInputSettings& input : inputs_)
            settings_.triggerInputSettings.push_back(&input);
    }
    KeptSettingsVK2(const KeptSettingsVK2&) = delete;
    KeptSettingsVK2& operator=(const KeptSettingsVK2&) = delete;

    const OscilloscopeSettings& settings() const { return settings_; }

  private:
    OscilloscopeSettings settings_;
    std::vector<OscilloscopeChannelSettings> channels_;
    std::vector<TriggerInputSettings> inputs_;
};

}  // namespace Marlix
