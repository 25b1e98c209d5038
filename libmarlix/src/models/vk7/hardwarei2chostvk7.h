#pragma once
// The VK7's I2C bus as callers see it: the FX2 host, with the instrument's own devices kept out of
// their reach.
#include "base/eeprom.h"
#include "base/objectref.h"
#include "usb/fx2.h"
#include "usbhardware/hardwarei2chostusb.h"

namespace Marlix {

class HardwareI2CHostVK7 : public AbstractHardwareI2CHostFX2 {
  public:
    // Throws AbstractHardware::ENoCalibration when the EEPROM tree holds no usable identity.
    HardwareI2CHostVK7(const ObjectRef<FX2>& controller, const EepromIFF& eeprom);

  protected:
    ~HardwareI2CHostVK7() override;

  private:
    void readIdentity(const EepromIFF& eeprom);
};

}  // namespace Marlix
