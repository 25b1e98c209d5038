/*
 * Ties a hardware object to its FX3 controller, which supplies the version, calibration token and
 * text record, and adds the device reset to the I/O requests of the USB base.
 */
#include "usbhardware/hardwarefx3.h"

#include <utility>

namespace Marlix {

// The bases are initialized before controller_, so the transport is taken from the parameter
// before it is moved from.
AbstractHardwareFX3::AbstractHardwareFX3(ObjectRef<FX3> controller)
    : AbstractHardwareUSB(ObjectRef<AbstractUSBIO>(controller->usbIo())), controller_(std::move(controller)) {
    deviceInfo().firmwareVersion = controller_->version();
    deviceInfo().calibrationToken = controller_->readCalibrationToken();
    followRemovalOf(*controller_);
}

AbstractHardwareFX3::~AbstractHardwareFX3() {
    stopFollowingRemovalOf(*controller_);
}

bool AbstractHardwareFX3::readTextRecord(std::string& text) {
    return controller_->readTextRecord(text);
}

bool AbstractHardwareFX3::writeTextRecord(std::string_view text) {
    return controller_->writeTextRecord(text);
}

HardwareIoResult AbstractHardwareFX3::hardwareIo(std::uint32_t id, const void* input,
                                                 std::uint32_t inputLength, void* output,
                                                 std::uint32_t* outputLength) {
    if (id != HW_IO_RESET_DEVICE)
        return AbstractHardwareUSB::hardwareIo(id, input, inputLength, output, outputLength);
    // A reset carries no data either way, so both directions must be empty before the device is
    // touched. A null outputLength or one pointing to 0 passes; a nonzero length is refused even
    // when output is null.
    if (input != nullptr || inputLength != 0)
        return IO_INVALID_ARGUMENT;
    if (output != nullptr || (outputLength != nullptr && *outputLength != 0))
        return IO_BUFFER_TOO_SMALL;
    controller_->resetDevice();
    return IO_OK;
}

}  // namespace Marlix
