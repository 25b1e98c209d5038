#include "hardware/hardwareoscilloscopecombinedvk12.h"

#include "hardware/vk12memberhooks.h"

#include <array>

namespace Marlix {
namespace {

// Samples added to the trigger position of a member triggered over the bus: the output delay of the
// source's "EXT 1" path and the input delay of the member's, by source (rows) and member (columns).
constexpr std::array<std::array<std::int64_t, 2>, 2> kBusCorrection{{{-1, -4}, {-6, -9}}};

std::size_t tableIndex(Vk12Model model) {
    return model == Vk12Model::vk2 ? 1 : 0;
}

}  // namespace

HardwareOscilloscopeCombinedVK12::HardwareOscilloscopeCombinedVK12(MemberList members)
    : AbstractHardwareOscilloscopeCombined(std::move(members)) {}

ObjectRef<AbstractHardwareOscilloscopeCombined> createVK12Hardware(
    const AbstractHardwareOscilloscopeCombined::MemberList& members) {
    return buildCombined<HardwareOscilloscopeCombinedVK12>(members);
}

bool isVK1OrVK2Hardware(const AbstractHardwareOscilloscope* oscilloscope) {
    return oscilloscope != nullptr && memberVk12Model(*oscilloscope) != Vk12Model::neither;
}

bool HardwareOscilloscopeCombinedVK12::isReservedTriggerInput(const AbstractHardwareOscilloscope& member,
                                                              std::size_t index) const {
    const auto& inputs = member.getOscilloscopeInfo().triggerInputs;
    return index < inputs.size() && inputs[index]->id == kBusInputId;
}

TriggerInputSettings* HardwareOscilloscopeCombinedVK12::getReservedTriggerInputSettings(
    const AbstractHardwareOscilloscope&, std::size_t) {
    return &reservedInputSettings_;
}

void HardwareOscilloscopeCombinedVK12::notifyDataReady() {
    if (lastMeasureMode() == kMeasureModeBlock)
        correctBusTriggeredMembers();
    AbstractHardwareOscilloscopeCombined::notifyDataReady();
}

void HardwareOscilloscopeCombinedVK12::correctBusTriggeredMembers() {
    const MemberList& members = getMembers();
    // The source is the first member that triggered on its own; a VK1 when none of them did.
    Vk12Model source = Vk12Model::vk1;
    for (const auto& member : members) {
        const Vk12Model model = memberVk12Model(*member);
        if (model != Vk12Model::neither && !member->isCombiTriggered()) {
            source = model;
            break;
        }
    }
    for (const auto& member : members) {
        if (!member->isCombiTriggered())
            continue;
        const Vk12Model model = memberVk12Model(*member);
        if (model != Vk12Model::neither)
            moveMemberTriggerPosition(*member, kBusCorrection[tableIndex(source)][tableIndex(model)]);
    }
}

}  // namespace Marlix
