#include "core/chainscan.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "core/combineddeviceitem.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "hardware/chainlines.h"
#include "hardware/hardwareoscilloscopecombinedvk78.h"

namespace Marlix {

ChainScan::Turn::Turn(ChainScan& scan) : scan_(scan) {
    if (scan_.scanningThread_.load() == std::this_thread::get_id())
        return;
    lock_ = std::unique_lock(scan_.scanMutex_);
    scan_.scanningThread_.store(std::this_thread::get_id());
}

ChainScan::Turn::~Turn() {
    if (lock_.owns_lock())
        scan_.scanningThread_.store(std::thread::id());
}

void ChainScan::updateCombinedDevices() {
    const Turn turn(*this);
    if (!turn)
        return;
    const DeviceList::UpdateBracket bracket(list_);
    dropHoldingTurn();
    scanHoldingTurn();
}

void ChainScan::scanCombinations() {
    const Turn turn(*this);
    if (turn)
        scanHoldingTurn();
}

void ChainScan::dropStaleCombinedItems() {
    const Turn turn(*this);
    if (turn)
        dropHoldingTurn();
}

// A failure ends the scan: the chains not looked at yet are found by the next one.
void ChainScan::scanHoldingTurn() {
    scans_.fetch_add(1);
    const DeviceList::UpdateBracket bracket(list_);
    try {
        Members candidates = collectCombiCandidates();
        while (candidates.size() >= 2) {
            const Member start = candidates.front();
            candidates.erase(candidates.begin());
            findCombinations(start, candidates);
        }
    } catch (const std::exception&) {
    }
}

void ChainScan::dropHoldingTurn() {
    const DeviceList::UpdateBracket bracket(list_);
    std::vector<ObjectRef<DeviceListItemCombinedOscilloscope>> combined;
    {
        std::lock_guard lock(list_.mutex());
        for (const auto& item : list_.items()) {
            if (auto* chain = dynamic_cast<DeviceListItemCombinedOscilloscope*>(item.get()))
                combined.emplace_back(chain);
        }
    }
    for (const auto& item : combined) {
        // Items combined on request have no lines to check.
        if (haveCombinationLines(item->getMembers()) && !isStillCabled(item->getMembers()))
            list_.removeItem(item.get());
    }
    // The removed items die here at the latest, under no lock: their death reaches callers.
    combined.clear();
}

ChainScan::Members ChainScan::collectCombiCandidates() {
    Members candidates;
    std::lock_guard lock(list_.mutex());
    for (const auto& item : list_.items()) {
        const Member& oscilloscope = item->oscilloscopeHardware();
        if (item->hasType(kDeviceTypeOscilloscope) && oscilloscope && oscilloscope->getCombiDetect() != nullptr)
            candidates.push_back(oscilloscope);
    }
    return candidates;
}

void ChainScan::findCombinations(const Member& start, Members& candidates) {
    const Members chain = traceChain(start, candidates);
    if (chain.size() < 2 || isCombinedAlready(chain))
        return;
    addCombinedItem(chain);
}

bool ChainScan::isCombinedAlready(const Members& chain) {
    std::lock_guard lock(list_.mutex());
    return anyCombinedItem([&](const Members& members) { return members == chain; });
}

bool ChainScan::anyCombinedItem(const std::function<bool(const Members& members)>& matches) const {
    return std::any_of(list_.items().begin(), list_.items().end(), [&](const auto& item) {
        const auto* combined = dynamic_cast<const DeviceListItemCombinedOscilloscope*>(item.get());
        return combined != nullptr && matches(combined->getMembers());
    });
}

// Asked in the hold of the list's mutex that adds the item. A member whose item has left the list
// is being unplugged, and an item built on it would never hear of that. A combined item still
// holding a member either failed to build (it stays until its cabling breaks) or is on its way out
// by a removal walk on another thread, the scan's own removed callbacks having taken out any other:
// listed beside it, the new item would show that instrument in two; taken out here, the old one
// would be reported gone before the walk has told its front objects. The change of the list that
// ends either brings the scan that forms the chain.
bool ChainScan::mayList(const Members& chain) const {
    const auto& items = list_.items();
    const auto listed = [&](const Member& member) {
        return std::any_of(items.begin(), items.end(),
                           [&](const auto& item) { return item->oscilloscopeHardware() == member; });
    };
    const auto sharesAnInstrument = [&](const Members& members) {
        return std::any_of(members.begin(), members.end(), [&](const Member& member) {
            return std::find(chain.begin(), chain.end(), member) != chain.end();
        });
    };
    return std::all_of(chain.begin(), chain.end(), listed) && !anyCombinedItem(sharesAnInstrument);
}

void ChainScan::addCombinedItem(const Members& chain) {
    const auto build = [](const CombinedMemberList& members) {
        // A failing factory leaves the item in the list without oscilloscope.
        return ObjectRef<AbstractDeviceListItem>(
            new DeviceListItemCombinedOscilloscope(members, &createVK78Hardware, false));
    };
    const auto withList = [this](const std::function<void(DeviceList&)>& body) {
        body(list_);
        return true;
    };
    addCombinedDeviceItem(chain, build, withList, [this, &chain] { return mayList(chain); });
}

}  // namespace Marlix
