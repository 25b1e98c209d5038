#pragma once
// The combination lines of a VK7: pins of the port expander on the instrument's I2C bus.
#include <memory>

#include "usbhardware/pincombidetect.h"

namespace Marlix {

class CombiDetectVK7 : public PinCombiDetect {
  public:
    // Throws std::runtime_error "I2C failed!" when the expander does not answer.
    explicit CombiDetectVK7(const ObjectRef<AbstractFX>& controller);
    // Null when the expander does not answer: the instrument then never joins a chain.
    static std::unique_ptr<CombiDetectVK7> tryCreate(const ObjectRef<AbstractFX>& controller);

    void setMasterLine(bool master);
    void setClockLine(bool clock);
};

}  // namespace Marlix
