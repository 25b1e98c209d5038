#include "api/combineddevice.h"

#include <mutex>
#include <stdexcept>

#include "api/devicesource.h"
#include "api/frame.h"
#include "api/library.h"

namespace Marlix::Api {
namespace {

// A member item whose oscilloscope the combination counted open. Until the new item carries the
// destroy callback that gives the count back, a failure must give it back itself.
struct MemberItem {
    ListItemRef item;
    bool counted = false;
    bool handedOver = false;
};

// The hardware behind each handle, as long as every handle is an open VK1 or VK2 oscilloscope.
std::optional<MemberList> memberHardwareOf(const uint32_t* handles, uint32_t count) {
    MemberList hardware;
    hardware.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const HandleObject object = getObjectByHandle(handles[i]);
        Oscilloscope* scope = asOscilloscope(object);
        if (scope == nullptr || !deviceSource().isVK1OrVK2Hardware(scope->hardwareOscilloscope()))
            break;
        hardware.emplace_back(&scope->hardwareOscilloscope());
    }
    if (hardware.size() < count) {
        setLastStatus(MARLIX_STATUS_INVALID_HANDLE);
        return std::nullopt;
    }
    return hardware;
}

// Counts the oscilloscope of every item built on one of the members open once more.
void countMembersOpen(DeviceList& list, const MemberList& hardware, std::vector<MemberItem>& members) {
    std::lock_guard lock(list.mutex());
    for (const ObjectRef<AbstractHardwareOscilloscope>& member : hardware) {
        for (const ListItemRef& item : list.items()) {
            if (item->oscilloscopeHardware().get() != member.get())
                continue;
            members.push_back(MemberItem{item});
            members.back().counted = static_cast<bool>(item->openOscilloscope(true));
        }
    }
}

void handOverOpenCount(AbstractDeviceListItem& combined, MemberItem& member) {
    if (!member.counted)
        return;
    auto* weakItem = new WeakObjectRef<AbstractDeviceListItem>(member.item.get());
    try {
        combined.destroyCallbacks().add(&AbstractDeviceListItem::oscilloscopeDestroyedCallback,
                                        static_cast<void*>(weakItem));
    } catch (...) {
        delete weakItem;
        throw;
    }
    member.handedOver = true;
}

}  // namespace

ListItemRef createCombinedDeviceItem(const uint32_t* handles, uint32_t count) {
    if (handles == nullptr || count < 2) {
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return nullptr;
    }
    // The handles' lookup would report it too, but as INVALID_HANDLE once a handle fails.
    if (!checkInitialized())
        return nullptr;
    const std::optional<MemberList> hardware = memberHardwareOf(handles, count);
    if (!hardware)
        return nullptr;

    // The list is used only while it is needed: the removal notifications run the caller's own
    // callbacks, which may shut the library down.
    std::vector<MemberItem> members;
    try {
        {
            DeviceListUse list;
            if (!list)
                return nullptr;
            countMembersOpen(*list, *hardware, members);
        }
        // The caller's handles on the members report OBJECT_GONE; the instruments live on inside.
        for (const ObjectRef<AbstractHardwareOscilloscope>& member : *hardware)
            member->callRemovedCallbacks();
        ListItemRef combined = deviceSource().createCombinedOscilloscopeItem(*hardware);
        if (!combined)
            throw std::runtime_error("the combined instrument could not be built");
        for (MemberItem& member : members)
            handOverOpenCount(*combined, member);
        DeviceListUse list;
        if (!list)
            return nullptr;
        list->addItem(combined);
        setLastStatus(MARLIX_STATUS_SUCCESS);
        return combined;
    } catch (...) {
        // A combined item built so far has died by now and given back what it carried.
        for (MemberItem& member : members) {
            if (member.counted && !member.handedOver)
                member.item->decrementOpenCount(kDeviceTypeOscilloscope);
        }
        throw;
    }
}

std::optional<MemberList> combinedMembersOf(const AbstractDeviceListItem& item) {
    std::optional<MemberList> members = deviceSource().combinedMembers(item);
    if (!members)
        setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
    return members;
}

ObjectRef<AbstractHardwareOscilloscope> findContainedDevice(const MemberList& members, uint32_t serialNumber) {
    for (const ObjectRef<AbstractHardwareOscilloscope>& member : members) {
        if (member->getDeviceInfo().serialNumber == serialNumber)
            return member;
    }
    setLastStatus(MARLIX_STATUS_INVALID_CONTAINED_DEVICE_SERIALNUMBER);
    return nullptr;
}

}  // namespace Marlix::Api
