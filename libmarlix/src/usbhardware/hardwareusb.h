#pragma once
// Binds a hardware object to the transport of its instrument: the event bytes, the driver version
// and the USB identity.
#include "base/objectref.h"
#include "hardware/hardware.h"
#include "usb/usbio.h"

#include <cstdint>

namespace Marlix {

constexpr std::uint32_t HW_IO_USB_VERSION = 22;
constexpr std::uint32_t HW_IO_DRIVER_INFO_WORD = 23;
constexpr std::uint32_t HW_IO_USB_VENDOR_ID = 0x40001;
constexpr std::uint32_t HW_IO_USB_PRODUCT_ID = 0x40002;

class AbstractHardwareUSB : public virtual AbstractHardware {
  public:
    HardwareIoResult hardwareIo(std::uint32_t id, const void* input, std::uint32_t inputLength, void* output,
                                std::uint32_t* outputLength) override;

  protected:
    explicit AbstractHardwareUSB(ObjectRef<AbstractUSBIO> io);
    ~AbstractHardwareUSB() override;

    // Runs on the transport's event thread, never once this object's last reference is gone.
    virtual void onIoEvent(std::uint8_t event);

    AbstractUSBIO& usbIo() const { return *io_; }

  private:
    static void forwardEvent(void* user, std::uint8_t event);

    // Counted: the layers above may release the controller, and with it the last other holder of
    // the transport, before this part's destructor takes its listener out.
    const ObjectRef<AbstractUSBIO> io_;
};

}  // namespace Marlix
