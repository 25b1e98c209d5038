// The identity of an open device.
#include "api/copyout.h"
#include "api/devicelistlookup.h"
#include "api/handlecall.h"
#include "libmarlix.h"

extern "C" {

using namespace Marlix::Api;
using Marlix::AbstractDevice;

// The zero fixes the 64-bit result and is the answer for a handle that yields no device.
// reportKnown sees the value before the caller does.
MARLIX_API uint64_t DevGetDriverVersion(uint32_t handle) {
    return withHandle(handle, uint64_t{0}, asAbstractDevice,
                      [](const AbstractDevice& device) { return reportKnown(device.getDriverVersion()); });
}

MARLIX_API uint64_t DevGetFirmwareVersion(uint32_t handle) {
    return withHandle(handle, uint64_t{0}, asAbstractDevice,
                      [](const AbstractDevice& device) { return reportKnown(device.getFirmwareVersion()); });
}

MARLIX_API uint32_t DevGetCalibrationDate(uint32_t handle) {
    return withHandle(handle, 0u, asAbstractDevice,
                      [](const AbstractDevice& device) { return reportKnown(device.getCalibrationDate()); });
}

// Returns the token's whole length, so a result above length means it was cut. A token of 10 in a
// buffer of 8 gives its first 8 characters, no terminator, and 10.
MARLIX_API uint32_t DevGetCalibrationToken(uint32_t handle, char* buffer, uint32_t length) {
    return withHandle(handle, 0u, asAbstractDevice, [=](const AbstractDevice& device) {
        return copyStringOut(device.getCalibrationToken(), buffer, length, true);
    });
}

MARLIX_API uint32_t DevGetSerialNumber(uint32_t handle) {
    return withHandle(handle, 0u, asAbstractDevice,
                      [](const AbstractDevice& device) { return reportKnown(device.getSerialNumber()); });
}

MARLIX_API uint32_t DevGetProductId(uint32_t handle) {
    return withHandle(handle, 0u, asAbstractDevice,
                      [](const AbstractDevice& device) { return reportKnown(device.getProductId()); });
}

MARLIX_API uint32_t DevGetVendorId(uint32_t handle) {
    return withHandle(handle, 0u, asAbstractDevice,
                      [](const AbstractDevice& device) { return reportKnown(device.getVendorId()); });
}

// The type is found from the object's class, in a fixed order where the first match wins. The
// pointer form of dynamic_cast gives null on a mismatch, so nothing is thrown.
MARLIX_API uint32_t DevGetType(uint32_t handle) {
    return withHandle(handle, 0u, asAbstractDevice, [](const AbstractDevice& device) -> uint32_t {
        if (dynamic_cast<const Marlix::Oscilloscope*>(&device) != nullptr)
            return MARLIX_DEVICETYPE_OSCILLOSCOPE;
        if (dynamic_cast<const Marlix::Generator*>(&device) != nullptr)
            return MARLIX_DEVICETYPE_GENERATOR;
        if (dynamic_cast<const Marlix::I2CHost*>(&device) != nullptr)
            return MARLIX_DEVICETYPE_I2CHOST;
        // The handle names a device, but none of the three known classes, so 0 comes with a
        // failure status.
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return 0;
    });
}

MARLIX_API uint32_t DevGetName(uint32_t handle, char* buffer, uint32_t length) {
    return withHandle(handle, 0u, asAbstractDevice, [=](const AbstractDevice& device) {
        // The suffix follows the name without a separator. A name of 12 and a suffix of 4 return
        // 16, even if a buffer of 12 leaves the suffix out.
        return copyNameOut(device.getName(), device.getNameSuffix(), buffer, length, true);
    });
}

MARLIX_API uint32_t DevGetNameShort(uint32_t handle, char* buffer, uint32_t length) {
    return withHandle(handle, 0u, asAbstractDevice, [=](const AbstractDevice& device) {
        return copyNameOut(device.getNameShort(), device.getNameSuffix(), buffer, length, true);
    });
}

MARLIX_API uint32_t DevGetNameShortest(uint32_t handle, char* buffer, uint32_t length) {
    return withHandle(handle, 0u, asAbstractDevice, [=](const AbstractDevice& device) {
        // Uses the same short name as the call above but drops the suffix, so an empty short name
        // is unsupported here even if the device has a suffix.
        return copyStringOut(device.getNameShort(), buffer, length, true);
    });
}

}  // extern "C"
