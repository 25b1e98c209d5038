#pragma once
// The VK7 oscilloscope's small chips on the I2C bus, each a register chip (registerchip.h): the
// front ends at 0x21 and 0x22 (byte register 2: bits 2..6 the range code, bit 7 DC, bits 0..1 the
// resistance source), the offset converters at 0x09 and 0x0A (one big-endian word, no register),
// the resistance-source converter at 0x0F (big-endian words 0x31 and 0x38, channels 0 and 1) and
// the combination port expander at 39 (little-endian words 0 input, 2 output, 4 polarity,
// 6 configuration: a set bit is an input).
#include <atomic>
#include <cstdint>
#include <optional>

#include "emulator/combinationpins.h"
#include "emulator/registerchip.h"

namespace Marlix::Emulator {

inline constexpr uint16_t kVk7FrontEndAddresses[2] = {0x21, 0x22};
inline constexpr uint16_t kVk7OffsetConverterAddresses[2] = {0x09, 0x0A};
inline constexpr uint16_t kVk7OhmSourceAddress = 0x0F;
inline constexpr uint8_t kVk7OhmSourceRegisters[2] = {0x31, 0x38};
inline constexpr uint16_t kVk7CombiExpanderAddress = 39;

// The port expander: the input port reads the pins, inputs from outside and outputs as driven,
// through the polarity register. Pins 0x0100 and 0x0200 are the combination lines.
class EmulatedVk7CombiExpander : public RegisterChip, public CombinationPins {
  public:
    EmulatedVk7CombiExpander();
    uint16_t drivenHigh() const override;
    void setOutsideLevels(uint16_t levels) override;

  protected:
    uint64_t readValueLocked(uint8_t reg) const override;
    void written(uint8_t reg) override;

  private:
    std::atomic<uint16_t> outside_{0};
};

// A front-end control byte as the channel takes it.
struct Vk7FrontEndState {
    uint8_t control = 0;
    std::optional<int> voltsRange;  // 0..8; nothing for a code no range has
    bool dc = false;
    int source = 0;  // resistance source 1 or 2; 0 off
};

Vk7FrontEndState decodeVk7FrontEnd(uint8_t control);

}  // namespace Marlix::Emulator
