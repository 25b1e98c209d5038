/*
 * Turns channel settings and a prepared set-up into the numbers the RN4 takes. Levels and the
 * divider are rounded and limited on their own first; the packet builder then only places finished
 * values at fixed offsets, which fill bytes 0 to 26 without a gap.
 */
#include "models/rn4/setuppacketrn4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <stdexcept>

#include "base/byteorder.h"

namespace Marlix {
namespace {

constexpr double kSetUpClock = 100e6;
constexpr double kLevelSpan = 65535.0;

enum TriggerKind : std::uint32_t { kRising = 0, kFalling = 1, kInsideWindow = 2, kOutsideWindow = 3 };

// Rounded half away from zero and held to 0..max; NaN counts as 0.
std::int64_t roundedWithin(double value, double max) {
    const double r = std::round(value);
    // The negated test also catches NaN, which fails each comparison.
    if (!(r > 0.0))
        return 0;
    // Limiting before the cast matters: converting an infinite or too large double to an integer
    // is undefined.
    return static_cast<std::int64_t>(std::min(r, max));
}

std::uint16_t levelCode(double fraction) {
    // A fraction of 0.5 gives 32767.5 and so the code 32768.
    return static_cast<std::uint16_t>(roundedWithin(fraction * kLevelSpan, kLevelSpan));
}

std::uint16_t clampedLevel(std::int64_t level) {
    return static_cast<std::uint16_t>(std::clamp<std::int64_t>(level, 0, 0xFFFF));
}

void put32(std::span<std::uint8_t> packet, std::size_t at, std::uint32_t value) {
    ByteOrder::writeLittle(packet.subspan(at, 4), value, 4);
}

void put16(std::span<std::uint8_t> packet, std::size_t at, std::uint16_t value) {
    ByteOrder::writeLittle(packet.subspan(at, 2), value, 2);
}

}  // namespace

TriggerLevelsRN4 triggerLevelsRN4(const OscilloscopeChannelSettings& channel) {
    // Held as signed 64-bit values so that level minus or plus hysteresis can leave the 16-bit
    // range before it is clamped.
    const std::int64_t l1 = levelCode(channel.triggerLevels[0]);
    const std::int64_t l2 = levelCode(channel.triggerLevels[1]);
    const std::int64_t h = levelCode(channel.triggerHystereses[0]);
    switch (channel.triggerKind) {
        case kRising:
            // Level A lies one hysteresis below the trigger level, for a falling edge above it.
            // Level 0.5 with hysteresis 0.2 gives 32768 - 13107 = 19661 for A and 32768 for B.
            return {0, clampedLevel(l1 - h), clampedLevel(l1)};
        case kFalling:
            return {1, clampedLevel(l1 + h), clampedLevel(l1)};
        case kInsideWindow:
        case kOutsideWindow:
            // Sorted, so the caller may give the window's two levels in either order; the
            // hysteresis plays no part here.
            return {static_cast<std::uint8_t>(channel.triggerKind), clampedLevel(std::min(l1, l2)),
                    clampedLevel(std::max(l1, l2))};
        default:
            throw std::runtime_error("Trigger kind not supported!");
    }
}

std::uint32_t sampleDividerRN4(double sampleFrequency) {
    const std::int64_t steps =
        roundedWithin(kSetUpClock / sampleFrequency, std::numeric_limits<std::uint32_t>::max());
    // 1 MHz gives 100 steps and the divider 99. Zero steps, from a frequency above 200 MHz or NaN,
    // must not reach the subtraction, which would wrap to the largest divider.
    return steps > 0 ? static_cast<std::uint32_t>(steps - 1) : 0;
}

std::array<std::uint8_t, kSetUpPacketSizeRN4> setUpPacketRN4(const SetUpRN4& setUp) {
    std::array<std::uint8_t, kSetUpPacketSizeRN4> packet{};
    packet[0] = 0x05;
    packet[1] = static_cast<std::uint8_t>((setUp.stream ? 1 : 0) | (setUp.ignoreHoldOff ? 2 : 0) |
                                          (setUp.timeOutLimited ? 8 : 0));
    put32(packet, 2, setUp.divider);
    put32(packet, 6, setUp.startLatency + static_cast<std::uint32_t>(setUp.holdOffCount));
    // The instrument counts one sample more when the divider is not 0.
    const std::int64_t n =
        static_cast<std::int64_t>(setUp.recordLength) - setUp.preSampleCount + (setUp.divider != 0 ? 1 : 0);
    // Counts above 2 are sent less one, smaller ones as they are. A record of 1000 with 200
    // pre-samples sends 799 at divider 0, and 800 at any other divider.
    put32(packet, 10, static_cast<std::uint32_t>(n > 2 ? n - 1 : n));
    put32(packet, 14, setUp.stream ? 0 : setUp.timeOutCode);
    put16(packet, 18, static_cast<std::uint16_t>(setUp.usbVersion / 2));
    packet[20] = setUp.ignoreHoldOff ? 1 : 3;
    packet[21] = setUp.trigger.kindCode;
    put16(packet, 22, setUp.trigger.levelA);
    put16(packet, 24, setUp.trigger.levelB);
    // Stream mode takes precedence over a limited time-out here, whereas the flag bits in byte 1
    // are set independently.
    packet[26] = setUp.stream ? 6 : setUp.timeOutLimited ? 0x22 : 2;
    return packet;
}

}  // namespace Marlix
