#pragma once
// What the product table says of one USB product: its firmware and how to give it, its versions and
// its transport and the model's device factory.
#include <cstdint>

#include "core/objectref.h"
#include "platform/driverport.h"
#include "usb/fx2hexrecord.h"
#include "usb/imagerecord.h"
#include "usb/usbio.h"

namespace Marlix {

class AbstractHardware;

// Fills the hardware references it creates (oscilloscope, generator, I2C host) or throws.
using DeviceFactory = void (*)(const ObjectRef<AbstractUSBIO>& transport, ObjectRef<AbstractHardware>& oscilloscope,
                               ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);

struct USBProductInfo {
    Fx2Image fx2Firmware;  // FX2 products
    const ImageRecord* fx3Firmware = nullptr;  // FX3 products
    uint64_t requiredFirmwareVersion = 0;
    bool (*firmwareLoader)(const ObjectRef<AbstractUSBIO>& transport, const USBProductInfo& product) = nullptr;
    uint16_t usbProductId = 0;
    uint64_t recommendedDriverVersion = 0;
    ObjectRef<AbstractUSBIO> (*createTransport)(DriverHandle device) = nullptr;
    DeviceFactory createDevice = nullptr;  // none until the model is built
};

}  // namespace Marlix
