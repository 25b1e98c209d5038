#pragma once
// Combination lines on the pins of one device on the instrument's I2C bus: a direction register,
// a level register and a register that reads the pins' states. The model classes give the layout
// and set the registers up. The chain scan and a combined instrument reach one instrument's lines
// from different threads: each operation keeps the cached registers to itself.
#include <cstdint>
#include <mutex>

#include "base/objectref.h"
#include "hardware/combidetect.h"
#include "usb/abstractfx.h"
#include "usbhardware/cachedregister16.h"

namespace Marlix {

// Where a board wires the lines.
struct CombiPinLayout {
    std::uint16_t device;
    std::uint8_t directionRegister;
    std::uint8_t levelRegister;
    std::uint8_t pinRegister;
    bool inputBitSet;  // a set direction bit makes the pin an input
    std::uint16_t lineBits[2];
    std::uint16_t chainEndBits;
    bool chainEndLevel;   // the level of the chain-end bits that marks an end of the chain
    bool senseSetsLevel;  // sensing sets the line's level bit too
};

class PinCombiDetect : public AbstractCombiDetect {
  public:
    bool senseLine(std::uint32_t line) final;
    void setChainEnd(bool chainEnd) final;
    void driveLine(std::uint32_t line, bool level) final;

  protected:
    PinCombiDetect(const ObjectRef<AbstractFX>& controller, const CombiPinLayout& layout);

    AbstractFX& controller() { return *controller_; }
    // For the constructors, before the lines are shared.
    CachedRegister16& directionRegister() { return direction_; }
    CachedRegister16& levelRegister() { return levels_; }
    void setLevelBits(std::uint16_t bits, bool set);

  private:
    const ObjectRef<AbstractFX> controller_;
    const CombiPinLayout layout_;
    std::mutex mutex_;
    CachedRegister16 direction_;
    CachedRegister16 levels_;
};

}  // namespace Marlix
