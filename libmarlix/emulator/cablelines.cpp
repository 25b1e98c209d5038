/*
 * Recomputes the outside levels of all attached pins whenever the cables, the pins or a driven
 * output change. Each such event takes mutex_ and ends in relevel(), which asks levelsAt() for
 * each instrument's bits.
 */
#include "emulator/cablelines.h"

#include <utility>

namespace Marlix::Emulator {

void CableLines::setCables(std::vector<Cable> cables) {
    std::lock_guard lock(mutex_);
    cables_ = std::move(cables);
    relevel();
}

void CableLines::attach(uint32_t serialNumber, std::shared_ptr<CombinationPins> pins) {
    if (!pins)
        return;
    // Held weakly: the pins are owned by this object, so a strong pointer in their callback would
    // keep both alive for good.
    pins->setDriveChangedCallback([weak = weak_from_this()] {
        if (const auto lines = weak.lock()) {
            std::lock_guard lock(lines->mutex_);
            lines->relevel();
        }
    });
    std::lock_guard lock(mutex_);
    // Replaced pins must stop reporting here; attaching the same pins again keeps their callback.
    if (const auto previous = pins_.find(serialNumber); previous != pins_.end() && previous->second != pins)
        previous->second->setDriveChangedCallback(nullptr);
    pins_[serialNumber] = std::move(pins);
    relevel();
}

void CableLines::detach(uint32_t serialNumber) {
    std::lock_guard lock(mutex_);
    const auto found = pins_.find(serialNumber);
    if (found == pins_.end())
        return;
    found->second->setDriveChangedCallback(nullptr);
    found->second->setOutsideLevels(0);
    pins_.erase(found);
    relevel();
}

// Under the lock.
void CableLines::relevel() {
    for (const auto& [serialNumber, pins] : pins_)
        pins->setOutsideLevels(levelsAt(serialNumber));
}

uint16_t CableLines::levelsAt(uint32_t serialNumber) const {
    uint16_t levels = 0;
    for (const Cable& cable : cables_) {
        for (const auto& [near, far] : {std::pair{cable.from, cable.to}, std::pair{cable.to, cable.from}}) {
            if (near.serialNumber != serialNumber || near.line >= kCableLines || far.line >= kCableLines)
                continue;
            const auto other = pins_.find(far.serialNumber);
            if (other != pins_.end() && (other->second->drivenHigh() & kCombinationLineBits[far.line]) != 0)
                levels |= kCombinationLineBits[near.line];
        }
    }
    return levels;
}

}  // namespace Marlix::Emulator
