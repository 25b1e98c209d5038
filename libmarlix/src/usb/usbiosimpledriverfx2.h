#pragma once
// The transport of FX2 instruments.
#include "base/objectref.h"
#include "usb/usbiofx2.h"
#include "usb/usbiosimpledriver.h"

namespace Marlix {

class USBIOSimpleDriverFX2 : public AbstractUSBIOSimpleDriver, public AbstractUSBIOFX2 {
  public:
    // Owns the handle once constructed; the constructor's exceptions are those of the base.
    explicit USBIOSimpleDriverFX2(DriverHandle device) : AbstractUSBIOSimpleDriver(device) {}

    // The controller runs its firmware when the descriptor's device class is 0.
    bool hasFirmware() const override;
    bool readReply(void* destination, uint32_t length) override;
    bool writeCommand(const void* source, uint32_t length) override;
    // One request carrying both the command and the reply buffer.
    bool writeRead(const void* source, uint32_t sourceLength, void* destination, uint32_t destinationLength) override;
    bool readDataPipe(void* destination, uint32_t length) override;
    bool writeDataPipe(const void* source, uint32_t length) override;

  protected:
    ~USBIOSimpleDriverFX2() override = default;
};

// The transport of an FX2 product on an open port handle, owned and with its events running. A
// failing construction leaves the handle to the caller and lets its exception pass.
ObjectRef<AbstractUSBIO> createUSBIOSimpleDriverFX2(DriverHandle device);

}  // namespace Marlix
