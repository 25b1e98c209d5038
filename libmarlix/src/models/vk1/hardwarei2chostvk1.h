#pragma once
// The VK1's I2C bus as callers see it: the FX2 host, with the instrument's EEPROM kept out of their
// reach.
#include "base/objectref.h"
#include "models/vk1/eepromvk1.h"
#include "usb/fx2.h"
#include "usbhardware/hardwarei2chostusb.h"

namespace Marlix {

class HardwareI2CHostVK1 : public AbstractHardwareI2CHostFX2 {
  public:
    // Throws AbstractHardware::ENoCalibration when the image holds no identity.
    HardwareI2CHostVK1(const ObjectRef<FX2>& controller, const EepromVK1& eeprom);

  protected:
    ~HardwareI2CHostVK1() override;
};

}  // namespace Marlix
