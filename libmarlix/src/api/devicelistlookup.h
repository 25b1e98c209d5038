#pragma once
// Naming a device-list item by (id kind, id) and reading what it offers.
#include <cstdint>

#include "api/guard.h"
#include "base/objectref.h"
#include "core/devicelistitem.h"

namespace Marlix::Api {

using ListItemRef = ObjectRef<AbstractDeviceListItem>;

// SUCCESS and the item, or null with LIBRARY_NOT_INITIALIZED, INVALID_VALUE (unknown kind),
// INVALID_PRODUCT_ID, INVALID_DEVICE_INDEX or INVALID_DEVICE_SERIALNUMBER. The reference keeps the
// item alive after it has left the list.
ListItemRef findDeviceListItem(uint32_t idKind, uint32_t id);

// Bit i for each device type i the item offers; 0 for none.
uint32_t deviceTypesOfItem(const AbstractDeviceListItem* item) noexcept;

// The body of an export that names an item: failureValue when the item is not found.
template <class Result, class Body>
Result withListItem(uint32_t idKind, uint32_t id, Result failureValue, Body&& body) noexcept {
    return guarded(failureValue, [&]() -> Result {
        const ListItemRef item = findDeviceListItem(idKind, id);
        if (!item)
            return failureValue;
        return body(*item);
    });
}

// A value of 0 means the item does not know it: NOT_SUPPORTED.
template <class T>
T reportKnown(T value) noexcept {
    if (value == 0)
        setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
    return value;
}

}  // namespace Marlix::Api
