/*
 * Keeps an output's enabled flag and event, and hands the output to its owner after each real
 * change so that the hardware can follow. Setting the value already held, or an event the hardware
 * lacks, does nothing.
 */
#include "core/triggeroutputs.h"

#include "base/numberutils.h"

namespace Marlix {

TriggerOutput::TriggerOutput(TriggerOutputs* owner, const TriggerOutputInfo* info) : owner_(owner), info_(info) {
    settings_.event = static_cast<std::int32_t>(Common::lowestSetBitBelow(info->events, kTriggerEventNone));
}

void TriggerOutput::setEnabled(bool enabled) {
    if (enabled != settings_.enabled) {
        storeSetting(settings_.enabled, enabled);
        // Called after the store, since the owner receives the record itself and would otherwise
        // read the old flag.
        owner_->applyOutput(*this);
    }
}

void TriggerOutput::setEvent(std::int32_t event) {
    if (event >= 0 && event < kTriggerEventNone && Common::hasBit(info_->events, event) && event != settings_.event) {
        storeSetting(settings_.event, event);
        owner_->applyOutput(*this);
    }
}

std::string TriggerOutput::getName() const {
    return info_->name != nullptr ? info_->name : "";
}

bool TriggerOutput::trigger() {
    return settings_.event == kTriggerEventManual && owner_->triggerOutput(info_->id);
}

}  // namespace Marlix
