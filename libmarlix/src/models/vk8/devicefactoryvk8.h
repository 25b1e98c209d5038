#pragma once
// Brings a VK8 up and builds its oscilloscope into the device item's slot: checks the controller's
// firmware (an old one is sent back to its boot loader), configures the FPGA, resets the board
// units and brings their firmware up to date. The instrument has no generator and no I2C host.
#include "base/objectref.h"
#include "hardware/hardware.h"
#include "usb/usbio.h"
#include "usb/usbproductinfo.h"

namespace Marlix {

// Throws ENoFirmware "Old firmware!" once the controller has been told to reset,
// EInitializationFailed ("FPGA configuration", "Failed to reset BusyBees!", "Invalid PCB version!",
// the last with the oscilloscope stored), EInvalidEeprom ("Eeprom read") and what the
// oscilloscope's construction throws. The generator and I2C host slots are left as they are.
void createDeviceVK8(const ProductInfo& product, const ObjectRef<AbstractUSBIO>& transport,
                     ObjectRef<AbstractHardware>& oscilloscope, ObjectRef<AbstractHardware>& generator,
                     ObjectRef<AbstractHardware>& i2cHost);

}  // namespace Marlix
