#pragma once
// A transport of an FX2 instrument: the controller's command pipe and data pipe besides the rest.
#include "usb/usbio.h"

namespace Marlix {

class AbstractUSBIOFX2 : public virtual AbstractUSBIO {
  public:
    virtual bool readReply(void* destination, uint32_t length) = 0;
    virtual bool writeCommand(const void* source, uint32_t length) = 0;
    // The command (when there is one), then the reply (when one is wanted, also after a failed
    // command); true when every step made succeeded.
    virtual bool writeRead(const void* source, uint32_t sourceLength, void* destination, uint32_t destinationLength);
    virtual bool readDataPipe(void* destination, uint32_t length) = 0;
    virtual bool writeDataPipe(const void* source, uint32_t length) = 0;

  protected:
    ~AbstractUSBIOFX2() override = default;
};

}  // namespace Marlix
