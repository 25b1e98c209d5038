#include "usb/usbiosimpledriverfx3.h"

namespace Marlix {

USBIOSimpleDriverFX3::USBIOSimpleDriverFX3(DriverHandle device) : AbstractUSBIOSimpleDriver(device) {
    // Its result does not matter here: without the pipe the transport still works, without events.
    startEventPipe();
}

USBIOSimpleDriverFX3::~USBIOSimpleDriverFX3() {
    stopEventPipe();
}

bool USBIOSimpleDriverFX3::hasFirmware() const {
    constexpr std::size_t kBcdDevice = 14;  // bcdDevice, bytes 28 and 29 of the driver information
    return (driverInfoTail()[kBcdDevice] | driverInfoTail()[kBcdDevice + 1]) == 0;
}

ObjectRef<AbstractUSBIO> createUSBIOSimpleDriverFX3(DriverHandle device) {
    return AbstractUSBIOSimpleDriver::createOwned<USBIOSimpleDriverFX3>(device);
}

}  // namespace Marlix
