/*
 * Builds the I2C host on the controller's USB link, after refusing an EEPROM image that is absent
 * or too short to hold the identity.
 */
#include "models/vk1/hardwarei2chostvk1.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "models/vk1/identityvk1.h"

namespace Marlix {

HardwareI2CHostVK1::HardwareI2CHostVK1(const ObjectRef<FX2>& controller, const EepromVK1& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostFX2(controller) {
    // This check must come first, because fillDeviceInfoVK1 receives only a pointer and no length.
    if (eeprom.image() == nullptr || eeprom.size() < kEepromSizeVK1)
        throw ENoCalibration();
    fillDeviceInfoVK1(eeprom.image(), deviceInfo());
    i2cHostInfo().internalAddresses = std::make_unique<std::vector<std::uint16_t>>(std::vector<std::uint16_t>{0x51});
}

HardwareI2CHostVK1::~HardwareI2CHostVK1() = default;

}  // namespace Marlix
