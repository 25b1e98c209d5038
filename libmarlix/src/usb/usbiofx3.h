#pragma once
// Marks a transport of an FX3 instrument: the FX3 controller and device factories accept only these.
#include "usb/usbio.h"

namespace Marlix {

class AbstractUSBIOFX3 : public virtual AbstractUSBIO {
  protected:
    ~AbstractUSBIOFX3() override = default;
};

}  // namespace Marlix
