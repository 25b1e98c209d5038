#pragma once
// Trigger outputs of a device. The owning device decides what a changed output means for the
// hardware and fires an output by hand.
#include <cstdint>
#include <string>
#include <vector>

#include "base/zeromemoryonnew.h"
#include "core/settingaccess.h"
#include "core/triggerrecordlist.h"
#include "hardware/triggerinfo.h"
#include "hardware/triggersettings.h"

namespace Marlix {

class TriggerOutputs;

constexpr std::int32_t kTriggerEventNone = 6;
constexpr std::int32_t kTriggerEventManual = 5;

class TriggerOutput : public Common::ZeroMemoryOnNew {
  public:
    TriggerOutput(TriggerOutputs* owner, const TriggerOutputInfo* info);

    bool getEnabled() const { return loadSetting(settings_.enabled); }
    void setEnabled(bool enabled);
    std::uint64_t getEvents() const { return info_->events; }
    std::int32_t getEvent() const { return loadSetting(settings_.event); }
    void setEvent(std::int32_t event);
    std::uint32_t getId() const { return info_->id; }
    std::string getName() const;
    // Only an output set to the manual event fires.
    bool trigger();

    TriggerOutputSettings& settings() { return settings_; }

  private:
    TriggerOutputs* owner_;
    const TriggerOutputInfo* info_;
    TriggerOutputSettings settings_;
};

class TriggerOutputs {
  public:
    virtual void applyOutput(TriggerOutput&) {}
    virtual bool triggerOutput(std::uint32_t) { return false; }
    virtual ~TriggerOutputs() = default;

    std::uint16_t getCount() const { return outputs_.count(); }
    // Null when index is not below the count.
    TriggerOutput* getOutput(std::uint16_t index) const { return outputs_.at(index); }

  protected:
    void init(const std::vector<std::unique_ptr<TriggerOutputInfo>>& infos,
              std::vector<TriggerOutputSettings*>& settings) {
        outputs_.init(this, infos, settings);
    }

  private:
    TriggerRecordList<TriggerOutput, TriggerOutputs, TriggerOutputInfo, TriggerOutputSettings> outputs_;
};

}  // namespace Marlix
