/*
 * Carries FX2 commands and data over the driver's I/O control requests. Command, reply and
 * combined exchange share one control code and differ only in the buffers they pass, while the
 * data pipe hands the base class a buffered and a direct code.
 */
#include "usb/usbiosimpledriverfx2.h"

namespace Marlix {

bool USBIOSimpleDriverFX2::hasFirmware() const {
    // The tail starts at byte 14 of the driver information, so index 6 is byte 20: the descriptor
    // begins at index 2 and bDeviceClass lies 4 bytes into it.
    constexpr std::size_t kDeviceClass = 6;  // bDeviceClass, byte 20 of the driver information
    return driverInfoTail()[kDeviceClass] == 0;
}

bool USBIOSimpleDriverFX2::readReply(void* destination, uint32_t length) {
    // With no input buffer, the request only collects a reply.
    return request(IOCTL_USBIO_FX2_COMMAND, nullptr, 0, destination, length);
}

bool USBIOSimpleDriverFX2::writeCommand(const void* source, uint32_t length) {
    return request(IOCTL_USBIO_FX2_COMMAND, source, length, nullptr, 0);
}

bool USBIOSimpleDriverFX2::writeRead(const void* source, uint32_t sourceLength, void* destination,
                                     uint32_t destinationLength) {
    return request(IOCTL_USBIO_FX2_COMMAND, source, sourceLength, destination, destinationLength);
}

bool USBIOSimpleDriverFX2::readDataPipe(void* destination, uint32_t length) {
    return readTransfer({IOCTL_USBIO_FX2_DATA_READ, IOCTL_USBIO_FX2_DATA_READ_DIRECT}, destination, length);
}

bool USBIOSimpleDriverFX2::writeDataPipe(const void* source, uint32_t length) {
    return writeTransfer({IOCTL_USBIO_FX2_DATA_WRITE, IOCTL_USBIO_FX2_DATA_WRITE_DIRECT}, source, length);
}

ObjectRef<AbstractUSBIO> createUSBIOSimpleDriverFX2(DriverHandle device) {
    return AbstractUSBIOSimpleDriver::createOwned<USBIOSimpleDriverFX2>(device);
}

}  // namespace Marlix
