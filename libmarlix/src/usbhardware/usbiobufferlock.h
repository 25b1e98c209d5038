#pragma once
// One filled stream block taken from the transport for the life of this object and given back to
// the driver when it ends, on every path.
#include "base/objectref.h"
#include "usb/usbio.h"

#include <cstdint>
#include <utility>

namespace Marlix {

class USBIOBufferLock {
  public:
    explicit USBIOBufferLock(ObjectRef<AbstractUSBIO> io) : io_(std::move(io)) {
        locked_ = io_->lockStreamBlock(&data_, &size_);
    }
    ~USBIOBufferLock() {
        if (locked_)
            io_->releaseStreamBlock();
    }
    USBIOBufferLock(const USBIOBufferLock&) = delete;
    USBIOBufferLock& operator=(const USBIOBufferLock&) = delete;

    bool isValid() const { return locked_ && data_ != nullptr && size_ != 0; }
    const std::uint8_t* data() const { return data_; }
    std::uint32_t size() const { return size_; }

  private:
    const ObjectRef<AbstractUSBIO> io_;
    bool locked_ = false;
    std::uint8_t* data_ = nullptr;
    std::uint32_t size_ = 0;
};

}  // namespace Marlix
