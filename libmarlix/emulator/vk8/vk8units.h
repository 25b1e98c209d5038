#pragma once
// The VK8 board's small devices on the I2C bus, each a register chip (registerchip.h) with its knobs:
//   channel units 0x30 + c  16 version (4 bytes), 22 front end (5 bytes: control word in 24 bits,
//                           then the offset), 27 resistance offset, 30 power, 32 safe-ground
//                           threshold (words); 29 safe ground, 31 connection-test drive (bytes)
//   main unit 0x34          16 version; 22, 24 the levels and directions of its pins (a set
//                           direction bit is an output), 26 the temperature sensor, 28 analogue
//                           power, 30 (words); 29 clock control, 31 (bytes)
//   safe-ground monitor 0x11  3: bit c while channel c has a safe-ground error
// Words little-endian. A unit answers only its registers.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "emulator/combinationpins.h"
#include "emulator/registerchip.h"

namespace Marlix::Emulator {

inline constexpr uint16_t kVk8ChannelUnitAddress = 0x30;  // + channel
inline constexpr uint16_t kVk8MainUnitAddress = 0x34;
inline constexpr uint16_t kVk8MonitorAddress = 0x11;
inline constexpr uint8_t kVk8SafeGroundRegister = 29;
inline constexpr uint8_t kVk8OhmOffsetRegister = 27;
inline constexpr uint8_t kVk8DriveRegister = 31;

// Bytes 0 to 3 of register 16.
using Vk8UnitVersion = std::array<uint8_t, 4>;
inline constexpr Vk8UnitVersion kVk8ChannelUnitVersion{0, 2, 0, 2};
inline constexpr Vk8UnitVersion kVk8MainUnitVersion{0, 2, 0, 1};

// A unit's register chip: its version in register 16, set by the firmware it runs.
class Vk8BoardUnit : public RegisterChip {
  public:
    using RegisterChip::RegisterChip;

    void setVersion(const Vk8UnitVersion& version);
    // Knob: reads of the version are not acknowledged (the unit runs no valid firmware).
    void failVersionRead(bool fail);
    Vk8UnitVersion version() const;

  protected:
    bool answersReadLocked(uint8_t reg) const override;

  private:
    std::atomic<bool> versionFails_{false};
};

struct Vk8FrontEnd {
    uint32_t controlWord = 0;
    uint16_t offset = 0;
};

class Vk8ChannelUnit : public Vk8BoardUnit {
  public:
    // safeGroundChanged runs after each acknowledged write of the safe-ground switch (29) or
    // threshold (32) with the register, and with no lock of the unit held.
    explicit Vk8ChannelUnit(std::function<void(uint8_t reg)> safeGroundChanged);

    Vk8FrontEnd frontEnd() const;
    // The 12-bit code of the resistance network's offset source.
    uint16_t ohmOffsetCode() const;
    // A write of the connection-test drive arms it for the next measurement: its value once after
    // each write, nothing while none is armed.
    std::optional<uint8_t> takeDrive();
    bool safeGroundOn() const;
    uint16_t thresholdCode() const;
    bool poweredOn() const;

  protected:
    void written(uint8_t reg) override;

  private:
    const std::function<void(uint8_t)> safeGroundChanged_;
    std::atomic<bool> driveArmed_{false};
};

// Pins 0x0020 and 0x0010 of the main unit are the combination lines 0 and 1. Register 22 reads the
// pins: an input line what the cable brings in, every other pin its written level.
class Vk8MainUnit : public Vk8BoardUnit, public CombinationPins {
  public:
    explicit Vk8MainUnit(double celsius);

    uint16_t drivenHigh() const override;
    void setOutsideLevels(uint16_t levels) override;

    // The board's temperature, which the sensor in register 26 reads.
    void setTemperature(double celsius);
    uint8_t clockControl() const;

  protected:
    uint64_t readValueLocked(uint8_t reg) const override;
    void written(uint8_t reg) override;

  private:
    std::atomic<double> celsius_;
    std::atomic<uint16_t> outside_{0};  // in the line bits of combinationpins.h
};

class Vk8SafeGroundMonitor : public RegisterChip {
  public:
    // errors gives the error bits now; it is called with the monitor's lock held.
    explicit Vk8SafeGroundMonitor(std::function<uint8_t()> errors);

  protected:
    uint64_t readValueLocked(uint8_t reg) const override;

  private:
    const std::function<uint8_t()> errors_;
};

// The sensor's 12-bit code for a temperature: 10 mV per degree above 0.5 V at 0 °C, on a 2.4 V
// reference.
uint16_t vk8TemperatureCode(double celsius);
// The common-mode volts above which a channel unit's threshold code trips its monitor: the code is
// the comparator's 12-bit reference of 2.4 V, which sees the input divided by 3.333.
double vk8ThresholdVolts(uint16_t code);

}  // namespace Marlix::Emulator
