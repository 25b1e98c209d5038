// The Lst functions that read an item's identity.
#include "api/copyout.h"
#include "api/devicelistlookup.h"
#include "api/frame.h"
#include "libmarlix.h"

extern "C" {

using namespace Marlix::Api;
using Marlix::AbstractDeviceListItem;

MARLIX_API uint32_t LstDevGetProductId(uint32_t idKind, uint32_t id) {
    // The 0u is the result for a call that gets no item to read. A found item's value goes through
    // reportKnown, so the lambda sets no status itself.
    return withListItem(idKind, id, 0u, [](const AbstractDeviceListItem& item) { return reportKnown(item.productId()); });
}

MARLIX_API uint32_t LstDevGetVendorId(uint32_t idKind, uint32_t id) {
    return withListItem(idKind, id, 0u, [](const AbstractDeviceListItem& item) { return reportKnown(item.vendorId()); });
}

MARLIX_API uint32_t LstDevGetName(uint32_t idKind, uint32_t id, char* buffer, uint32_t length) {
    // Captures by value copy only the buffer pointer and the length; the memory behind the pointer
    // stays the caller's.
    return withListItem(idKind, id, 0u, [=](const AbstractDeviceListItem& item) {
        return copyNameOut(item.name(), item.nameSuffix(), buffer, length, true);
    });
}

MARLIX_API uint32_t LstDevGetNameShort(uint32_t idKind, uint32_t id, char* buffer, uint32_t length) {
    return withListItem(idKind, id, 0u, [=](const AbstractDeviceListItem& item) {
        return copyNameOut(item.nameShort(), item.nameSuffix(), buffer, length, true);
    });
}

MARLIX_API uint32_t LstDevGetNameShortest(uint32_t idKind, uint32_t id, char* buffer, uint32_t length) {
    // Copies nameShort without the suffix, so two items that differ only in their suffix read the
    // same here, though not through LstDevGetNameShort.
    return withListItem(idKind, id, 0u, [=](const AbstractDeviceListItem& item) {
        return copyStringOut(item.nameShort(), buffer, length, true);
    });
}

MARLIX_API uint64_t LstDevGetDriverVersion(uint32_t idKind, uint32_t id) {
    // The fallback is written as uint64_t{0} to match the 64-bit version; the getters with 32-bit
    // results pass 0u.
    return withListItem(idKind, id, uint64_t{0},
                        [](const AbstractDeviceListItem& item) { return reportKnown(item.driverVersion()); });
}

MARLIX_API uint64_t LstDevGetRecommendedDriverVersion(uint32_t idKind, uint32_t id) {
    // Read from the item just like the current driver version. Nothing is compared here, so
    // deciding whether the two differ is left to the caller.
    return withListItem(idKind, id, uint64_t{0},
                        [](const AbstractDeviceListItem& item) { return reportKnown(item.recommendedDriverVersion()); });
}

MARLIX_API uint64_t LstDevGetFirmwareVersion(uint32_t idKind, uint32_t id) {
    return withListItem(idKind, id, uint64_t{0},
                        [](const AbstractDeviceListItem& item) { return reportKnown(item.firmwareVersion()); });
}

MARLIX_API uint64_t LstDevGetRecommendedFirmwareVersion(uint32_t idKind, uint32_t id) {
    return withListItem(idKind, id, uint64_t{0}, [](const AbstractDeviceListItem& item) {
        return reportKnown(item.recommendedFirmwareVersion());
    });
}

MARLIX_API uint32_t LstDevGetCalibrationDate(uint32_t idKind, uint32_t id) {
    return withListItem(idKind, id, 0u,
                        [](const AbstractDeviceListItem& item) { return reportKnown(item.calibrationDate()); });
}

MARLIX_API uint32_t LstDevGetSerialNumber(uint32_t idKind, uint32_t id) {
    return withListItem(idKind, id, 0u, [](const AbstractDeviceListItem& item) {
        const uint32_t serialNumber = item.serialNumber();
        // A serial number of 0 counts as none. The item's own error becomes the status if it has
        // one, otherwise NOT_SUPPORTED; the 0 is returned either way.
        if (serialNumber == 0)
            setStatusFromItemError(item, MARLIX_STATUS_NOT_SUPPORTED);
        return serialNumber;
    });
}

MARLIX_API uint32_t LstDevGetTypes(uint32_t idKind, uint32_t id) {
    return withListItem(idKind, id, 0u, [](const AbstractDeviceListItem& item) {
        const uint32_t types = deviceTypesOfItem(&item);
        // An empty mask is not a failure in itself, hence SUCCESS as the default where
        // LstDevGetSerialNumber uses NOT_SUPPORTED. An item without types and without an error
        // gives 0 with SUCCESS, while one with an error gives 0 with that error, so the status
        // tells the two apart.
        if (types == 0)
            setStatusFromItemError(item, MARLIX_STATUS_SUCCESS);
        return types;
    });
}

}  // extern "C"
