#pragma once
// Brings a VK7 whose controller firmware runs up and builds its oscilloscope, generator and I2C host
// into the device item's slots.
#include "base/objectref.h"
#include "hardware/hardware.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

// Throws EInvalidFirmwareVersion, EInitializationFailed ("getInfo failed", "FPGA configuration",
// "Event pipe enable"), EInvalidEeprom ("Eeprom read") and whatever a hardware constructor throws.
// The objects stored before a failure stay in their slots.
void createDeviceVK7(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope,
                     ObjectRef<AbstractHardware>& generator, ObjectRef<AbstractHardware>& i2cHost);

}  // namespace Marlix
