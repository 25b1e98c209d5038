/*
 * Carries out the transport's operations as requests to the USB driver, packing and unpacking its
 * little-endian records by hand. The constructor reads the driver information and registers the
 * data event; the event thread is started by a separate call. Starting and stopping a stream are
 * serialized by streamMutex_, and the ring size stored at the start is what lockStreamBlock()
 * checks blocks against. Stream events are discarded around both, outside that mutex, because the
 * discard may wait for a listener that itself needs it.
 */
#include "usb/usbiosimpledriver.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/byteorder.h"
#include "base/exceptions.h"
#include "usb/usbioeventthread.h"

namespace Marlix {
namespace {

// The driver's records are little-endian, their fields at fixed offsets.
uint16_t word16At(const uint8_t* bytes) { return readLE16({bytes, 2}); }
uint32_t longAt(const uint8_t* bytes) { return readLE32({bytes, 4}); }
void putWord(uint8_t* at, uint16_t value) { writeLE16({at, 2}, value); }
void putLong(uint8_t* at, uint32_t value) { writeLE32({at, 4}, value); }

// Words w0 to w3 at offset 2 of the driver information, w3 the major word.
uint64_t versionAt(const uint8_t* info) {
    uint64_t version = 0;
    // Going from w3 down to w0 leaves the major word in the top 16 bits: w0 to w3 of 0, 5, 1, 8
    // give 0x0008000100050000, the layout the product table uses for its versions.
    for (int word = 3; word >= 0; --word)
        version = version << 16 | word16At(info + 2 + 2 * word);
    return version;
}

constexpr std::size_t kTailOffset = 14;

}  // namespace

// Takes over the handle only when it completes: after a throw the destructor does not run, so
// driverClose() is not called here.
AbstractUSBIOSimpleDriver::AbstractUSBIOSimpleDriver(DriverHandle device) : device_(device) {
    std::array<uint8_t, kDriverInformationSize> info{};
    uint32_t returned = 0;
    const bool read = request(IOCTL_USBIO_GET_DRIVER_INFO, nullptr, 0, info.data(), kDriverInformationSize, &returned);
    if (!read || returned < kDriverInformationSize) {
        // The version words fill bytes 2 to 9, so fewer than 10 bytes cannot state a version. A
        // longer but incomplete record is reported together with the version it carries.
        if (returned < 10)
            throw std::runtime_error("Can't read driver information.");
        throw EInvalidDriverVersion(0, versionAt(info.data()));
    }
    driverVersion_ = versionAt(info.data());
    std::copy_n(info.begin() + kTailOffset, driverInfoTail_.size(), driverInfoTail_.begin());
    // A USB device descriptor starts at byte 16: its offsets 2, 8 and 10 hold the USB version,
    // vendor id and product id. The packet size is taken from byte 12 of the record, outside the
    // descriptor.
    const uint8_t* descriptor = &info[16];
    setDescriptorFields(word16At(descriptor + 2), word16At(&info[10]), word16At(descriptor + 8), word16At(descriptor + 10),
                        word16At(&info[12]));
    const auto major = static_cast<uint16_t>(driverVersion_ >> 48);
    const auto minor = static_cast<uint16_t>(driverVersion_ >> 32);
    directTransfers_ = major == 8 && minor != 0;

    events_ = std::make_unique<UsbEventThread>(device_);
    // Missing events do not fail the construction; transfers work without them.
    if (!events_->valid())
        return;
    uint8_t registration[kEventRegistrationSize];
    putWord(registration, kEventRegistrationSize);
    putLong(registration + 2, static_cast<uint32_t>(events_->dataEvent()));
    eventsRegistered_ = request(IOCTL_USBIO_SET_EVENT, registration, sizeof registration, nullptr, 0);
}

AbstractUSBIOSimpleDriver::~AbstractUSBIOSimpleDriver() {
    // The order matters: the data event is replaced by 0 in the driver before its descriptor can
    // close, and the handle closes last because the requests above it still use it.
    events_->requestStop();
    uint8_t registration[kEventRegistrationSize] = {};
    putWord(registration, kEventRegistrationSize);
    request(IOCTL_USBIO_SET_EVENT, registration, sizeof registration, nullptr, 0);
    // Waits for the thread, unless this is it; the descriptors close with the last of the two.
    events_.reset();
    // events_ is already null here, so the discard inside this call does nothing.
    stopStreamBuffer();
    request(IOCTL_USBIO_RELEASE_STREAM_BLOCK, nullptr, 0, nullptr, 0);
    driverClose(device_);
}

// Not done in the constructor, where a virtual notify() from the thread could not yet reach a
// derived class's override.
void AbstractUSBIOSimpleDriver::startEventThread() {
    if (eventsRegistered_)
        events_->start(this);
}

bool AbstractUSBIOSimpleDriver::request(uint32_t code, const void* input, uint32_t inputLength, void* output,
                                        uint32_t outputLength, uint32_t* returned) {
    return driverIoControl(device_, code, input, inputLength, output, outputLength, returned);
}

bool AbstractUSBIOSimpleDriver::startEventPipe() {
    return request(IOCTL_USBIO_START_EVENT_PIPE, nullptr, 0, nullptr, 0);
}

bool AbstractUSBIOSimpleDriver::stopEventPipe() {
    return request(IOCTL_USBIO_STOP_EVENT_PIPE, nullptr, 0, nullptr, 0);
}

bool AbstractUSBIOSimpleDriver::readTransfer(TransferCodes codes, void* destination, uint32_t length) {
    auto* bytes = static_cast<uint8_t*>(destination);
    if (bytes == nullptr && length != 0)
        return false;
    // A failed direct request is not repeated in pieces.
    if (length > kBufferedTransferMax && directTransfers_)
        return request(codes.direct, nullptr, 0, bytes, length);
    // A length of twice the maximum plus 10 becomes two full pieces and one of 10 bytes; length 0
    // succeeds without a request. After a failure the earlier pieces are already in the buffer,
    // and the caller is not told how many.
    for (uint32_t done = 0; done < length;) {
        const uint32_t piece = std::min(length - done, kBufferedTransferMax);
        if (!request(codes.buffered, nullptr, 0, bytes + done, piece))
            return false;
        done += piece;
    }
    return true;
}

bool AbstractUSBIOSimpleDriver::writeTransfer(TransferCodes codes, const void* source, uint32_t length) {
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (bytes == nullptr && length != 0)
        return false;
    if (length > kBufferedTransferMax && directTransfers_)
        return request(codes.direct, bytes, length, nullptr, 0);
    // Split as in readTransfer(); when a later piece fails, the earlier ones have already been
    // sent.
    for (uint32_t done = 0; done < length;) {
        const uint32_t piece = std::min(length - done, kBufferedTransferMax);
        if (!request(codes.buffered, bytes + done, piece, nullptr, 0))
            return false;
        done += piece;
    }
    return true;
}

bool AbstractUSBIOSimpleDriver::bulkRead(void* destination, uint32_t length) {
    return readTransfer({IOCTL_USBIO_BULK_READ, IOCTL_USBIO_BULK_READ_DIRECT}, destination, length);
}

bool AbstractUSBIOSimpleDriver::bulkWrite(const void* source, uint32_t length) {
    return writeTransfer({IOCTL_USBIO_BULK_WRITE, IOCTL_USBIO_BULK_WRITE_DIRECT}, source, length);
}

uint32_t AbstractUSBIOSimpleDriver::driverInfoValue() const {
    return longAt(driverInfoTail_.data());
}

bool AbstractUSBIOSimpleDriver::startStreamBuffer(uint32_t blockSize, uint16_t blockCount, uint16_t packetSize) {
    // Checked before the discard, which would otherwise drop the events of the stream that is
    // running. The check is repeated under the lock because another thread may have started one
    // meanwhile.
    if (isStreaming())
        return false;
    // What an earlier stream still reports, queued in the driver or on its way to the listeners, is
    // not this one's.
    discardStreamEvents();
    {
        std::lock_guard lock(streamMutex_);
        if (isStreaming())
            return false;
        uint8_t setup[kStreamBufferSetupSize];
        putWord(setup, kStreamBufferSetupSize);
        putWord(setup + 2, blockCount);
        putLong(setup + 4, blockSize);
        putWord(setup + 8, packetSize);
        if (!request(IOCTL_USBIO_START_STREAM_BUFFER, setup, sizeof setup, nullptr, 0))
            return false;
        // Multiplied in 64 bits: 4096 blocks of 0x100000 bytes make 2^32, which would be 0 in 32
        // bits.
        streamRingSize_.store(uint64_t{blockSize} * blockCount, std::memory_order_release);
        storeStreaming(true);
    }
    announceStreamState();
    return true;
}

bool AbstractUSBIOSimpleDriver::stopStreamBuffer() {
    {
        std::lock_guard lock(streamMutex_);
        // Of two concurrent stops only one gets past this test, so the change is announced once.
        // If the driver refuses, the stream still counts as running.
        if (!isStreaming() || !request(IOCTL_USBIO_STOP_STREAM_BUFFER, nullptr, 0, nullptr, 0))
            return false;
        storeStreaming(false);
    }
    // Once the stop has returned, no data ready of the stream can mark a record ready any more.
    // Outside the lock: a listener still handling one of them may stop the stream itself.
    discardStreamEvents();
    announceStreamState();
    return true;
}

void AbstractUSBIOSimpleDriver::discardStreamEvents() {
    // The destructor stops the stream after events_ is gone, hence the null test.
    if (events_ && eventsRegistered_)
        events_->discardEvents(UsbEventThread::Discarded::Stream);
}

void AbstractUSBIOSimpleDriver::discardMeasurementEvents() {
    if (events_ && eventsRegistered_)
        events_->discardEvents(UsbEventThread::Discarded::Measurement);
}

// Each output may be null; on a failed or short reply none of them is written.
bool AbstractUSBIOSimpleDriver::readDriverState(uint32_t* a, uint32_t* b, uint16_t* c) {
    uint8_t state[kDriverStateSize] = {};
    uint32_t returned = 0;
    if (!request(IOCTL_USBIO_READ_DRIVER_STATE, nullptr, 0, state, sizeof state, &returned) ||
        returned < kDriverStateSize)
        return false;
    if (a != nullptr)
        *a = longAt(state + 8);
    if (b != nullptr)
        *b = longAt(state + 4);
    if (c != nullptr)
        *c = word16At(state + 2);
    return true;
}

bool AbstractUSBIOSimpleDriver::lockStreamBlock(uint8_t** address, uint32_t* size) {
    if (address == nullptr)
        return false;
    uint8_t reply[kStreamBlockReplySize] = {};
    uint32_t returned = 0;
    if (!request(IOCTL_USBIO_LOCK_STREAM_BLOCK, nullptr, 0, reply, sizeof reply, &returned) ||
        returned < kStreamBlockReplySize)
        return false;
    // The reply carries an offset into the ring; the ring's base comes from the port.
    uint8_t* base = driverStreamRingBase(device_);
    if (base == nullptr)
        return false;
    const uint32_t offset = longAt(reply + 2);
    // The sum is taken in 64 bits so that a large offset cannot wrap past the check. With a ring
    // of 0x40000, offset 0x30000 and length 0x10000 just fit; one byte more is refused.
    const uint32_t length = longAt(reply + 6);
    // A block outside the ring the stream was started with is no block of it: given back, not read.
    if (uint64_t{offset} + length > streamRingSize_.load(std::memory_order_acquire)) {
        releaseStreamBlock();
        return false;
    }
    *address = base + offset;
    if (size != nullptr)
        *size = length;
    return true;
}

bool AbstractUSBIOSimpleDriver::releaseStreamBlock() {
    return request(IOCTL_USBIO_RELEASE_STREAM_BLOCK, nullptr, 0, nullptr, 0);
}

bool AbstractUSBIOSimpleDriver::controlTransfer(uint8_t direction, uint8_t type, uint8_t recipient, uint8_t request,
                                                uint16_t value, uint16_t index, void* data, uint32_t length) {
    // A missing buffer is refused rather than read or written.
    if (direction > 1 || (data == nullptr && length != 0))
        return false;
    // The header is followed by the data only for OUT. A value of 0x1234 is stored as the bytes 34
    // 12.
    std::vector<uint8_t> input(kControlTransferHeaderSize);
    input[0] = direction;
    input[1] = type;
    input[2] = recipient;
    input[3] = request;
    putWord(&input[4], value);
    putWord(&input[6], index);
    putLong(&input[8], length);
    // For IN the data buffer is the output of the request. The parameter named request hides the
    // member function, hence this->.
    if (direction == 1)
        return this->request(IOCTL_USBIO_CONTROL_TRANSFER, input.data(), kControlTransferHeaderSize, data, length);
    const auto* bytes = static_cast<const uint8_t*>(data);
    // With length 0 and a null pointer this appends nothing, and the header goes out alone.
    input.insert(input.end(), bytes, bytes + length);
    return this->request(IOCTL_USBIO_CONTROL_TRANSFER, input.data(), static_cast<uint32_t>(input.size()), nullptr, 0);
}

}  // namespace Marlix
