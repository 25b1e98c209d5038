#pragma once
// The combination lines of a VK8: pins of the board's main BusyBee on the instrument's I2C bus.
#include <cstdint>

#include "core/objectref.h"
#include "hardware/cachedregister16.h"
#include "hardware/combidetect.h"
#include "usb/abstractfx.h"

namespace Marlix {

class CombiDetectVK8 : public AbstractCombiDetect {
  public:
    // A BusyBee that does not answer leaves the registers to be written from 0.
    explicit CombiDetectVK8(const ObjectRef<AbstractFX>& controller);

    bool senseLine(std::uint32_t line) override;
    void setChainEnd(bool chainEnd) override;
    void driveLine(std::uint32_t line, bool level) override;
    void setMasterLine(bool master);

  private:
    const ObjectRef<AbstractFX> controller_;
    CachedRegister16 levelRegister_;
    CachedRegister16 directionRegister_;  // bit set: the pin is an output
};

}  // namespace Marlix
