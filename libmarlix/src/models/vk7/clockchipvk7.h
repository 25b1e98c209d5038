#pragma once
// The VK7's sample clock comes from the clock chip at 0x70, which the generator's DAC clock
// shares; the oscilloscope programs it for a clock mode and switches its clock output.
#include <cstdint>
#include <span>

#include "usb/abstractfx.h"

namespace Marlix {

// A register above 255 lies on page 1. Mask 0xFF writes the value, 0 writes nothing, any other
// mask keeps the register's other bits.
struct ClockRegisterVK7 {
    std::uint16_t reg;
    std::uint8_t value;
    std::uint8_t mask;
};

class ClockChipVK7 {
  public:
    explicit ClockChipVK7(AbstractFX& controller) : controller_(controller) {}

    // True when the I2C status was 0.
    bool writeRegister(std::uint8_t reg, std::uint8_t value, std::uint8_t mask);
    // Stops at the first failed write.
    bool writeRegisterList(std::span<const ClockRegisterVK7> entries);
    // Clock source 0 is the external input at frequency index externalIndex, any other the
    // internal one. Clock modes 0, 1 and 3 have a list of their own; modes above 4 leave the chip's
    // mode as it was. Throws std::runtime_error for modes 2 and 4, when the input clock is missing
    // or when the chip does not lock; its outputs then stay disabled.
    void program(std::uint32_t clockMode, std::uint32_t clockSource, std::uint32_t externalIndex,
                 std::uint32_t outputIndex);
    bool setClockOutput(bool enabled);

  private:
    // Up to 1000 reads of the status register until one satisfies the test.
    template <typename Test>
    bool pollStatus(Test test);

    AbstractFX& controller_;
};

}  // namespace Marlix
