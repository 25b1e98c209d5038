/*
 * Models the board's small I2C devices as register chips whose written bytes serve the emulator as
 * settings. After a write, the written hooks arm the connection-test drive, call back about the
 * safe ground or announce a change of the driven lines; getters such as frontEnd unpack the stored
 * value when asked. Temperature, combination line inputs and safe-ground errors are not stored in
 * registers but worked out at the moment of the read.
 */
#include "emulator/vk8/vk8units.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kVk8VersionRegister = 16;
constexpr uint8_t kVk8FrontEndRegister = 22;
constexpr uint8_t kPowerRegister = 30;
constexpr uint8_t kThresholdRegister = 32;
constexpr uint8_t kTemperatureRegister = 26;
constexpr uint8_t kClockControlRegister = 29;
constexpr uint8_t kMonitorErrorRegister = 3;
// Register 22 holds the pin levels here but the front end on a channel unit; each chip has its own
// register numbers.
constexpr uint8_t kLevelRegister = 22;
constexpr uint8_t kDirectionRegister = 24;
// The main unit's pins of combination lines 0 and 1.
constexpr uint16_t kLinePins[2] = {0x0020, 0x0010};

constexpr RegisterChip::Layout kLittleEndian{true, 1, false};
constexpr double kReferenceVolts = 2.4;
constexpr double kFullCode = 4095.0;
constexpr double kMonitorDivider = 3.333;

uint64_t versionValue(const Vk8UnitVersion& version) {
    // Byte 0 goes lowest, so version 0, 2, 0, 2 becomes 0x02000200; version() takes the value
    // apart in the same order.
    return static_cast<uint64_t>(version[0]) | static_cast<uint64_t>(version[1]) << 8 |
           static_cast<uint64_t>(version[2]) << 16 | static_cast<uint64_t>(version[3]) << 24;
}

}  // namespace

void Vk8BoardUnit::setVersion(const Vk8UnitVersion& version) {
    preset(kVk8VersionRegister, versionValue(version));
}

void Vk8BoardUnit::failVersionRead(bool fail) {
    versionFails_ = fail;
}

Vk8UnitVersion Vk8BoardUnit::version() const {
    const uint64_t value = this->value(kVk8VersionRegister);
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

bool Vk8BoardUnit::answersReadLocked(uint8_t reg) const {
    // Only the version register can be refused; the unit's other registers are unaffected by the
    // knob.
    return reg != kVk8VersionRegister || !versionFails_;
}

Vk8ChannelUnit::Vk8ChannelUnit(std::function<void(uint8_t)> safeGroundChanged)
    : Vk8BoardUnit(kLittleEndian, {{kVk8VersionRegister, versionValue(kVk8ChannelUnitVersion)}},
                   {{kVk8VersionRegister, 4}, {kVk8FrontEndRegister, 5}, {kVk8OhmOffsetRegister, 2},
                    {kVk8SafeGroundRegister, 1}, {kPowerRegister, 2}, {kVk8DriveRegister, 1}, {kThresholdRegister, 2}}),
      safeGroundChanged_(std::move(safeGroundChanged)) {}

Vk8FrontEnd Vk8ChannelUnit::frontEnd() const {
    // The five bytes come as one 40-bit value: 0x0504030201 gives control word 0x030201 and offset
    // 0x0504.
    const uint64_t value = this->value(kVk8FrontEndRegister);
    return {static_cast<uint32_t>(value & 0xFFFFFF), static_cast<uint16_t>(value >> 24)};
}

uint16_t Vk8ChannelUnit::ohmOffsetCode() const {
    return static_cast<uint16_t>(value(kVk8OhmOffsetRegister) & 0xFFF);
}

std::optional<uint8_t> Vk8ChannelUnit::takeDrive() {
    // Testing and clearing in one atomic step lets only one caller take a write. The flag is
    // cleared before the value is read, so a write landing in between arms again and is not lost.
    // Of several writes before a take, only the last value is seen.
    if (!driveArmed_.exchange(false))
        return std::nullopt;
    return static_cast<uint8_t>(value(kVk8DriveRegister));
}

bool Vk8ChannelUnit::safeGroundOn() const {
    return value(kVk8SafeGroundRegister) != 0;
}

uint16_t Vk8ChannelUnit::thresholdCode() const {
    return static_cast<uint16_t>(value(kThresholdRegister));
}

bool Vk8ChannelUnit::poweredOn() const {
    return value(kPowerRegister) != 0;
}

void Vk8ChannelUnit::written(uint8_t reg) {
    // Any write arms, even one of 0 or of the value already there.
    if (reg == kVk8DriveRegister)
        driveArmed_ = true;
    if ((reg == kVk8SafeGroundRegister || reg == kThresholdRegister) && safeGroundChanged_)
        safeGroundChanged_(reg);
}

Vk8MainUnit::Vk8MainUnit(double celsius)
    : Vk8BoardUnit(kLittleEndian, {{kVk8VersionRegister, versionValue(kVk8MainUnitVersion)}},
                   {{kVk8VersionRegister, 4}, {22, 2}, {24, 2}, {kTemperatureRegister, 2}, {28, 2},
                    {kClockControlRegister, 1}, {30, 2}, {31, 1}}),
      celsius_(celsius) {}

void Vk8MainUnit::setTemperature(double celsius) {
    celsius_ = celsius;
}

uint8_t Vk8MainUnit::clockControl() const {
    return static_cast<uint8_t>(value(kClockControlRegister));
}

uint16_t Vk8MainUnit::drivenHigh() const {
    const auto high = static_cast<uint16_t>(value(kDirectionRegister) & value(kLevelRegister));
    uint16_t lines = 0;
    for (std::size_t line = 0; line < 2; ++line) {
        if ((high & kLinePins[line]) != 0)
            lines |= kCombinationLineBits[line];
    }
    return lines;
}

void Vk8MainUnit::setOutsideLevels(uint16_t levels) {
    outside_ = levels;
}

void Vk8MainUnit::written(uint8_t reg) {
    // Either register can change what drivenHigh returns, so a write of either announces it.
    if (reg == kLevelRegister || reg == kDirectionRegister)
        driveChanged();
}

uint64_t Vk8MainUnit::readValueLocked(uint8_t reg) const {
    if (reg == kTemperatureRegister)
        return vk8TemperatureCode(celsius_.load());
    if (reg != kLevelRegister)
        return storedLocked(reg);
    auto pins = static_cast<uint16_t>(storedLocked(kLevelRegister));
    const auto outputs = static_cast<uint16_t>(storedLocked(kDirectionRegister));
    for (std::size_t line = 0; line < 2; ++line) {
        if ((outputs & kLinePins[line]) != 0)
            continue;
        const bool high = (outside_.load() & kCombinationLineBits[line]) != 0;
        pins = static_cast<uint16_t>(high ? pins | kLinePins[line] : pins & ~kLinePins[line]);
    }
    return pins;
}

Vk8SafeGroundMonitor::Vk8SafeGroundMonitor(std::function<uint8_t()> errors)
    : RegisterChip(kLittleEndian, {}, {{kMonitorErrorRegister, 1}}), errors_(std::move(errors)) {}

uint64_t Vk8SafeGroundMonitor::readValueLocked(uint8_t reg) const {
    // The error bits are asked for at each read, so the register follows the present state without
    // being written.
    return reg == kMonitorErrorRegister ? errors_() : storedLocked(reg);
}

uint16_t vk8TemperatureCode(double celsius) {
    // 25 °C gives 0.75 V, and 0.75 * 4095 / 2.4 = 1279.7 rounds to code 1280.
    const double code = std::nearbyint((celsius * 0.01 + 0.5) * kFullCode / kReferenceVolts);
    // NaN has to be replaced first, as clamp would let it through and its conversion to an integer
    // is undefined. Temperatures below -50 °C end at 0 and those above 190 °C at 4095.
    return static_cast<uint16_t>(std::clamp(std::isnan(code) ? 0.0 : code, 0.0, kFullCode));
}

double vk8ThresholdVolts(uint16_t code) {
    return code * kReferenceVolts / kFullCode / kMonitorDivider;
}

}  // namespace Marlix::Emulator
