#pragma once
// What a VK12 combination asks of its member oscilloscopes beyond the hardware contract: the model
// the member is, and after a block measurement a move of its trigger position. Oscilloscopes of
// other models leave the interface out.
#include <cstdint>

namespace Marlix {

class AbstractHardwareOscilloscope;

enum class Vk12Model { neither, vk1, vk2 };

class Vk12MemberHooks {
  public:
    virtual Vk12Model vk12Model() const = 0;
    // Moves the trigger position of the last block measurement by this many samples; the valid
    // pre-sample count follows it.
    virtual void moveTriggerPosition(std::int64_t samples) = 0;

  protected:
    Vk12MemberHooks() = default;
    ~Vk12MemberHooks() = default;
    Vk12MemberHooks(const Vk12MemberHooks&) = default;
    Vk12MemberHooks& operator=(const Vk12MemberHooks&) = default;
};

// Neither for every oscilloscope without the interface.
Vk12Model memberVk12Model(const AbstractHardwareOscilloscope& member);
// Nothing moves for an oscilloscope without the interface.
void moveMemberTriggerPosition(AbstractHardwareOscilloscope& member, std::int64_t samples);

}  // namespace Marlix
