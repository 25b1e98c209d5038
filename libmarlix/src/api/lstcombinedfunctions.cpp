// The Lst functions that build a combined oscilloscope, remove it again and list its members.
#include "api/combineddevice.h"
#include "api/copyout.h"
#include "api/deviceopen.h"
#include "api/library.h"
#include "libmarlix.h"

extern "C" {

using namespace Marlix::Api;
using Marlix::AbstractDeviceListItem;

MARLIX_API uint32_t LstCreateCombinedDevice(const uint32_t* handles, uint32_t count) {
    return guarded(0u, [=]() -> uint32_t {
        const ListItemRef combined = createCombinedDeviceItem(handles, count);
        return combined ? combined->serialNumber() : 0;
    });
}

// A combined item that was built stays in the list when it cannot be opened.
MARLIX_API uint32_t LstCreateAndOpenCombinedDevice(const uint32_t* handles, uint32_t count) {
    return guarded(0u, [=]() -> uint32_t {
        const ListItemRef combined = createCombinedDeviceItem(handles, count);
        if (!combined)
            return 0;
        return openDeviceById(MARLIX_IDKIND_SERIAL_NUMBER, combined->serialNumber(), Marlix::kDeviceTypeOscilloscope,
                              false);
    });
}

// Only combined items can be removed, and only while none of their device types is open.
MARLIX_API void LstRemoveDevice(uint32_t serialNumber) {
    guarded([=] {
        const ListItemRef item = findDeviceListItem(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber);
        if (!item)
            return;
        if (!item->isRemovable()) {
            setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
            return;
        }
        for (uint32_t type = 0; type < Marlix::kDeviceTypeCount; ++type) {
            if (item->hasType(type) && item->openCount(type) != 0) {
                setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
                return;
            }
        }
        DeviceListUse list;
        if (list)
            list->removeItem(item.get());
    });
}

MARLIX_API uint32_t LstDevGetContainedSerialNumbers(uint32_t idKind, uint32_t id, uint32_t* serialNumbers,
                                                    uint32_t count) {
    return withListItem(idKind, id, 0u, [=](const AbstractDeviceListItem& item) -> uint32_t {
        const std::optional<MemberList> members = combinedMembersOf(item);
        if (!members)
            return 0;
        std::vector<uint32_t> memberSerialNumbers;
        memberSerialNumbers.reserve(members->size());
        for (const auto& member : *members)
            memberSerialNumbers.push_back(member->getDeviceInfo().serialNumber);
        return copyArrayOut<uint32_t>(memberSerialNumbers, serialNumbers, count);
    });
}

}  // extern "C"
