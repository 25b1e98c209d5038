#pragma once
// The VK2's I2C bus as callers see it: the FX2 host, with the EEPROM kept out of their reach.
#include "base/objectref.h"
#include "models/vk2/eepromvk2.h"
#include "usb/fx2.h"
#include "usbhardware/hardwarei2chostusb.h"

namespace Marlix {

class HardwareI2CHostVK2 : public AbstractHardwareI2CHostFX2 {
  public:
    // Throws AbstractHardware::ENoCalibration for an identity item too short for its fields.
    HardwareI2CHostVK2(const ObjectRef<FX2>& controller, const EepromVK2& eeprom);

  protected:
    ~HardwareI2CHostVK2() override;

  private:
    void readIdentity(const EepromVK2& eeprom);
};

}  // namespace Marlix
