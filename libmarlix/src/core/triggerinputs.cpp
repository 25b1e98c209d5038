/*
 * Gates one external trigger input's settings by what its owner says. Reads of the enabled flag
 * and the kind give false or kTriggerKindNone while the input is unavailable, and writes are
 * dropped. The stored values stay as they were meanwhile, so they show again once the input is
 * usable.
 */
#include "core/triggerinputs.h"

#include "base/numberutils.h"
#include "core/settingaccess.h"
#include "hardware/oscilloscopeinfo.h"

namespace Marlix {

TriggerInput::TriggerInput(TriggerInputs* owner, const TriggerInputInfo* info) : owner_(owner), info_(info) {
    // Starts with the lowest kind the hardware offers: a mask of 0b0110 gives kind 1.
    settings_.kind = static_cast<std::int32_t>(Common::lowestSetBitBelow(info->kinds, kTriggerKindCount));
}

bool TriggerInput::isAvailable() const {
    return owner_->isInputAvailable(*this);
}

bool TriggerInput::isAvailableFor(std::uint32_t measureMode) const {
    return owner_->isInputAvailableForMeasureMode(*this, measureMode);
}

bool TriggerInput::isTriggered() const {
    return owner_->isInputTriggered(*this);
}

bool TriggerInput::getEnabled() const {
    return isAvailable() && loadSetting(settings_.enabled);
}

void TriggerInput::setEnabled(bool enabled) {
    if (isAvailable()) {
        storeSetting(settings_.enabled, enabled);
    }
}

std::uint64_t TriggerInput::getKinds() const {
    return isAvailable() ? info_->kinds : 0;
}

std::uint64_t TriggerInput::getKindsFor(std::uint32_t measureMode) const {
    // Goes by the mode alone and does not ask the owner, so the mask comes back even while the
    // input is unavailable.
    return measureMode == kMeasureModeBlock ? info_->kinds : 0;
}

std::int32_t TriggerInput::getKind() const {
    return isAvailable() ? loadSetting(settings_.kind) : kTriggerKindNone;
}

void TriggerInput::setKind(std::int32_t kind) {
    // Mask bits beyond the last trigger kind name no kind.
    if (kind >= 0 && kind < kTriggerKindNone && isAvailable() && Common::hasBit(info_->kinds, kind)) {
        storeSetting(settings_.kind, kind);
    }
}

std::string TriggerInput::getName() const {
    return info_->name != nullptr ? info_->name : "";
}

}  // namespace Marlix
