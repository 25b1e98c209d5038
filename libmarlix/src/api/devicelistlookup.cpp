/*
 * Finds a device list item by product id, index or serial number, and sums up an item's device
 * types as a mask. A lookup holds the list through DeviceListUse, searches it under its mutex and
 * hands out a reference to the item.
 */
#include "api/devicelistlookup.h"

#include <mutex>

#include "api/library.h"
#include "api/status.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

template <class Matches>
ListItemRef firstMatching(DeviceList& list, int32_t notFoundStatus, Matches&& matches) {
    // Held until the reference to return has been made, so the list is not read while another
    // holder of the mutex changes it.
    std::lock_guard lock(list.mutex());
    for (const ListItemRef& item : list.items()) {
        if (matches(*item)) {
            setLastStatus(MARLIX_STATUS_SUCCESS);
            return item;
        }
    }
    setLastStatus(notFoundStatus);
    return nullptr;
}

ListItemRef itemAtIndex(DeviceList& list, uint32_t index) {
    std::lock_guard lock(list.mutex());
    if (index >= list.items().size()) {
        setLastStatus(MARLIX_STATUS_INVALID_DEVICE_INDEX);
        return nullptr;
    }
    setLastStatus(MARLIX_STATUS_SUCCESS);
    return list.items()[index];
}

}  // namespace

ListItemRef findDeviceListItem(uint32_t idKind, uint32_t id) {
    DeviceListUse list;
    if (!list)
        return nullptr;
    switch (idKind) {
        case MARLIX_IDKIND_PRODUCT_ID:
            return firstMatching(*list, MARLIX_STATUS_INVALID_PRODUCT_ID, [id](const AbstractDeviceListItem& item) {
                // An id of 0 matches nothing, so items whose product id reads 0 cannot be found by
                // it.
                return id != 0 && item.productId() == id;
            });
        case MARLIX_IDKIND_INDEX:
            return itemAtIndex(*list, id);
        case MARLIX_IDKIND_SERIAL_NUMBER:
            return firstMatching(*list, MARLIX_STATUS_INVALID_DEVICE_SERIALNUMBER,
                                 [id](const AbstractDeviceListItem& item) { return id != 0 && item.serialNumber() == id; });
        default:
            setLastStatus(MARLIX_STATUS_INVALID_VALUE);
            return nullptr;
    }
}

uint32_t deviceTypesOfItem(const AbstractDeviceListItem* item) noexcept {
    if (item == nullptr)
        return 0;
    uint32_t mask = 0;
    for (uint32_t type = 0; type < kDeviceTypeCount; ++type) {
        // Types 0 and 2 give 1 | 4 = 5.
        if (item->hasType(type))
            mask |= 1u << type;
    }
    return mask;
}

}  // namespace Marlix::Api
