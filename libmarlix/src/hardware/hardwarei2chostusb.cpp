/*
 * Puts the I2C interface of an instrument on top of its FX2 or FX3 USB controller. The
 * constructors install a verify object and set the highest bus speed; after that the speed and
 * transfer methods hand their arguments straight to the controller. A failed speed query becomes
 * 0, and the controller's int result code goes back to the caller as an unsigned value. The two
 * classes differ in controller and verify type, and the FX2 one also forwards a joined write and
 * read.
 */
#include "hardware/hardwarei2chostusb.h"

#include "hardware/hardwareverifyfx.h"

#include <utility>

namespace Marlix {

namespace {

// In hertz. It ends up in speedMax, where AbstractHardwareI2CHostVerify caps requests; setSpeed in
// these classes does not apply it.
constexpr double kFxSpeedMax = 400000.0;

// A negative code wraps modulo 2^32: -1 comes out as 4294967295.
std::uint32_t resultOf(int code) {
    return static_cast<std::uint32_t>(code);
}

}  // namespace

AbstractHardwareI2CHostUSB::AbstractHardwareI2CHostUSB(ObjectRef<AbstractUSBIO> io)
    : AbstractHardwareUSB(std::move(io)) {}

AbstractHardwareI2CHostUSB::~AbstractHardwareI2CHostUSB() = default;

// AbstractHardwareUSB is a virtual base, which the most derived class builds: a class derived from
// this one has to pass the USB I/O to it again, and the initialiser here then has no effect.
AbstractHardwareI2CHostFX2::AbstractHardwareI2CHostFX2(const ObjectRef<FX2>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareFX2(controller) {
    // The verify object gets the address of the info, so the speedMax set on the next line reaches
    // it through that pointer.
    AbstractHardwareI2CHost::installVerify(new AbstractHardwareI2CHostVerifyFX2(&getI2CHostInfo()));
    i2cHostInfo().speedMax = kFxSpeedMax;
}

AbstractHardwareI2CHostFX2::~AbstractHardwareI2CHostFX2() = default;

double AbstractHardwareI2CHostFX2::getSpeed() {
    double hertz = 0.0;
    return AbstractHardwareFX2::controller().getI2cSpeed(&hertz) ? hertz : 0.0;
}

bool AbstractHardwareI2CHostFX2::setSpeed(double speed) {
    return AbstractHardwareFX2::controller().setI2cSpeed(speed);
}

std::uint32_t AbstractHardwareI2CHostFX2::read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length,
                                               bool stop) {
    return resultOf(AbstractHardwareFX2::controller().i2cRead(address, buffer, length, stop));
}

std::uint32_t AbstractHardwareI2CHostFX2::write(std::uint16_t address, const std::uint8_t* buffer,
                                                std::uint32_t length, bool stop) {
    return resultOf(AbstractHardwareFX2::controller().i2cWrite(address, buffer, length, stop));
}

std::uint32_t AbstractHardwareI2CHostFX2::writeRead(std::uint16_t address, const std::uint8_t* writeBuffer,
                                                    std::uint32_t writeLength, std::uint8_t* readBuffer,
                                                    std::uint32_t readLength) {
    // The closing true stands where read and write pass the caller's stop.
    return resultOf(AbstractHardwareFX2::controller().i2cWriteRead(address, writeBuffer, writeLength, readBuffer,
                                                                   readLength, true));
}

AbstractHardwareI2CHostFX3::AbstractHardwareI2CHostFX3(const ObjectRef<FX3>& controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareI2CHostUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())),
      AbstractHardwareFX3(controller) {
    AbstractHardwareI2CHost::installVerify(new AbstractHardwareI2CHostVerifyFX3(&getI2CHostInfo()));
    i2cHostInfo().speedMax = kFxSpeedMax;
}

AbstractHardwareI2CHostFX3::~AbstractHardwareI2CHostFX3() = default;

double AbstractHardwareI2CHostFX3::getSpeed() {
    double hertz = 0.0;
    return AbstractHardwareFX3::controller().getI2cSpeed(&hertz) ? hertz : 0.0;
}

bool AbstractHardwareI2CHostFX3::setSpeed(double speed) {
    return AbstractHardwareFX3::controller().setI2cSpeed(speed);
}

std::uint32_t AbstractHardwareI2CHostFX3::read(std::uint16_t address, std::uint8_t* buffer, std::uint32_t length,
                                               bool stop) {
    return resultOf(AbstractHardwareFX3::controller().i2cRead(address, buffer, length, stop));
}

std::uint32_t AbstractHardwareI2CHostFX3::write(std::uint16_t address, const std::uint8_t* buffer,
                                                std::uint32_t length, bool stop) {
    return resultOf(AbstractHardwareFX3::controller().i2cWrite(address, buffer, length, stop));
}

}  // namespace Marlix
