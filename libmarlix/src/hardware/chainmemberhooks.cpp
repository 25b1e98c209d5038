/*
 * Looks up the chain hooks of an oscilloscope with a runtime cast and answers the three member
 * queries through that one lookup, turning a null result into neither or 0.
 */
#include "hardware/chainmemberhooks.h"

#include "hardware/hardwareoscilloscope.h"

namespace Marlix {
namespace {

// A member that has the interface but reports neither also yields null, so its stamp and
// granularity are not asked for.
ChainMemberHooks* familyHooks(AbstractHardwareOscilloscope& member) {
    auto* hooks = dynamic_cast<ChainMemberHooks*>(&member);
    return hooks != nullptr && hooks->chainFamily() != ChainFamily::neither ? hooks : nullptr;
}

}  // namespace

ChainFamily memberFamily(AbstractHardwareOscilloscope& member) {
    const ChainMemberHooks* hooks = familyHooks(member);
    return hooks != nullptr ? hooks->chainFamily() : ChainFamily::neither;
}

std::uint16_t getMemberTriggerStamp(AbstractHardwareOscilloscope& member) {
    ChainMemberHooks* hooks = familyHooks(member);
    return hooks != nullptr ? hooks->getTriggerStamp() : 0;
}

std::uint32_t getMemberSampleGranularity(AbstractHardwareOscilloscope& member) {
    ChainMemberHooks* hooks = familyHooks(member);
    return hooks != nullptr ? hooks->getSampleGranularity() : 0;
}

}  // namespace Marlix
