#pragma once
// The transport between the library and one USB instrument: bulk transfers, control requests, the
// driver's stream buffer and the events the instrument reports. The device-list item, the controller
// and the hardware layers hold it; it lives as long as the last of them.
#include <atomic>
#include <cstdint>

#include "base/listenerlist.h"
#include "base/refcountobject.h"
#include "platform/driverioctl.h"

namespace Marlix {

class AbstractUSBIO : public virtual AbstractRefCountObject {
  public:
    // fn(user, event byte): listeners run on the transport's event thread.
    using Listeners = ListenerList<uint8_t>;
    using StreamStateCallback = void (*)(void* user);

    virtual void notify(uint8_t event);
    virtual uint64_t driverVersion() const;
    virtual bool hasFirmware() const = 0;
    virtual bool startEventPipe() = 0;
    virtual bool stopEventPipe() = 0;
    virtual bool bulkRead(void* destination, uint32_t length) = 0;
    virtual bool bulkWrite(const void* source, uint32_t length) = 0;
    virtual uint32_t driverInfoValue() const = 0;
    virtual bool startStreamBuffer(uint32_t blockSize, uint16_t blockCount, uint16_t packetSize) = 0;
    virtual bool stopStreamBuffer() = 0;
    // A block measurement was stopped: its triggers and data readys that the instrument reported
    // until now go nowhere, so that the next measurement does not take them for its own. Returns
    // once none of them can reach a listener any more.
    virtual void discardMeasurementEvents() {}
    // Hands out the oldest filled block of the stream ring; pair every success with a release.
    virtual bool lockStreamBlock(uint8_t** address, uint32_t* size) = 0;
    virtual bool releaseStreamBlock() = 0;
    // direction 1 IN, 0 OUT; type 1 class, 2 vendor; recipient 0 device, 1 interface.
    virtual bool controlTransfer(uint8_t direction, uint8_t type, uint8_t recipient, uint8_t request, uint16_t value,
                                 uint16_t index, void* data, uint32_t length) = 0;
    virtual bool classRequestIn(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length);
    virtual bool classRequestOut(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length);
    virtual bool vendorRequestIn(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length);
    virtual bool vendorRequestOut(uint8_t request, uint16_t value, uint16_t index, void* data, uint32_t length);

    uint16_t usbVersion() const { return usbVersion_; }
    uint16_t driverInfoWord() const { return driverInfoWord_; }
    uint16_t vendorId() const { return vendorId_; }
    uint16_t productId() const { return productId_; }
    uint16_t maxPacketSize() const { return maxPacketSize_; }
    // The library's product id of the product entry the device was opened as; 0 for none. Set before
    // the hardware is built on the transport.
    uint32_t libraryProductId() const { return libraryProductId_; }
    void setLibraryProductId(uint32_t productId) { libraryProductId_ = productId; }
    // Bytes per second the bus allows at this packet size; 0 for a size we do not know.
    double nominalTransferRate() const;

    bool isStreaming() const { return streaming_.load(std::memory_order_acquire); }

    Listeners& listeners() { return listeners_; }

    // One slot with the listener list's rules: clearing waits for a call running on another thread,
    // and a counted owner is held for the duration of the call.
    template <std::derived_from<AbstractRefCountObject> T>
    void setStreamStateCallback(StreamStateCallback callback, T* owner) {
        streamStateSlot_.clear();
        streamStateSlot_.add(callback, owner);
    }
    void setStreamStateCallback(StreamStateCallback callback, void* user);
    void clearStreamStateCallback() { streamStateSlot_.clear(); }

  protected:
    AbstractUSBIO() = default;
    ~AbstractUSBIO() override = default;

    void setDescriptorFields(uint16_t usbVersion, uint16_t driverInfoWord, uint16_t vendorId, uint16_t productId,
                             uint16_t maxPacketSize);
    // True when the flag changed. The transport then calls announceStreamState() outside its own
    // locks: the callback reaches the caller's listeners, which may start or stop the stream.
    bool storeStreaming(bool streaming) {
        return streaming_.exchange(streaming, std::memory_order_acq_rel) != streaming;
    }
    void announceStreamState() { streamStateSlot_.notify(); }

  private:
    std::atomic<bool> streaming_{false};
    ListenerList<> streamStateSlot_;
    uint16_t usbVersion_ = 0;
    uint16_t driverInfoWord_ = 0;
    uint16_t vendorId_ = 0;
    uint16_t productId_ = 0;
    uint16_t maxPacketSize_ = 0;
    uint32_t libraryProductId_ = 0;
    Listeners listeners_;
};

}  // namespace Marlix
