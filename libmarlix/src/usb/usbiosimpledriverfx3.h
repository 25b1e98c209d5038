#pragma once
// The transport of FX3 instruments: it runs the driver's event pipe from construction to destruction.
#include "base/objectref.h"
#include "usb/usbiofx3.h"
#include "usb/usbiosimpledriver.h"

namespace Marlix {

class USBIOSimpleDriverFX3 : public AbstractUSBIOSimpleDriver, public AbstractUSBIOFX3 {
  public:
    // Owns the handle once constructed; the constructor's exceptions are those of the base.
    explicit USBIOSimpleDriverFX3(DriverHandle device);

    // The controller runs its firmware when the descriptor's bcdDevice is 0.
    bool hasFirmware() const override;

  protected:
    ~USBIOSimpleDriverFX3() override;
};

// As createUSBIOSimpleDriverFX2, for an FX3 product.
ObjectRef<AbstractUSBIO> createUSBIOSimpleDriverFX3(DriverHandle device);

}  // namespace Marlix
