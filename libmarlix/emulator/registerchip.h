#pragma once
// A small chip on an emulated instrument's I2C bus: a set of registers of one width (or one value
// without registers). A write is the register, when the chip has them, and one value; a register
// alone sets the pointer for a read of one value. Anything else is not acknowledged. Its knobs let
// a test make it answer nothing or refuse the next writes, and it logs every write it saw.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "emulator/i2cbus.h"

namespace Marlix::Emulator {

struct RegisterChipWrite {
    std::chrono::steady_clock::time_point at;
    uint8_t reg = 0;
    uint16_t value = 0;
    bool acknowledged = true;
};

class RegisterChip : public I2cDevice {
  public:
    struct Layout {
        bool hasRegisters = true;
        int width = 1;  // bytes per value
        bool bigEndian = false;
    };

    explicit RegisterChip(Layout layout, std::map<uint8_t, uint16_t> powerOn = {});

    uint8_t write(std::span<const uint8_t> data) override;
    uint8_t read(std::span<uint8_t> data) override;

    // Without registers the chip's one value is register 0.
    uint16_t value(uint8_t reg = 0) const;
    // Knobs: the chip answers no transfer at all; the next n writes are not acknowledged and
    // change nothing.
    void setAnswers(bool answers);
    void failWrites(uint32_t count);
    // Every write the chip saw, refused ones included.
    std::vector<RegisterChipWrite> log() const;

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
    std::vector<RegisterChipWrite> log_;
};

}  // namespace Marlix::Emulator
