/*
 * Looks up a member oscilloscope's optional VK12 interface with a run-time cast from the
 * oscilloscope base, so that callers need not know which models implement it.
 */
#include "hardware/vk12memberhooks.h"

#include "hardware/hardwareoscilloscope.h"

namespace Marlix {

Vk12Model memberVk12Model(const AbstractHardwareOscilloscope& member) {
    const auto* hooks = dynamic_cast<const Vk12MemberHooks*>(&member);
    return hooks != nullptr ? hooks->vk12Model() : Vk12Model::neither;
}

void moveMemberTriggerPosition(AbstractHardwareOscilloscope& member, std::int64_t samples) {
    if (auto* hooks = dynamic_cast<Vk12MemberHooks*>(&member))
        hooks->moveTriggerPosition(samples);
}

}  // namespace Marlix
