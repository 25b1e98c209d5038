#pragma once
// A 16-bit register of a device on an instrument's I2C bus, with the value last read from it or
// written to it. Writes go out only on a change; the cache takes a value only when its write
// succeeded, so a failed write goes out again on the next call.
#include <cstdint>

#include "usb/abstractfx.h"

namespace Marlix {

class CachedRegister16 {
  public:
    CachedRegister16(AbstractFX& controller, std::uint16_t device, std::uint8_t reg)
        : controller_(controller), device_(device), reg_(reg) {}

    std::uint16_t value() const { return value_; }
    // The I2C status; a failed read leaves the cache as it was.
    int load();
    // The I2C status; I2C_OK without a transfer when the value is already cached.
    int store(std::uint16_t value);
    int setBits(std::uint16_t bits, bool set) {
        return store(static_cast<std::uint16_t>(set ? value_ | bits : value_ & ~bits));
    }

  private:
    AbstractFX& controller_;
    const std::uint16_t device_;
    const std::uint8_t reg_;
    std::uint16_t value_ = 0;
};

}  // namespace Marlix
