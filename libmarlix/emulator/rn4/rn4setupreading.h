#pragma once
// The emulated RN4's reading of its 27-byte set-up packet (command byte 0x05 first; multi-byte
// fields little-endian):
//   1      bit 0 stream, bit 1 ignore the hold-off, bit 3 a time-out is set
//   2-5    divider: the sample clock is 100 MHz / (divider + 1)
//   6-9    the memory position from which the trigger may fire: the first valid position (4)
//          + the hold-off in samples
//   10-13  n - 1 for n > 2, else n, with n the post-trigger samples + 1 when the divider is not 0
//   14-17  time-out in samples after the hold-off (block mode)
//   18-19  the USB version / 2, 20 the hold-off mode, 26 the mode byte: not needed here
//   21     trigger kind: 0 rising, 1 falling, 2 inside, 3 outside a window
//   22-25  levels A and B, compared with the 10-bit code at the top of a 16-bit word: rising, A
//          the reset below and B the level; falling, A the reset above; a window from min to max
// A packet it cannot run is refused with its reason.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "emulator/wordtrigger.h"

namespace Marlix::Emulator {

inline constexpr std::size_t kRn4SetUpSize = 27;
inline constexpr double kRn4ClockHertz = 100e6;
inline constexpr uint64_t kRn4MemorySamples = uint64_t{1} << 20;
inline constexpr uint64_t kRn4FirstValid = 4;

struct Rn4SetUpReading {
    bool stream = false;
    bool ignoreHoldOff = false;
    uint32_t divider = 0;
    double sampleFrequency = 0.0;
    uint64_t holdOff = 0;             // samples after the first valid position
    uint64_t postSamples = 0;         // after the trigger sample
    std::optional<uint64_t> timeOut;  // samples after the hold-off; none: waits for ever
    WordTrigger::Kind kind = WordTrigger::Kind::Rising;
    WordTrigger::Words words;
    uint16_t levelA = 0;
    uint16_t levelB = 0;
};

// Nothing, with the reason in refusal, for a packet the instrument cannot run.
std::optional<Rn4SetUpReading> readRn4SetUp(std::span<const uint8_t> packet, std::string& refusal);

}  // namespace Marlix::Emulator
