#pragma once
// The resistance network behind a VK8 channel's input. The channel unit's offset source, at the
// code of its register 27, drives the resistor on the input through the network: with safe ground
// on, the source behind D with B across its node and K in series to the input; with it off, the
// paths through C and I join a second source that follows the same code. Seen from the input each
// is a source behind a resistance. The connection-test drive, switched on by register 31, steps the
// input in four phases of the 75 000-sample record through a resistance of its own. The
// calibration's 68-byte record is written from these values.
#include <array>
#include <cstdint>
#include <optional>

namespace Marlix::Emulator {

inline constexpr std::size_t kVk8OhmRecordSize = 68;

struct Vk8OhmNetwork {
    // Ohms. D and I by sub-range (the low resistance ranges, the high ones).
    double b = 1e6;
    std::array<double, 2> d{1e3, 10e3};
    double c = 1e6;
    std::array<double, 2> i{100, 1e3};
    double k = 100;
    // The offset source: the volts at two codes, linear in between; the second source's volts there.
    uint16_t codeLow = 1000;
    uint16_t codeHigh = 3000;
    float voltsLow = 0.0f;
    float voltsHigh = 5.0f;
    float secondLow = 0.0f;
    float secondHigh = 2.5f;
    // The connection-test drive: its resistance, and the steps the open input shows between the
    // first two phases and between the last two.
    double driveOhms = 10e3;
    float openFirst = 0.8f;
    float openSecond = 0.4f;
};

// Volts of the offset source (second: of the second source) at a code, linear beyond the two codes.
double vk8OhmSourceVolts(const Vk8OhmNetwork& network, uint16_t code, bool second = false);

// The volts at the input with the resistor across it (none: open) and the offset source at code.
double vk8OhmInputVolts(const Vk8OhmNetwork& network, uint16_t code, std::size_t subRange,
                        std::optional<double> resistorOhms, bool safeGround);

// Register 31's bits: 1 drives the first step, 2 the second.
inline constexpr uint8_t kVk8DriveFirstStep = 0x01;
inline constexpr uint8_t kVk8DriveSecondStep = 0x02;

// The volts the drive puts on the input at a sample of the test's record.
double vk8ConnectionDriveVolts(const Vk8OhmNetwork& network, uint8_t drive, std::optional<double> resistorOhms,
                               uint64_t sample);

// The calibration's record of the network.
std::array<uint8_t, kVk8OhmRecordSize> vk8OhmRecord(const Vk8OhmNetwork& network);

}  // namespace Marlix::Emulator
