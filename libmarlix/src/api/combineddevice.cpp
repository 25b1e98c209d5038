#include "api/combineddevice.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "api/devicesource.h"
#include "api/frame.h"
#include "api/library.h"
#include "core/combineddeviceitem.h"

namespace Marlix::Api {
namespace {

// The hardware behind each handle, as long as every handle is an open VK1 or VK2 oscilloscope.
std::optional<MemberList> memberHardwareOf(const uint32_t* handles, uint32_t count) {
    MemberList hardware;
    hardware.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const HandleObject object = getObjectByHandle(handles[i]);
        Oscilloscope* scope = asOscilloscope(object.get());
        if (scope == nullptr || !deviceSource().isVK1OrVK2Hardware(scope->hardwareOscilloscope()))
            break;
        hardware.emplace_back(&scope->hardwareOscilloscope());
    }
    if (hardware.size() < count) {
        setLastStatus(MARLIX_STATUS_INVALID_HANDLE);
        return std::nullopt;
    }
    // An instrument named twice, by one handle or by two, would measure as two members of itself.
    for (auto one = hardware.begin(); one != hardware.end(); ++one) {
        if (std::find(std::next(one), hardware.end(), *one) != hardware.end()) {
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return std::nullopt;
        }
    }
    return hardware;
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
    const auto withList = [](const std::function<void(DeviceList&)>& body) {
        DeviceListUse list;
        if (!list)
            return false;
        body(*list);
        return true;
    };
    ListItemRef combined = addCombinedDeviceItem(
        *hardware, [](const MemberList& members) { return deviceSource().createCombinedOscilloscopeItem(members); },
        withList);
    if (!combined)
        return nullptr;
    setLastStatus(MARLIX_STATUS_SUCCESS);
    return combined;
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
