// The Lst functions that ask whether a device type can be opened and open it.
#include "api/deviceopen.h"
#include "api/frame.h"
#include "libmarlix.h"

extern "C" {

using namespace Marlix::Api;
using Marlix::AbstractDeviceListItem;
using Marlix::kDeviceTypeCount;

MARLIX_API uint8_t LstDevCanOpen(uint32_t idKind, uint32_t id, uint32_t deviceTypeMask) {
    return withListItem(idKind, id, uint8_t{0}, [=](const AbstractDeviceListItem& item) -> uint8_t {
        const uint32_t type = deviceTypeIndexFromMask(deviceTypeMask);
        if (type == kDeviceTypeCount)
            return 0;
        if (!item.hasType(type)) {
            setStatusFromItemError(item, MARLIX_STATUS_SUCCESS);
            return 0;
        }
        return item.openCount(type) == 0 ? 1 : 0;
    });
}

MARLIX_API uint32_t LstOpenDevice(uint32_t idKind, uint32_t id, uint32_t deviceTypeMask) {
    return withListItem(idKind, id, 0u, [=](AbstractDeviceListItem& item) -> uint32_t {
        const uint32_t type = deviceTypeIndexFromMask(deviceTypeMask);
        if (type == kDeviceTypeCount)
            return 0;
        if (!item.hasType(type)) {
            setStatusFromItemError(item, MARLIX_STATUS_INVALID_VALUE);
            return 0;
        }
        return openDeviceOfItem(item, type, false);
    });
}

MARLIX_API uint32_t LstOpenOscilloscope(uint32_t idKind, uint32_t id) {
    return openDeviceById(idKind, id, Marlix::kDeviceTypeOscilloscope, false);
}

MARLIX_API uint32_t LstOpenGenerator(uint32_t idKind, uint32_t id) {
    return openDeviceById(idKind, id, Marlix::kDeviceTypeGenerator, false);
}

MARLIX_API uint32_t LstOpenI2CHost(uint32_t idKind, uint32_t id) {
    return openDeviceById(idKind, id, Marlix::kDeviceTypeI2CHost, false);
}

}  // extern "C"
