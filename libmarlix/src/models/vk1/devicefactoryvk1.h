#pragma once
// Brings a VK1 whose controller firmware runs up and builds its oscilloscope and I2C host into the
// device item's slots.
#include "base/objectref.h"
#include "hardware/hardware.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

// Configures the 12-bit image before it reads the EEPROM. Throws EInvalidFirmwareVersion,
// EInitializationFailed ("getInfo failed", "FPGA configuration", "Event pipe enable"),
// EInvalidEeprom ("Eeprom read") and whatever a hardware constructor throws. The objects stored
// before a failure stay in their slots; the generator slot is left as it is.
void createDeviceVK1(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
                     ObjectRef<AbstractHardware>& i2cHost);

}  // namespace Marlix
