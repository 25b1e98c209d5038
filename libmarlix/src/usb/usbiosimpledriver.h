#pragma once
// The transport over the kernel driver: synchronous I/O control requests on an open port handle,
// which the transport owns once it is constructed.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "base/objectref.h"
#include "platform/driverport.h"
#include "usb/usbio.h"

namespace Marlix {

class UsbEventThread;

class AbstractUSBIOSimpleDriver : public virtual AbstractUSBIO {
  public:
    uint64_t driverVersion() const override { return driverVersion_; }
    bool startEventPipe() override;
    bool stopEventPipe() override;
    bool bulkRead(void* destination, uint32_t length) override;
    bool bulkWrite(const void* source, uint32_t length) override;
    uint32_t driverInfoValue() const override;
    bool startStreamBuffer(uint32_t blockSize, uint16_t blockCount, uint16_t packetSize) override;
    bool stopStreamBuffer() override;
    void discardMeasurementEvents() override;
    // The driver's own state words; true when the whole 12-byte reply came back.
    virtual bool readDriverState(uint32_t* a, uint32_t* b, uint16_t* c);
    bool lockStreamBlock(uint8_t** address, uint32_t* size) override;
    bool releaseStreamBlock() override;
    bool controlTransfer(uint8_t direction, uint8_t type, uint8_t recipient, uint8_t request, uint16_t value,
                         uint16_t index, void* data, uint32_t length) override;

    // Whether transfers above one buffer go in one direct request: drivers 8.x with x not 0.
    bool directTransfers() const { return directTransfers_; }

  protected:
    // Reads the driver information. Throws std::runtime_error "Can't read driver information." when
    // fewer than 10 bytes come back, EInvalidDriverVersion (required 0, the words that came back) when
    // fewer than 36; the handle then stays the caller's.
    explicit AbstractUSBIOSimpleDriver(DriverHandle device);
    // Stops the event thread (without waiting when this is that thread), stops the stream, gives back
    // a locked block and closes the handle.
    ~AbstractUSBIOSimpleDriver() override;

    // The factories' common step: the events start once the transport is owned, so the event thread
    // never meets a transport that nobody holds yet.
    template <class Transport>
    static ObjectRef<AbstractUSBIO> createOwned(DriverHandle device) {
        auto* created = new Transport(device);
        ObjectRef<AbstractUSBIO> transport(created);
        static_cast<AbstractUSBIOSimpleDriver*>(created)->startEventThread();
        return transport;
    }

    bool request(uint32_t code, const void* input, uint32_t inputLength, void* output, uint32_t outputLength,
                 uint32_t* returned = nullptr);
    // Bytes 14 to 35 of the driver information; the USB device descriptor starts at index 2.
    const std::array<uint8_t, 22>& driverInfoTail() const { return driverInfoTail_; }

    struct TransferCodes {
        uint32_t buffered;
        uint32_t direct;
    };
    bool readTransfer(TransferCodes codes, void* destination, uint32_t length);
    bool writeTransfer(TransferCodes codes, const void* source, uint32_t length);

  private:
    friend ObjectRef<AbstractUSBIO> createUSBIOSimpleDriverFX2(DriverHandle device);
    friend ObjectRef<AbstractUSBIO> createUSBIOSimpleDriverFX3(DriverHandle device);

    void startEventThread();
    // The data readys and overflows of a stream that has ended go nowhere (see UsbEventThread).
    void discardStreamEvents();

    const DriverHandle device_;
    std::unique_ptr<UsbEventThread> events_;
    bool eventsRegistered_ = false;
    uint64_t driverVersion_ = 0;
    std::array<uint8_t, 22> driverInfoTail_{};
    bool directTransfers_ = false;
    // Bytes of the ring of the last stream started; a locked block must lie within it.
    std::atomic<uint64_t> streamRingSize_{0};
    // Starts and stops of the stream buffer one at a time: the event thread stops it on an overflow
    // while the caller may stop it too, and the caller's stop returns only once the stream has ended.
    std::mutex streamMutex_;
};

}  // namespace Marlix
