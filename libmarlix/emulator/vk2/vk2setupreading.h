#pragma once
// The emulated VK2's reading of its 50-byte set-up packet (command byte 0x05 first; multi-byte
// fields little-endian):
//   1      bit 0 stream, bit 1 a triggered block measurement, bit 3 a time-out (or a connection
//          test), bit 4 combined
//   2      bit 5: bytes 16-19 hold the time-out in samples after the hold-off
//   3      resolution code: 12, 14 or 16 bits for 0, 1, 2; each sample averages m = 1, 16 or 256
//          conversions
//   4-7    code: the sample clock is the FPGA's clock / ((code + 1) x m)
//   8-11   samples after the trigger
//   12-15  samples from the first valid position before a trigger counts
//   22     2: free running, the trigger comes as soon as the hold-off has passed
//   23     trigger sources: bit i channel i, bit 4 "EXT 1"
//   24-43  per channel at 24 + 5i: u16 level A, u16 level B and the kind (0 rising, 1 falling,
//          2 inside, 3 outside a window), compared with the 16-bit words of the memory
//   44     "EXT 1": 1 falling, 0 rising
//   45-49  stream mode: the byte lanes, two per channel, and their count
// A packet it cannot run is refused with its reason.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "emulator/wordtrigger.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kVk2SetUpSize = 50;
inline constexpr uint64_t kVk2MemorySamples = 131072;
inline constexpr uint64_t kVk2FirstValid = 7;

struct Vk2ChannelTrigger {
    bool source = false;
    WordTrigger::Kind kind = WordTrigger::Kind::Off;
    WordTrigger::Words words;
    uint16_t levelA = 0;
    uint16_t levelB = 0;
};

struct Vk2SetUpReading {
    bool stream = false;
    bool combined = false;
    int resolutionBits = 12;
    uint32_t clockCode = 0;
    uint32_t conversionsPerSample = 1;
    double sampleFrequency = 0.0;  // 0: the FPGA's clock does not run
    uint64_t holdOff = 0;
    uint64_t postSamples = 0;
    std::optional<uint64_t> timeOut;  // samples after the hold-off; none: waits for ever
    bool freeRunning = false;
    std::array<Vk2ChannelTrigger, 4> channels{};
    bool external = false;
    bool externalFalling = false;
    std::array<uint8_t, 4> lanes{};
    uint8_t laneCount = 0;
};

// The sample frequency follows the FPGA's clock in hertz (0: none). Nothing, with the reason in
// refusal, for a packet the instrument cannot run.
std::optional<Vk2SetUpReading> readVk2SetUp(std::span<const uint8_t> packet, double clockHertz, std::string& refusal);

}  // namespace Marlix::Emulator
