#pragma once
// The VK7's clock chip at I2C address 0x70: two pages of byte registers behind page register 255.
//
// The sample clock: locking (register 246 := 2, page 0) takes the input list (registers 28..30,
// 48..50, 97..106) and the clock-mode list (register 51 bit 4, registers 53..62) written before it;
// when both are known lists and the input clock is there, the chip locks in that mode, whose base
// clock reaches the converter while the outputs are enabled (register 230 bit 4 clear). Status
// register 218 shows 0x0C while the input clock is missing and 0x10 while the chip is not locked.
// Registers 235..237 hold the chip's own calibration, which the driver copies into 45..47. The
// clock output driver is on when register 34's low two bits are 0.
//
// The generator's DAC clock comes from the multisynth block written from register 0x98 (its 7-byte
// value v at 0x9F, most significant byte first) and is taken over by the writes 0x10, 0x00, 0x60 of
// register 0x3F: x = 2.4e8 - v × 2.4e8 / 3221225469. Locking anew stops that clock until the block
// and the three writes come again.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/i2cbus.h"
#include "emulator/recentlog.h"

namespace Marlix::Emulator {

inline constexpr uint16_t kVk7ClockChipAddress = 0x70;

struct Vk7ClockLock {
    int mode = 0;  // the clock mode 0, 1 or 3
    bool external = false;
    double baseClock = 0.0;  // hertz
};

struct Vk7ClockChipLogEntry {
    enum class Kind { Write, Read, Note };
    Kind kind = Kind::Write;
    std::chrono::steady_clock::time_point at;
    int page = 0;
    uint8_t reg = 0;
    uint8_t value = 0;
    std::string note;  // what locking found
};

class EmulatedVk7ClockChip : public I2cDevice {
  public:
    // Told, outside the chip's lock, the generator clock in hertz or nothing when it stopped.
    using GeneratorClockListener = std::function<void(std::optional<double> hertz)>;

    EmulatedVk7ClockChip();

    uint8_t write(std::span<const uint8_t> data) override;
    uint8_t read(std::span<uint8_t> data) override;

    void setGeneratorClockListener(GeneratorClockListener listener);
    // Told, outside the chip's lock, the clock output's hertz after each change; nothing: off.
    void setClockOutputListener(GeneratorClockListener listener);
    std::optional<double> clockOutput() const;
    std::optional<double> generatorClock() const;
    // Page 0 or 1, as stored.
    uint8_t registerAt(int page, uint8_t reg) const;

    // The reference at the external input; nothing: none is connected.
    void setExternalReference(std::optional<double> hertz);
    // Knobs: the status register shows the fault on its next `reads` reads, or, without a count,
    // for good (the input clock is then missing, or the chip cannot lock); 0 reads clears it.
    void setLossOfSignal(std::optional<uint32_t> reads);
    void setNoLock(std::optional<uint32_t> reads);
    // Knob: the next `count` writes to page-0 register `reg` are not acknowledged and change nothing.
    void refuseWrites(uint8_t reg, uint32_t count);

    std::optional<Vk7ClockLock> lock() const;
    bool outputsEnabled() const;
    bool clockOutputDriverOn() const;
    // The base clock the converter gets: locked with the outputs enabled.
    std::optional<double> sampleClock() const;
    // The latest register writes and reads in order, with what each locking found (recentlog.h).
    std::vector<Vk7ClockChipLogEntry> log() const;

  private:
    struct Fault {
        bool always = false;
        uint32_t reads = 0;
    };

    uint8_t& at(std::size_t reg);
    int page() const;
    // With the lock held.
    bool inputPresent() const;
    std::optional<Vk7ClockLock> lockLocked() const;
    uint8_t statusLocked();
    std::optional<double> clockOutputLocked() const;
    void startLocking();
    // True when the generator clock changed.
    bool written(std::size_t first, std::size_t count);
    void logLocked(Vk7ClockChipLogEntry::Kind kind, uint8_t reg, uint8_t value, std::string note = {});

    mutable std::mutex mutex_;
    std::array<std::array<uint8_t, 256>, 2> pages_{};
    std::size_t pointer_ = 0;
    std::optional<double> externalReference_;
    Fault lossOfSignal_;
    Fault noLock_;
    std::optional<uint8_t> refusedRegister_;
    uint32_t refusedWrites_ = 0;
    std::optional<Vk7ClockLock> lock_;
    bool blockWritten_ = false;
    std::size_t takeOverStep_ = 0;
    std::optional<double> clock_;
    GeneratorClockListener listener_;
    GeneratorClockListener outputListener_;
    std::optional<double> output_;  // as last told
    RecentLog<Vk7ClockChipLogEntry> log_;
};

}  // namespace Marlix::Emulator
