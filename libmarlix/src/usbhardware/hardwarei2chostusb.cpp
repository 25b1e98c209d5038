/*
 * Completes the I2C hosts for both controller families, whose shared transfers live in the
 * header's template. The FX2 host adds a combined write and read that goes to the controller as
 * one call; the FX3 host keeps the inherited writeRead.
 */
#include "usbhardware/hardwarei2chostusb.h"

#include <utility>

namespace Marlix {

AbstractHardwareI2CHostUSB::AbstractHardwareI2CHostUSB(ObjectRef<AbstractUSBIO> io)
    : AbstractHardwareUSB(std::move(io)) {}

AbstractHardwareI2CHostUSB::~AbstractHardwareI2CHostUSB() = default;

// AbstractHardwareUSB is a virtual base, so it is named here as well as in the template's
// constructor, whose own initializer for it does not run for a derived object.
AbstractHardwareI2CHostFX2::AbstractHardwareI2CHostFX2(const ObjectRef<FX2>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostOn(controller) {}

AbstractHardwareI2CHostFX2::~AbstractHardwareI2CHostFX2() = default;

std::uint32_t AbstractHardwareI2CHostFX2::writeRead(std::uint16_t address, const std::uint8_t* writeBuffer,
                                                    std::uint32_t writeLength, std::uint8_t* readBuffer,
                                                    std::uint32_t readLength) {
    // The cast keeps the status bits: a negative code such as -1 would reach the caller as
    // 0xFFFFFFFF.
    return static_cast<std::uint32_t>(
        controller().i2cWriteRead(address, writeBuffer, writeLength, readBuffer, readLength, true));
}

AbstractHardwareI2CHostFX3::AbstractHardwareI2CHostFX3(const ObjectRef<FX3>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostOn(controller) {}

AbstractHardwareI2CHostFX3::~AbstractHardwareI2CHostFX3() = default;

}  // namespace Marlix
