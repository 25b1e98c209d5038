#pragma once
// The emulated VK8's clock chip: the registers its SPI packets set, and the converter clock that
// the type and reference it was programmed for give.
#include <cstdint>
#include <map>
#include <optional>

namespace Marlix::Emulator {

class Vk8ClockChip {
  public:
    void write(uint16_t reg, uint8_t value) { registers_[reg] = value; }
    // 0 for a register never written.
    uint8_t registerAt(uint16_t reg) const;

    // The type the divider register stands for: 0 to 3, nothing for another value.
    std::optional<uint32_t> type() const;
    // Whether the reference select asks for the external input: anything but the internal
    // reference's 0x01.
    bool usesExternalReference() const { return registerAt(29) != 0x01; }
    // Whether its clock output runs: register 52 at 0xA9.
    bool clockOutputOn() const { return registerAt(52) == 0xA9; }
    // The converter's clock in Hz: 1 GHz, 500 MHz, 200 MHz, 200 MHz for types 0 to 3; nothing while
    // the chip has no type, or takes an external reference that nobody gives.
    std::optional<double> converterClock(bool externalReferencePresent) const;

  private:
    std::map<uint16_t, uint8_t> registers_;
};

}  // namespace Marlix::Emulator
