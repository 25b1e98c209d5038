#pragma once
// External trigger inputs of a device. The owning device decides through the virtual operations
// whether an input can be used now and whether it caused the last trigger.
#include <cstdint>
#include <string>
#include <vector>

#include "base/zeromemoryonnew.h"
#include "core/triggerrecordlist.h"
#include "hardware/triggerinfo.h"
#include "hardware/triggersettings.h"

namespace Marlix {

class TriggerInputs;

constexpr std::int32_t kTriggerKindNone = 13;

class TriggerInput : public Common::ZeroMemoryOnNew {
  public:
    TriggerInput(TriggerInputs* owner, const TriggerInputInfo* info);

    bool isAvailable() const;
    bool isAvailableFor(std::uint32_t measureMode) const;
    bool isTriggered() const;
    bool getEnabled() const;
    void setEnabled(bool enabled);
    std::uint32_t getId() const { return info_->id; }
    std::uint64_t getKinds() const;
    std::uint64_t getKindsFor(std::uint32_t measureMode) const;
    std::int32_t getKind() const;
    void setKind(std::int32_t kind);
    std::string getName() const;

    TriggerInputSettings& settings() { return settings_; }

  private:
    TriggerInputs* owner_;
    const TriggerInputInfo* info_;
    TriggerInputSettings settings_;
};

class TriggerInputs {
  public:
    virtual ~TriggerInputs() = default;
    virtual bool isInputAvailable(const TriggerInput&) const { return true; }
    virtual bool isInputAvailableForMeasureMode(const TriggerInput&, std::uint32_t) const { return false; }
    virtual bool isInputTriggered(const TriggerInput&) const { return false; }

    std::uint16_t getCount() const { return inputs_.count(); }
    // Null when index is not below the count.
    TriggerInput* getInput(std::uint16_t index) const { return inputs_.at(index); }

  protected:
    void init(const std::vector<std::unique_ptr<TriggerInputInfo>>& infos,
              std::vector<TriggerInputSettings*>& settings) {
        inputs_.init(this, infos, settings);
    }

  private:
    TriggerRecordList<TriggerInput, TriggerInputs, TriggerInputInfo, TriggerInputSettings> inputs_;
};

}  // namespace Marlix
