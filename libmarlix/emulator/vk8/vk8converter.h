#pragma once
// The emulated VK8's four-channel converter: the registers its SPI packets set, and the mode,
// inputs, trims and power state they stand for.
#include <array>
#include <cstdint>
#include <map>
#include <optional>

namespace Marlix::Emulator {

struct Vk8ConverterMode {
    uint32_t index = 0;       // 0 to 5
    uint32_t resolution = 0;  // bits
    uint32_t channels = 0;    // how many channels its cores serve
    uint8_t dataFormat = 0;   // what the FPGA's register 9 must say for its samples
};

class Vk8Converter {
  public:
    void write(uint8_t reg, uint16_t value) { registers_[reg] = value; }
    // 0 for a register never written.
    uint16_t registerAt(uint8_t reg) const;

    // From registers 0x31, 0x53 and 0x26; nothing for a combination that is no mode.
    std::optional<Vk8ConverterMode> mode() const;
    // Registers 0x3A and 0x3B.
    std::array<uint16_t, 2> inputSelects() const { return {registerAt(0x3A), registerAt(0x3B)}; }
    // Registers 0x34 to 0x37.
    std::array<uint16_t, 4> fineGains() const;
    uint16_t fullScale() const { return registerAt(0x55); }
    bool poweredDown() const { return (registerAt(0x0F) & 0x0200) != 0; }

  private:
    std::map<uint8_t, uint16_t> registers_;
};

}  // namespace Marlix::Emulator
