#pragma once
#include <vector>

#include "hardware/oscilloscopesettings.h"

namespace Marlix {

// A settings block that owns its channel records, so that a later start can run it after the
// caller's block is gone. Trigger inputs and outputs are not kept: the start it serves uses none.
class KeptSettingsVK7 {
  public:
    explicit KeptSettingsVK7(const OscilloscopeSettings& settings) : settings_(settings) {
        for (const OscilloscopeChannelSettings* channel : settings.channelSettings)
            channels_.push_back(channel != nullptr ? *channel : OscilloscopeChannelSettings{});
        settings_.triggerInputSettings.clear();
        settings_.triggerOutputSettings.clear();
        settings_.channelSettings.clear();
        for (OscilloscopeChannelSettings& channel : channels_)
            settings_.channelSettings.push_back(&channel);
    }
    KeptSettingsVK7(const KeptSettingsVK7&) = delete;
    KeptSettingsVK7& operator=(const KeptSettingsVK7&) = delete;

    const OscilloscopeSettings& settings() const { return settings_; }

  private:
    OscilloscopeSettings settings_;
    std::vector<OscilloscopeChannelSettings> channels_;
};

}  // namespace Marlix
