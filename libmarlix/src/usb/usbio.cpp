/*
 * Supplies the behaviour that USB transports share. Class and vendor requests become
 * controlTransfer() calls, which the concrete transport carries out, and events are passed on to
 * the listeners. The descriptor fields are plain members without a lock, and the transfer rate is
 * derived from the packet size stored there.
 */
#include "usb/usbio.h"

namespace Marlix {

void AbstractUSBIO::notify(uint8_t event) {
    // The buffer stops before anyone hears of the overflow, so a listener sees a stopped stream.
    if (event == IO_EVENT_DATA_OVERFLOW)
        stopStreamBuffer();
    // Reached even when the stop failed or no stream was running, so the overflow is still
    // reported.
    listeners_.notify(event);
}

uint64_t AbstractUSBIO::driverVersion() const {
    return 0;
}

// Class requests address the interface (recipient 1), the vendor requests below the device
// (recipient 0).
bool AbstractUSBIO::classRequestIn(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length) {
    return controlTransfer(1, 1, 1, request, value, index, data, length);
}

bool AbstractUSBIO::classRequestOut(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length) {
    return controlTransfer(0, 1, 1, request, value, index, data, length);
}

bool AbstractUSBIO::vendorRequestIn(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length) {
    return controlTransfer(1, 2, 0, request, value, index, data, length);
}

bool AbstractUSBIO::vendorRequestOut(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length) {
    return controlTransfer(0, 2, 0, request, value, index, data, length);
}

// Bulk packets of up to 64 bytes mean full speed, 512 high speed and 1024 SuperSpeed. Check for
// 0.0 before dividing by the result.
double AbstractUSBIO::nominalTransferRate() const {
    switch (maxPacketSize_) {
        case 8:
        case 16:
        case 32:
        case 64:
            return 1e6;
        case 512:
            return 4e7;
        case 1024:
            return 4e8;
        default:
            return 0.0;
    }
}

void AbstractUSBIO::setStreamStateCallback(StreamStateCallback callback, void* user) {
    streamStateSlot_.clear();
    streamStateSlot_.add(callback, user);
}

void AbstractUSBIO::setDescriptorFields(uint16_t usbVersion, uint16_t driverInfoWord, uint16_t vendorId,
                                        uint16_t productId, uint16_t maxPacketSize) {
    usbVersion_ = usbVersion;
    driverInfoWord_ = driverInfoWord;
    vendorId_ = vendorId;
    productId_ = productId;
    maxPacketSize_ = maxPacketSize;
}

}  // namespace Marlix
