/*
 * Connects a device object to its USB transport. The constructor copies driver version and product
 * id into the device info and registers for event bytes, which forwardEvent hands to the virtual
 * onIoEvent until the destructor removes the registration. Requests for four 16-bit values are
 * answered from the transport, others go to the generic layer.
 */
#include "usbhardware/hardwareusb.h"

#include <cstring>
#include <utility>

namespace Marlix {

namespace {

bool hasOutput(const void* output, const std::uint32_t* outputLength) {
    return output != nullptr && outputLength != nullptr;
}

HardwareIoResult writeWord(std::uint16_t value, void* output, std::uint32_t* outputLength) {
    // A value of 0 is reported as a failure, with output and length left as they were. The caller
    // has already checked both pointers.
    if (value == 0)
        return IO_FAILED;
    // Copied as bytes because the caller's buffer need not be aligned for a 16-bit value.
    std::memcpy(output, &value, sizeof value);
    *outputLength = sizeof value;
    return IO_OK;
}

}  // namespace

AbstractHardwareUSB::AbstractHardwareUSB(ObjectRef<AbstractUSBIO> io) : io_(std::move(io)) {
    deviceInfo().driverVersion = io_->driverVersion();
    deviceInfo().productId = io_->libraryProductId();
    // The weak-link form: the event thread holds this object for each call and skips it once its
    // last reference is gone, so no event reaches a destruction already under way.
    io_->listeners().add(&AbstractHardwareUSB::forwardEvent, this);
}

AbstractHardwareUSB::~AbstractHardwareUSB() {
    io_->listeners().remove(&AbstractHardwareUSB::forwardEvent, static_cast<AbstractHardwareUSB*>(this));
}

// Events that no derived class handles end here without effect.
void AbstractHardwareUSB::onIoEvent(std::uint8_t) {}

void AbstractHardwareUSB::forwardEvent(void* user, std::uint8_t event) {
    static_cast<AbstractHardwareUSB*>(user)->onIoEvent(event);
}

HardwareIoResult AbstractHardwareUSB::hardwareIo(std::uint32_t id, const void* input,
                                                 std::uint32_t inputLength, void* output,
                                                 std::uint32_t* outputLength) {
    const bool noInput = input == nullptr && inputLength == 0;
    switch (id) {
        case HW_IO_USB_VERSION:
        case HW_IO_DRIVER_INFO_WORD:
            if (!noInput)
                return IO_INVALID_ARGUMENT;
            if (!hasOutput(output, outputLength) || *outputLength < sizeof(std::uint16_t))
                return IO_BUFFER_TOO_SMALL;
            return writeWord(id == HW_IO_USB_VERSION ? io_->usbVersion() : io_->driverInfoWord(), output,
                             outputLength);
        case HW_IO_USB_VENDOR_ID:
        case HW_IO_USB_PRODUCT_ID:
            // The length must be exactly 2 here: a 4-byte buffer is refused, while the two
            // requests above accept it and set the length to 2.
            if (!noInput || !hasOutput(output, outputLength) || *outputLength != sizeof(std::uint16_t))
                return IO_INVALID_ARGUMENT;
            return writeWord(id == HW_IO_USB_VENDOR_ID ? io_->vendorId() : io_->productId(), output,
                             outputLength);
        default:
            return AbstractHardware::hardwareIo(id, input, inputLength, output, outputLength);
    }
}

}  // namespace Marlix
