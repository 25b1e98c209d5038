// The Lst functions that ask whether a device type can be opened and open it.
#include <optional>

#include "api/deviceopen.h"
#include "api/frame.h"
#include "libmarlix.h"

namespace {

using Marlix::AbstractDeviceListItem;

// The type a mask names when the item offers it; otherwise INVALID_DEVICE_TYPE for a bad mask, or
// for a missing type the item's error status with missingStatus as its default.
std::optional<uint32_t> offeredType(const AbstractDeviceListItem& item, uint32_t deviceTypeMask,
                                    int32_t missingStatus) noexcept {
    const uint32_t type = Marlix::Api::deviceTypeIndexFromMask(deviceTypeMask);
    if (type == Marlix::kDeviceTypeCount)
        return std::nullopt;
    if (!item.hasType(type)) {
        Marlix::Api::setStatusFromItemError(item, missingStatus);
        return std::nullopt;
    }
    return type;
}

}  // namespace

extern "C" {

using namespace Marlix::Api;

MARLIX_API uint8_t LstDevCanOpen(uint32_t idKind, uint32_t id, uint32_t deviceTypeMask) {
    return withListItem(idKind, id, uint8_t{0}, [=](const AbstractDeviceListItem& item) -> uint8_t {
        const std::optional<uint32_t> type = offeredType(item, deviceTypeMask, MARLIX_STATUS_SUCCESS);
        return type && item.openCount(*type) == 0 ? 1 : 0;
    });
}

MARLIX_API uint32_t LstOpenDevice(uint32_t idKind, uint32_t id, uint32_t deviceTypeMask) {
    return withListItem(idKind, id, 0u, [=](AbstractDeviceListItem& item) -> uint32_t {
        const std::optional<uint32_t> type = offeredType(item, deviceTypeMask, MARLIX_STATUS_INVALID_VALUE);
        return type ? openDeviceOfItem(item, *type, false) : 0;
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
