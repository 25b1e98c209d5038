#pragma once
// The VK7's clock chip at I2C address 0x70, as far as the generator's clock output goes: two pages
// of byte registers behind page register 255. The generator's DAC clock comes from the multisynth
// block written from register 0x98 (its 7-byte value v at 0x9F, most significant byte first) and is
// taken over by the writes 0x10, 0x00, 0x60 of register 0x3F: x = 2.4e8 - v × 2.4e8 / 3221225469.
// Locking the chip anew (register 246 := 2) stops that clock until the block and the three writes
// come again.
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "emulator/i2cbus.h"

namespace Marlix::Emulator {

inline constexpr uint16_t kVk7ClockChipAddress = 0x70;

class EmulatedVk7ClockChip : public I2cDevice {
  public:
    // Told, outside the chip's lock, the generator clock in hertz or nothing when it stopped.
    using GeneratorClockListener = std::function<void(std::optional<double> hertz)>;

    uint8_t write(std::span<const uint8_t> data) override;
    uint8_t read(std::span<uint8_t> data) override;

    void setGeneratorClockListener(GeneratorClockListener listener);
    std::optional<double> generatorClock() const;
    // Page 0 or 1.
    uint8_t registerAt(int page, uint8_t reg) const;

  private:
    uint8_t& at(std::size_t reg);
    // With the lock held; true when the generator clock changed.
    bool written(std::size_t first, std::size_t count);

    mutable std::mutex mutex_;
    std::array<std::array<uint8_t, 256>, 2> pages_{};
    std::size_t pointer_ = 0;
    bool blockWritten_ = false;
    std::size_t takeOverStep_ = 0;
    std::optional<double> clock_;
    GeneratorClockListener listener_;
};

}  // namespace Marlix::Emulator
