/*
 * Takes member oscilloscopes out of individual use, builds one combined item on them and ties the
 * return of what was taken to that item's death. A list of what was taken carries the state
 * through the steps: it grows while the members are taken, and an entry is marked once a destroy
 * callback of the combined item has charge of it. A failure on the way gives back only the
 * unmarked entries, so that nothing is returned twice.
 */
#include "core/combineddeviceitem.h"

#include <mutex>
#include <stdexcept>

namespace Marlix {
namespace {

// What the routine took on one member; until the new item carries the destroy callback that gives
// it back, a failure must give it back itself.
struct Taken {
    ObjectRef<AbstractDeviceListItem> countedItem;  // null when only the mark was taken
    ObjectRef<AbstractHardwareOscilloscope> containedMember;
    bool handedOver = false;
};

// Owns the reference it is given, which keeps the member alive until the combined item dies, and
// frees it after its last use.
void endContainmentCallback(void* data, AbstractRefCountObject*) noexcept {
    auto* member = static_cast<ObjectRef<AbstractHardwareOscilloscope>*>(data);
    (*member)->endContainment();
    delete member;
}

void takeMembers(DeviceList& list, const CombinedMemberList& members, std::vector<Taken>& taken) {
    std::lock_guard lock(list.mutex());
    for (const ObjectRef<AbstractHardwareOscilloscope>& member : members) {
        for (const ObjectRef<AbstractDeviceListItem>& item : list.items()) {
            if (item->oscilloscopeHardware().get() != member.get())
                continue;
            // Recorded before the count is taken, so that a push_back that throws leaves no count
            // unrecorded. An item that does not open loses its entry, yet its member is still
            // marked below: two members listed once each give four entries, or three when one of
            // them does not open.
            taken.push_back(Taken{item, nullptr});
            if (!item->openOscilloscope(true))
                taken.pop_back();
        }
        taken.push_back(Taken{nullptr, member});
        member->beginContainment();
    }
}

template <class Data>
void addDestroyCallback(AbstractDeviceListItem& combined, ObjectCallback callback, Data* data) {
    // The destroy callback has charge of the data only once add has succeeded; when it throws, the
    // data is freed here.
    try {
        combined.destroyCallbacks().add(callback, static_cast<void*>(data));
    } catch (...) {
        delete data;
        throw;
    }
}

void handOver(AbstractDeviceListItem& combined, Taken& taken) {
    if (taken.countedItem) {
        addDestroyCallback(combined, &AbstractDeviceListItem::oscilloscopeDestroyedCallback,
                           new WeakObjectRef<AbstractDeviceListItem>(taken.countedItem.get()));
    } else {
        addDestroyCallback(combined, &endContainmentCallback,
                           new ObjectRef<AbstractHardwareOscilloscope>(taken.containedMember));
    }
    // Set last: if registering throws, giveBack still undoes this entry, while the dying combined
    // item undoes those before it.
    taken.handedOver = true;
}

void giveBack(std::vector<Taken>& taken) noexcept {
    for (Taken& entry : taken) {
        if (entry.handedOver)
            continue;
        if (entry.countedItem)
            entry.countedItem->decrementOpenCount(kDeviceTypeOscilloscope);
        else
            entry.containedMember->endContainment();
    }
}

}  // namespace

ObjectRef<AbstractDeviceListItem> addCombinedDeviceItem(const CombinedMemberList& members,
                                                        const CombinedItemBuilder& build,
                                                        const DeviceListUser& withList,
                                                        const CombinedItemAdmission& admit) {
    std::vector<Taken> taken;
    try {
        if (!withList([&](DeviceList& list) { takeMembers(list, members, taken); })) {
            giveBack(taken);
            return nullptr;
        }
        for (const ObjectRef<AbstractHardwareOscilloscope>& member : members)
            member->callRemovedCallbacks();
        ObjectRef<AbstractDeviceListItem> combined = build(members);
        if (!combined)
            throw std::runtime_error("the combined instrument could not be built");
        for (Taken& entry : taken)
            handOver(*combined, entry);
        bool added = false;
        const bool listUsed = withList([&](DeviceList& list) {
            // Held across the question and the adding, so that the list cannot change between
            // them; addItem locks it again, which the recursive mutex allows.
            std::lock_guard lock(list.mutex());
            if (admit && !admit())
                return;
            list.addItem(combined);
            added = true;
        });
        if (!listUsed || !added)
            return nullptr;  // the item dies here and gives everything back
        return combined;
    } catch (...) {
        // A combined item built so far has died by now and given back what it carried.
        giveBack(taken);
        throw;
    }
}

}  // namespace Marlix
