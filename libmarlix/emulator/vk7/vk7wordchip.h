#pragma once
// The VK7 oscilloscope's small chips on the I2C bus, each a set of registers of one width: the
// front ends at 0x21 and 0x22 (byte register 2: bits 2..6 the range code, bit 7 DC, bits 0..1 the
// resistance source), the offset converters at 0x09 and 0x0A (one big-endian word, no register),
// the resistance-source converter at 0x0F (big-endian words 0x31 and 0x38, channels 0 and 1) and
// the combination port expander at 39 (little-endian words 0 input, 2 output, 4 polarity,
// 6 configuration: a set bit is an input). A write is the register, when the chip has them, and
// one value; a register alone sets the pointer for a read of one value. Anything else is not
// acknowledged.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emulator/i2cbus.h"

namespace Marlix::Emulator {

inline constexpr uint16_t kVk7FrontEndAddresses[2] = {0x21, 0x22};
inline constexpr uint16_t kVk7OffsetConverterAddresses[2] = {0x09, 0x0A};
inline constexpr uint16_t kVk7OhmSourceAddress = 0x0F;
inline constexpr uint8_t kVk7OhmSourceRegisters[2] = {0x31, 0x38};
inline constexpr uint16_t kVk7CombiExpanderAddress = 39;

struct Vk7WordChipLogEntry {
    std::chrono::steady_clock::time_point at;
    uint8_t reg = 0;
    uint16_t value = 0;
    bool acknowledged = true;
};

class EmulatedVk7WordChip : public I2cDevice {
  public:
    struct Layout {
        bool hasRegisters = true;
        int width = 1;  // bytes per value
        bool bigEndian = false;
    };

    EmulatedVk7WordChip(Layout layout, std::map<uint8_t, uint16_t> powerOn = {});

    uint8_t write(std::span<const uint8_t> data) override;
    uint8_t read(std::span<uint8_t> data) override;

    // Without registers the chip's one value is register 0.
    uint16_t value(uint8_t reg = 0) const;
    // Knobs: the chip answers no transfer at all; the next n writes are not acknowledged and
    // change nothing.
    void setAnswers(bool answers);
    void failWrites(uint32_t count);
    // Every write the chip saw, refused ones included.
    std::vector<Vk7WordChipLogEntry> log() const;

  protected:
    // With the chip's lock held: the value a read of the register gives.
    virtual uint16_t readValueLocked(uint8_t reg) const;
    uint16_t storedLocked(uint8_t reg) const;

  private:
    const Layout layout_;
    mutable std::mutex mutex_;
    std::map<uint8_t, uint16_t> values_;
    uint8_t pointer_ = 0;
    bool answers_ = true;
    uint32_t failingWrites_ = 0;
    std::vector<Vk7WordChipLogEntry> log_;
};

// The port expander: the input port reads the pins, inputs from outside and outputs as driven,
// through the polarity register.
class EmulatedVk7CombiExpander : public EmulatedVk7WordChip {
  public:
    EmulatedVk7CombiExpander();
    // The levels that the cabling puts on the pins; none: 0.
    void setOutsideLevels(uint16_t levels);

  protected:
    uint16_t readValueLocked(uint8_t reg) const override;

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
