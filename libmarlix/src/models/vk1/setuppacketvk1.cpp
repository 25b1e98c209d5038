/*
 * Builds the measurement set-up packet for three modes: block, stream and connection test.
 * channelTriggerVK1 first turns a channel's trigger settings into two level codes and a kind code,
 * which the caller places in SetUpVK1; setUpPacketVK1 then lays out the bytes. Trigger fields and
 * the time-out are written in block mode only.
 */
#include "models/vk1/setuppacketvk1.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/byteorder.h"
#include "hardware/oscilloscopeinfo.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kRising = 0;
constexpr std::uint32_t kSetUpFalling = 1;
constexpr std::uint32_t kInsideWindow = 2;
constexpr std::uint32_t kOutsideWindow = 3;

// 0.5 gives 32768, while 1.0 would give 65536 and is held at 65535. The negated test also sends a
// NaN to 0.
std::uint16_t levelCode(double level) {
    const double code = std::nearbyint(level * 65536.0);
    if (!(code > 0.0))
        return 0;
    return code < 65535.0 ? static_cast<std::uint16_t>(code) : 65535;
}

double clampedFraction(double level) {
    return std::clamp(level, 0.0, 1.0);
}

}  // namespace

ChannelTriggerVK1 channelTriggerVK1(const OscilloscopeChannelSettings& channel, const ResistanceTriggerVK1& resistance) {
    const double first = channel.triggerLevels[0];
    const double second = channel.triggerLevels[1];
    double a = 0.0;
    double b = 0.0;
    std::uint8_t code = 0;
    switch (channel.triggerKind) {
        case kRising:
            // Level A lies one hysteresis before the trigger level, below it for rising and above
            // it for falling: level 0.5 with hysteresis 0.1 gives A 26214 and B 32768.
            a = clampedFraction(first - channel.triggerHystereses[0]);
            b = first;
            code = 1;
            break;
        case kSetUpFalling:
            a = clampedFraction(first + channel.triggerHystereses[0]);
            b = first;
            code = 2;
            break;
        case kInsideWindow:
            a = first;
            b = second;
            code = 9;
            break;
        case kOutsideWindow:
            // Sorted, so either order of the two levels gives the same window: 0.7 and 0.2 become
            // A 0.2 and B 0.7.
            a = std::min(first, second);
            b = std::max(first, second);
            code = 5;
            break;
        default:
            throw std::runtime_error("Trigger kind not supported!");
    }
    if (channel.coupling == kCouplingResistance) {
        const std::uint32_t range = channel.rangeIndex;
        const double rangeOhms = resistanceRangesVK1().at(range);
        const double fullScale = fullScaleVoltsVK1(resistance.variant, range);
        const auto toVolts = [&](double p) {
            const double volts = voltsOfResistanceVK1(resistance.variant, resistance.circuit, range, p * rangeOhms);
            // Codes span minus to plus full scale, so 0 V lands at 0.5 and full scale at 1.0;
            // resistance levels therefore use the upper half only.
            return volts / fullScale * 0.5 + 0.5;
        };
        a = toVolts(a);
        b = toVolts(b);
    }
    return {levelCode(a), levelCode(b), code};
}

std::array<std::uint8_t, kSetUpPacketSizeVK1> setUpPacketVK1(const SetUpVK1& s) {
    // Starts as all zeros, and the bytes a mode skips are sent as 0.
    std::array<std::uint8_t, kSetUpPacketSizeVK1> p{};
    const std::span<std::uint8_t> out(p);
    const bool test = s.connectionTest;
    p[0] = 0x05;
    if (test)
        p[1] = 0x08;
    else if (s.stream)
        p[1] = 0x01;
    else
        p[1] = s.timeOutLimited ? 0x08 : 0x00;
    p[2] = 1;
    if (!s.stream)
        writeLE32(out.subspan(4, 4), test ? 1000u : s.postCount);
    p[8] = s.stream ? s.streamRate : 0;
    p[9] = static_cast<std::uint8_t>(s.clockCode);
    // The clock code is split: 0x70042 puts 0x42 in byte 9 and its upper half, 7, in bytes 10 and
    // 11. Bits 8 to 15 are not sent.
    writeLE16(out.subspan(10, 2), static_cast<std::uint16_t>(s.clockCode >> 16));
    p[12] = 2;
    if (s.stream)
        p[14] = 2;
    else if (!test)
        p[14] = s.combiMode ? 3 : 2;
    p[15] = s.stream || test ? 0x80 : s.triggerSource;
    if (!s.stream && !test) {
        for (std::size_t ch = 0; ch < s.channels.size(); ++ch) {
            // Five bytes per channel: the first fills 17 to 21, the second 22 to 26, just before
            // the external edge at 27.
            const std::size_t at = 17 + 5 * ch;
            writeLE16(out.subspan(at, 2), s.channels[ch].levelA);
            writeLE16(out.subspan(at + 2, 2), s.channels[ch].levelB);
            p[at + 4] = s.channels[ch].kindCode;
        }
        p[27] = s.externalEdge;
    }
    p[28] = 0xFF;
    p[29] = s.stream ? 0 : 1;
    p[30] = 1;
    p[31] = s.stream ? 0x2B : 0x16;
    // The time-out is the packet's one big-endian field. The connection test also has 0x08 in byte
    // 1 but leaves these two bytes at 0.
    if (!s.stream && !test && s.timeOutLimited)
        writeBE16(out.subspan(32, 2), s.timeOutSteps);
    return p;
}

}  // namespace Marlix
