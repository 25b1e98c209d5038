#pragma once
// VK1 and VK2 instruments that the caller names as one oscilloscope. They have no combination lines:
// each member's "EXT 1" input joins the trigger bus between them, so the combined instrument keeps
// that input for itself, and after every block measurement it moves the records of the members
// triggered over the bus back by the fixed delay of that path.
#include "hardware/hardwareoscilloscopecombined.h"
#include "hardware/triggersettings.h"

#include <cstdint>

namespace Marlix {

class HardwareOscilloscopeCombinedVK12 : public AbstractHardwareOscilloscopeCombined {
  public:
    // The id of every member's "EXT 1" input.
    static constexpr std::uint32_t kBusInputId = 0x300100;

    explicit HardwareOscilloscopeCombinedVK12(MemberList members);

    void notifyDataReady() override;
    bool isReservedTriggerInput(const AbstractHardwareOscilloscope& member, std::size_t index) const override;
    TriggerInputSettings* getReservedTriggerInputSettings(const AbstractHardwareOscilloscope& member,
                                                          std::size_t index) override;

  protected:
    ~HardwareOscilloscopeCombinedVK12() override = default;

  private:
    void correctBusTriggeredMembers();

    // Every member's bus input, switched on at every start.
    TriggerInputSettings reservedInputSettings_{true, 1};
};

// The factory of the device-list item; std::runtime_error "Invalid serial number" from the base.
ObjectRef<AbstractHardwareOscilloscopeCombined> createVK12Hardware(
    const AbstractHardwareOscilloscopeCombined::MemberList& members);

// False for null; true for a VK1's or a VK2's (also a VK2D's) oscilloscope.
bool isVK1OrVK2Hardware(const AbstractHardwareOscilloscope* oscilloscope);

}  // namespace Marlix
