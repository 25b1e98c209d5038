#pragma once
// The emulated VK1's reading of its 34-byte set-up packet (command byte 0x05 first; multi-byte
// fields little-endian unless marked):
//   1      bit 0 stream, bit 3 a time-out is set (then bytes 32-33, big-endian, count 0.01 s steps)
//   4-7    samples after the trigger (block mode)
//   9-11   the sample clock's code: bytes 10-11 its high word. 0: 50 MHz; 0x20 + 2i: 50 MHz / D[i];
//          0x40 + 2t + (L << 16): 50 MHz / D[t] / (L + 1), or / L for D[t] = 5. D: 1, 2, 4, 5, 10,
//          20, 40, 80, 160, 640, 2560, 10240, 40960, 163840, 2621440, 41943040
//   14     3 in combined mode, else 2
//   15     trigger sources: bit i channel i, bit 2 "EXT 1", bits 3-5 the generator's, bit 6
//          combined, bit 7 at once
//   17-21, 22-26  each channel's trigger: levels A and B on the 16-bit scale and its kind
//          (1 rising, 2 falling, 9 inside and 5 outside a window from A to B)
//   27     the "EXT 1" edge
// The image in the FPGA scales the clock: twice it at 8 bits, once at 12, a 16th at 14 and a
// 256th at 16 bits. A packet it cannot run is refused with its reason.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "emulator/wordtrigger.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kVk1SetUpSize = 34;
inline constexpr double kVk1ClockHertz = 50e6;

struct Vk1ChannelTrigger {
    bool enabled = false;
    WordTrigger::Kind kind = WordTrigger::Kind::Off;
    WordTrigger::Words words;
    uint16_t levelA = 0;
    uint16_t levelB = 0;
};

struct Vk1SetUpReading {
    bool stream = false;
    double dividedClock = 0.0;  // Hz, before the image's scaling
    double sampleFrequency = 0.0;
    uint64_t postSamples = 0;
    bool atOnce = false;                  // trigger source bit 7
    std::optional<double> timeOutSeconds;  // none: waits for ever
    std::array<Vk1ChannelTrigger, 2> channels;
    uint8_t sources = 0;
    bool combined = false;  // byte 14
};

// The clock of a code; nothing for a code it has none for.
std::optional<double> vk1DividedClock(uint32_t code);

// Nothing, with the reason in refusal, for a packet the instrument cannot run. resolutionBits is
// the image's.
std::optional<Vk1SetUpReading> readVk1SetUp(std::span<const uint8_t> packet, int resolutionBits, std::string& refusal);

}  // namespace Marlix::Emulator
