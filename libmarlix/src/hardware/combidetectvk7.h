#pragma once
// The combination lines of a VK7: pins of the port expander on the instrument's I2C bus.
#include <cstdint>

#include "core/objectref.h"
#include "hardware/cachedregister16.h"
#include "hardware/combidetect.h"
#include "usb/abstractfx.h"

namespace Marlix {

class CombiDetectVK7 : public AbstractCombiDetect {
  public:
    // Throws std::runtime_error "I2C failed!" when the expander does not answer.
    explicit CombiDetectVK7(const ObjectRef<AbstractFX>& controller);

    bool senseLine(std::uint32_t line) override;
    void setChainEnd(bool chainEnd) override;
    void driveLine(std::uint32_t line, bool level) override;
    void setMasterLine(bool master);
    void setClockLine(bool clock);

  private:
    const ObjectRef<AbstractFX> controller_;
    CachedRegister16 configRegister_;  // bit set: the pin is an input
    CachedRegister16 outputRegister_;
};

}  // namespace Marlix
