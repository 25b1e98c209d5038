#pragma once
// Brings an LQ930 whose controller firmware runs up and builds its oscilloscope into the device
// item's slot; the instrument has no generator and no I2C host.
#include "base/objectref.h"
#include "hardware/hardware.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

// Throws EInvalidFirmwareVersion, EInitializationFailed ("FPGA configuration", "Event pipe
// enable"), EInvalidEeprom ("Eeprom read") and AbstractHardware::ENoCalibration. The generator and
// I2C host slots are left as they are.
void createDeviceLQ930(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                       ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
                       ObjectRef<AbstractHardware>& i2cHost);

}  // namespace Marlix
