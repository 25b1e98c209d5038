#pragma once
// A small chip on an emulated instrument's I2C bus: a set of registers of one width (or one value
// without registers), or registers of widths of their own. A write is the register, when the chip
// has them, and one value; a register alone sets the pointer for a read of one value. Anything else
// is not acknowledged, and so is a register that a chip of listed widths does not list. Its knobs
// let a test make it answer nothing or refuse the next writes, and it logs every write it saw.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <vector>

#include "emulator/i2cbus.h"
#include "emulator/recentlog.h"

namespace Marlix::Emulator {

struct RegisterChipWrite {
    std::chrono::steady_clock::time_point at;
    uint8_t reg = 0;
    uint64_t value = 0;
    bool acknowledged = true;
};

class RegisterChip : public I2cDevice {
  public:
    struct Layout {
        bool hasRegisters = true;
        int width = 1;  // bytes per value
        bool bigEndian = false;
    };

    // widths, when given, lists every register with its own width in bytes (1 to 8); the
    // layout's width is then unused.
    explicit RegisterChip(Layout layout, std::map<uint8_t, uint64_t> powerOn = {},
                          std::map<uint8_t, int> widths = {});

    uint8_t write(std::span<const uint8_t> data) override;
    uint8_t read(std::span<uint8_t> data) override;

    // Without registers the chip's one value is register 0.
    uint64_t value(uint8_t reg = 0) const;
    // A value the chip holds of its own (a version, a setting made at its factory); not logged.
    void preset(uint8_t reg, uint64_t value);
    // Knobs: the chip answers no transfer at all; the next n writes are not acknowledged and
    // change nothing.
    void setAnswers(bool answers);
    void failWrites(uint32_t count);
    // The latest writes the chip saw, refused ones included (recentlog.h).
    std::vector<RegisterChipWrite> log() const;

  protected:
    // With the chip's lock held: the value a read of the register gives.
    virtual uint64_t readValueLocked(uint8_t reg) const;
    // With the chip's lock held: whether a read of the register is acknowledged.
    virtual bool answersReadLocked(uint8_t) const { return true; }
    uint64_t storedLocked(uint8_t reg) const;
    // After an acknowledged write, with the chip's lock released.
    virtual void written(uint8_t) {}

  private:
    // Bytes per value of the register; 0 for one the chip does not have.
    std::size_t widthOf(uint8_t reg) const;

    const Layout layout_;
    const std::map<uint8_t, int> widths_;
    mutable std::mutex mutex_;
    std::map<uint8_t, uint64_t> values_;
    uint8_t pointer_ = 0;
    bool answers_ = true;
    uint32_t failingWrites_ = 0;
    RecentLog<RegisterChipWrite> log_;
};

}  // namespace Marlix::Emulator
