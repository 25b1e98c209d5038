/*
 * Sets up the FX2 I2C host for this instrument: it fills in the device information from FPGA and
 * EEPROM and lists the EEPROM's bus address as internal. AbstractHardwareUSB is a virtual base, so
 * the constructor here has to initialise it.
 */
#include "models/vk2/hardwarei2chostvk2.h"

#include <memory>
#include <vector>

#include "models/vk2/calibrationvk2.h"
#include "models/vk2/namesvk2.h"

namespace Marlix {

HardwareI2CHostVK2::HardwareI2CHostVK2(const ObjectRef<FX2>& controller, const EepromVK2& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostFX2(controller) {
    deviceInfo().fpgaVersionHigh = readFpgaVersionVK2(this->controller());
    // Must come before the names, which depend on the vendor id it may replace.
    readIdentity(eeprom);
    deviceInfo().name = nameVK2(deviceInfo().productId, deviceInfo().vendorId, false);
    deviceInfo().nameShort = nameVK2(deviceInfo().productId, deviceInfo().vendorId, true);
    i2cHostInfo().internalAddresses = std::make_unique<std::vector<std::uint16_t>>(
        std::vector<std::uint16_t>{FX2_EEPROM_I2C_ADDRESS});
}

HardwareI2CHostVK2::~HardwareI2CHostVK2() = default;

void HardwareI2CHostVK2::readIdentity(const EepromVK2& eeprom) {
    const IdentityVK2 identity = readIdentityVK2(eeprom);
    // Without an identity item the device information keeps what it already held.
    if (!identity.present)
        return;
    deviceInfo().vendorId = identity.vendorId;
    deviceInfo().serialNumber = identity.serialNumber;
    deviceInfo().calibrationDate = identity.calibrationDate;
}

}  // namespace Marlix
