#pragma once
// The device-list entry of a combined oscilloscope: it keeps the member hardware and builds the
// combined hardware from them with the factory it was given. Removal of the combined hardware
// removes the entry; the entry's death marks the combined hardware removed.
#include <functional>

#include "base/objectref.h"
#include "core/devicelistitem.h"
#include "hardware/hardwareoscilloscopecombined.h"

namespace Marlix {

class DeviceListItemCombinedOscilloscope final : public AbstractDeviceListItem {
  public:
    using MemberList = AbstractHardwareOscilloscopeCombined::MemberList;
    // Returns the combined hardware with its onMembersChanged already run.
    using HardwareFactory = std::function<ObjectRef<AbstractHardwareOscilloscopeCombined>(const MemberList&)>;

    // A factory that throws leaves the item without oscilloscope: with error code 4 for an invalid
    // VK78 combination, unchanged for any other failure.
    DeviceListItemCombinedOscilloscope(MemberList members, HardwareFactory hardwareFactory, bool removable);

    const MemberList& getMembers() const { return members_; }

  protected:
    ~DeviceListItemCombinedOscilloscope() override;

    void openInstrument() override;
    void releaseHardware() override;

  private:
    const MemberList members_;
    const HardwareFactory hardwareFactory_;
};

}  // namespace Marlix
