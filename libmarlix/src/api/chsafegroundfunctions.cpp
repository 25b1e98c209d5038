// An oscilloscope channel's safe ground: refused while the oscilloscope measures.
#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

bool hasSafeGround(const OscilloscopeChannel& channel) noexcept {
    return supported(channel.hasSafeGround());
}

// Gate for the two setters. A running oscilloscope leaves UNSUCCESSFUL behind and yields false,
// and the setter then answers with the channel's present setting instead of changing it.
bool idle(const Oscilloscope& scope) noexcept {
    if (!scope.isRunning())
        return true;
    setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
    return false;
}

// The member pointer picks the value, so the three threshold getters share one channel lookup and
// one support check. A result of 0.0 also stands for a channel without safe ground.
double thresholdValue(uint32_t handle, uint32_t ch, double (OscilloscopeChannel::*value)() const) {
    return withChannel(handle, ch, 0.0, [=](const OscilloscopeChannel& channel) {
        return hasSafeGround(channel) ? (channel.*value)() : 0.0;
    });
}

// Both limits are read from the channel for each report, so the setter and the verification judge
// a difference between request and result by the same bounds.
double reportThreshold(const OscilloscopeChannel& channel, double request, double taken) noexcept {
    return reportTaken(request, taken, channel.getSafeGroundThresholdMin(), channel.getSafeGroundThresholdMax());
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;
using Marlix::OscilloscopeChannel;

// Passes the channel's own member, not the helper above, which would put an absent safe ground
// through supported().
MARLIX_API uint8_t ScpChHasSafeGround(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::hasSafeGround);
}

MARLIX_API uint8_t ScpChGetSafeGroundEnabled(uint32_t handle, uint16_t ch) {
    return withChannel(handle, ch, uint8_t{0}, [](const OscilloscopeChannel& channel) -> uint8_t {
        return hasSafeGround(channel) && channel.getSafeGroundEnabled();
    });
}

MARLIX_API uint8_t ScpChSetSafeGroundEnabled(uint32_t handle, uint16_t ch, uint8_t enabled) {
    return withScopeChannel(handle, ch, uint8_t{0},
                            [=](const Oscilloscope& scope, OscilloscopeChannel& channel) -> uint8_t {
                                // Support is tested before idleness, so a channel without safe
                                // ground is answered as such even during a measurement.
                                if (!hasSafeGround(channel))
                                    return 0;
                                // A refused change skips only this block. Asking for 1 on a
                                // disabled channel during a measurement therefore returns 0, with
                                // UNSUCCESSFUL as the status.
                                if (idle(scope)) {
                                    channel.setSafeGroundEnabled(enabled != 0);
                                    // The setter returns nothing, so a change that did not take
                                    // shows only by reading back. Both sides compare as on or off:
                                    // an argument of 5 counts as on.
                                    if (channel.getSafeGroundEnabled() != (enabled != 0))
                                        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
                                }
                                return channel.getSafeGroundEnabled();
                            });
}

MARLIX_API double ScpChGetSafeGroundThresholdMin(uint32_t handle, uint16_t ch) {
    return thresholdValue(handle, ch, &OscilloscopeChannel::getSafeGroundThresholdMin);
}

MARLIX_API double ScpChGetSafeGroundThresholdMax(uint32_t handle, uint16_t ch) {
    return thresholdValue(handle, ch, &OscilloscopeChannel::getSafeGroundThresholdMax);
}

MARLIX_API double ScpChGetSafeGroundThreshold(uint32_t handle, uint16_t ch) {
    return thresholdValue(handle, ch, &OscilloscopeChannel::getSafeGroundThreshold);
}

MARLIX_API double ScpChSetSafeGroundThreshold(uint32_t handle, uint16_t ch, double threshold) {
    return withScopeChannel(handle, ch, 0.0, [=](const Oscilloscope& scope, OscilloscopeChannel& channel) {
        if (!hasSafeGround(channel))
            return 0.0;
        // While the oscilloscope runs, the request is not examined at all, so the status set by
        // idle stands. Either refusal returns the threshold still in force.
        if (!idle(scope) || !acceptPositive(threshold))
            return channel.getSafeGroundThreshold();
        channel.setSafeGroundThreshold(threshold);
        // The threshold is read again because the channel may have taken another value than the
        // one requested.
        return reportThreshold(channel, threshold, channel.getSafeGroundThreshold());
    });
}

// A verification changes nothing, so it may run during a measurement.
MARLIX_API double ScpChVerifySafeGroundThreshold(uint32_t handle, uint16_t ch, double threshold) {
    return withChannel(handle, ch, 0.0, [=](const OscilloscopeChannel& channel) {
        if (!hasSafeGround(channel))
            return 0.0;
        if (!acceptPositive(threshold))
            return channel.getSafeGroundThreshold();
        // The verified value takes the place of the setter's read-back, so both calls report a
        // given difference in the same way.
        return reportThreshold(channel, threshold, channel.verifySafeGroundThreshold(threshold));
    });
}

}  // extern "C"
