#pragma once
// What a cabled chain asks of its member oscilloscopes beyond the hardware contract: the family the
// member belongs to, and after a block measurement its trigger stamp and the granularity of its
// trigger point. Oscilloscopes outside both families leave the interface out.
#include <cstdint>

namespace Marlix {

class AbstractHardwareOscilloscope;

enum class ChainFamily { neither, vk7, vk8 };

class ChainMemberHooks {
  public:
    virtual ChainFamily chainFamily() const = 0;
    // The 16-bit stamp of the chain clock at the instrument's trigger in the current block
    // measurement; read at data ready.
    virtual std::uint16_t getTriggerStamp() = 0;
    // The unit, in samples, of the instrument's trigger point.
    virtual std::uint32_t getSampleGranularity() = 0;

  protected:
    ChainMemberHooks() = default;
    ~ChainMemberHooks() = default;
    ChainMemberHooks(const ChainMemberHooks&) = default;
    ChainMemberHooks& operator=(const ChainMemberHooks&) = default;
};

// Neither family, and both hooks 0, for every oscilloscope without the interface.
ChainFamily memberFamily(AbstractHardwareOscilloscope& member);
std::uint16_t getMemberTriggerStamp(AbstractHardwareOscilloscope& member);
std::uint32_t getMemberSampleGranularity(AbstractHardwareOscilloscope& member);

}  // namespace Marlix
