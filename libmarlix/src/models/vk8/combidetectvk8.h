#pragma once
// The combination lines of a VK8: pins of the board's main BusyBee on the instrument's I2C bus.
#include "usbhardware/pincombidetect.h"

namespace Marlix {

class CombiDetectVK8 : public PinCombiDetect {
  public:
    // A BusyBee that does not answer leaves the registers to be written from 0.
    explicit CombiDetectVK8(const ObjectRef<AbstractFX>& controller);

    void setMasterLine(bool master);
};

}  // namespace Marlix
