#pragma once
// Brings a VK2 or VK2D whose controller firmware runs up and builds its oscilloscope and I2C host
// into the device item's slots; the instrument has no generator.
#include "base/objectref.h"
#include "hardware/hardware.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

// Throws EInvalidFirmwareVersion, EInitializationFailed ("getInfo failed", "FPGA configuration",
// "FPGA magic value", "Event pipe enable"), EInvalidEeprom ("Eeprom read") and
// AbstractHardware::ENoCalibration. The generator slot is left as it is.
void createDeviceVK2(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
                     ObjectRef<AbstractHardware>& i2cHost);

}  // namespace Marlix
