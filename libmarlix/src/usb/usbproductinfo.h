#pragma once
// One product entry: everything the library knows of a product, from its names to the factory that
// builds its hardware. Each model's folder defines its entries; the product list holds them.
#include <cstdint>
#include <span>

#include "base/objectref.h"
#include "platform/driverport.h"
#include "usb/fx2hexrecord.h"
#include "usb/imagerecord.h"
#include "usb/usbio.h"

namespace Marlix {

class AbstractHardware;
struct ProductInfo;

// Fills the hardware references it creates (oscilloscope, generator, I2C host) or throws; the entry
// is the product's own.
using DeviceFactory = void (*)(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                               ObjectRef<AbstractHardware>& oscilloscope,
                               ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);

struct USBProductInfo {
    Fx2Image fx2Firmware{};                    // FX2 products
    const ImageRecord* fx3Firmware = nullptr;  // FX3 products
    uint64_t requiredFirmwareVersion = 0;
    bool (*firmwareLoader)(const ObjectRef<AbstractUSBIO>& transport,
                           const USBProductInfo& product) = nullptr;
    uint16_t usbProductId = 0;
    uint64_t recommendedDriverVersion = 0;
    ObjectRef<AbstractUSBIO> (*createTransport)(DriverHandle device) = nullptr;
    std::span<const ImageRecord* const> fpgaImages;  // the model's FPGA images, its default first
    DeviceFactory createDevice = nullptr;            // none until the model is built
};

struct ProductInfo {
    const char* name;
    const char* nameShort;
    uint32_t productId;
    uint32_t kind;
    const USBProductInfo* usb;
};

// Driver and firmware versions as the entries write them: four 16-bit words, the major first.
constexpr uint64_t productVersion(uint16_t major, uint16_t minor, uint16_t revision, uint16_t build) {
    return uint64_t{major} << 48 | uint64_t{minor} << 32 | uint64_t{revision} << 16 | build;
}

}  // namespace Marlix
