/*
 * Turns a channel's trigger settings into the two level codes of the set-up packet. Levels start
 * as fractions of the range, pass through the resistance network if a resistance range is given,
 * and are then scaled by the gain value and rounded to 16 bits.
 */
#include "models/vk2/triggerlevelsvk2.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Marlix {
namespace {

enum TriggerKind : std::uint32_t { kRising = 0, kFalling = 1, kInsideWindow = 2, kOutsideWindow = 3 };

double throughNetwork(double fraction, const ResistanceRangeVK2& range) {
    const double ohms = fraction * range.ohms;
    // Zero ohms counts as 0 V, which the last step places at fraction 0.5; positive volts land in
    // the upper half.
    const double volts = ohms > 0 ? voltsForOhmsVK2(range.network, ohms) : 0.0;
    return volts / range.fullScaleVolts * 0.5 + 0.5;
}

// Gain acts around mid-scale, with 32768 as factor 1: fraction 1.0 at gain 16384 becomes 0.75,
// code 49152. At factor 1 it would be 65536, hence the cap.
std::uint16_t levelCode(double fraction, std::uint16_t gainValue) {
    const double code = std::nearbyint(((fraction - 0.5) * gainValue / 32768.0 + 0.5) * 65536.0);
    // NaN reads 0.
    return static_cast<std::uint16_t>(code > 0 ? std::min(code, 65535.0) : 0.0);
}

}  // namespace

ChannelTriggerVK2 channelTriggerVK2(const OscilloscopeChannelSettings& channel, std::uint16_t gainValue,
                                    const std::optional<ResistanceRangeVK2>& resistance) {
    const double level = channel.triggerLevels[0];
    const double hysteresis = channel.triggerHystereses[0];
    double a = 0.0;
    double b = 0.0;
    switch (channel.triggerKind) {
        case kRising:
            a = std::clamp(level - hysteresis, 0.0, 1.0);
            b = level;
            break;
        case kFalling:
            a = std::clamp(level + hysteresis, 0.0, 1.0);
            b = level;
            break;
        case kInsideWindow:
        case kOutsideWindow:
            // The two levels may come in either order; the lower becomes level A.
            a = std::min(channel.triggerLevels[0], channel.triggerLevels[1]);
            b = std::max(channel.triggerLevels[0], channel.triggerLevels[1]);
            break;
        default:
            throw std::runtime_error("Trigger kind not supported!");
    }
    // Done after the hysteresis, which is thus a share of the ohm range; the network is not
    // linear.
    if (resistance) {
        a = throughNetwork(a, *resistance);
        b = throughNetwork(b, *resistance);
    }
    ChannelTriggerVK2 out;
    out.enabled = true;
    out.kindCode = static_cast<std::uint8_t>(channel.triggerKind);
    out.levelA = levelCode(a, gainValue);
    out.levelB = levelCode(b, gainValue);
    return out;
}

}  // namespace Marlix
