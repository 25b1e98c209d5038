#include "models/vk7/hardwarei2chostvk7.h"

#include <exception>
#include <memory>
#include <vector>

#include "models/vk7/fpgaversionvk7.h"
#include "models/vk7/identityvk7.h"

namespace Marlix {

namespace {

// EEPROM, resistance source converter, front ends and offset converters of both channels,
// combination port expander, generator converter and range switch, clock generator, and the rest
// of the board's own devices.
const std::vector<std::uint16_t> kInternalAddresses{0x51, 0x0F, 0x21, 0x09, 0x22, 0x0A, 0x27,
                                                    0x1F, 0x20, 0x70, 0x55, 0x4C, 0x08, 0x48};

}  // namespace

HardwareI2CHostVK7::HardwareI2CHostVK7(const ObjectRef<FX2>& controller, const EepromIFF& eeprom)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostFX2(controller) {
    deviceInfo().fpgaVersionHigh = readFpgaVersionHigh(this->controller());
    readIdentity(eeprom);
    deviceInfo().name = "Corvane VK7";
    deviceInfo().nameShort = "VK7";
    i2cHostInfo().internalAddresses = std::make_unique<std::vector<std::uint16_t>>(kInternalAddresses);
}

HardwareI2CHostVK7::~HardwareI2CHostVK7() = default;

void HardwareI2CHostVK7::readIdentity(const EepromIFF& eeprom) {
    try {
        const IdentityVK7 identity = readIdentityVK7(eeprom.root());
        setIdentity(identity.record.data(), identity.record.size());
        deviceInfo().nameSuffix = identity.nameSuffix;
    } catch (const std::exception&) {
        throw ENoCalibration();
    }
    if (const auto pcb = readPcbVersionVK7(*eeprom.root())) {
        deviceInfo().pcbVersionMajor = pcb->first;
        deviceInfo().pcbVersionMinor = pcb->second;
    }
}

}  // namespace Marlix
