#pragma once
// The emulated LQ930's reading of its 23-byte set-up packet (multi-byte fields little-endian):
//   0      0x05
//   1      bit 0 set: stream (the instrument does nothing else)
//   2-3    bytes per USB packet in which the samples leave the instrument
//   4      clock select: 0 the 250 kHz base clock, 1 the 200 kHz one
//   5-8    divider - 1: the sample clock is the base clock / (word + 1)
//   9      range set: 0 puts ±80 V, 1 ±450 V on the converter's full scale
//   10-22  not used
// A packet it cannot run is refused with its reason.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Marlix::Emulator {

inline constexpr std::size_t kLq930SetUpSize = 23;

struct Lq930SetUpReading {
    uint16_t packetBytes = 0;
    uint8_t clockSelect = 0;
    uint64_t divider = 1;
    double sampleFrequency = 0.0;
    uint8_t rangeSet = 0;
};

std::optional<Lq930SetUpReading> readLq930SetUp(std::span<const uint8_t> packet, std::string& refusal);

}  // namespace Marlix::Emulator
