#pragma once
// Opening a device type of a list item as a front object behind a new handle.
#include <cstdint>

#include "api/devicelistlookup.h"

namespace Marlix::Api {

// The handle, or 0 with INVALID_VALUE (type missing), the item's error status or UNSUCCESSFUL
// (already open, or the front object could not be built). A failure after the item counted the type
// open gives the count back, so the type stays openable.
uint32_t openDeviceListItem(AbstractDeviceListItem& item, uint32_t deviceType, bool reopen);
uint32_t openDeviceOfItem(AbstractDeviceListItem& item, uint32_t deviceType, bool reopen);
uint32_t openDeviceById(uint32_t idKind, uint32_t id, uint32_t deviceType, bool reopen) noexcept;

}  // namespace Marlix::Api
