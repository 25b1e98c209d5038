// An oscilloscope channel's input: availability, enable, coupling, bandwidth, probe and identity.
#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// The probe clamps to its limits, so any difference is a clip.
double setProbe(uint32_t handle, uint32_t ch, double request, double (OscilloscopeChannel::*get)() const,
                void (OscilloscopeChannel::*set)(double), bool zeroAllowed) {
    return withChannel(handle, ch, 0.0, [=](OscilloscopeChannel& channel) {
        const double current = (channel.*get)();
        // A refused request leaves the probe untouched and returns the value in force. Zero is
        // refused only where zeroAllowed is false. A request equal to the current value also
        // returns here, without a call to the setter.
        if (!acceptNumber(request) || !valid(zeroAllowed || request != 0) || request == current)
            return current;
        (channel.*set)(request);
        // The value is read again after the setter, because the probe may have taken something
        // other than the request. The request itself fills both limit arguments, where
        // ScpChSetBandwidth passes the ends of its list.
        return reportTaken(request, (channel.*get)(), request, request, DifferenceRule::AlwaysClipped);
    });
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::Oscilloscope;
using Marlix::OscilloscopeChannel;

MARLIX_API uint8_t ScpChIsAvailable(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::isAvailable);
}

MARLIX_API uint8_t ScpChIsAvailableEx(uint32_t handle, uint16_t ch, uint32_t measureMode, double sampleFrequency,
                                      uint8_t resolution, const uint8_t* channelEnables, uint16_t count) {
    // The scope is needed besides the channel because the enable flags are checked against the
    // scope's channel count, not just the count the caller gives.
    return withScopeChannel(handle, ch, uint8_t{0}, [=](const Oscilloscope& scope, const OscilloscopeChannel& channel) -> uint8_t {
        // The mode arrives as a mask and is turned into an index below kMeasureModeBound. Without
        // a usable mode the caller's flags are not looked at, and enables stays empty.
        const auto mode = maskIndex(measureMode, kMeasureModeBound);
        const auto enables = mode ? channelFlags(scope.getChannelCount(), channelEnables, count)
                                  : std::nullopt;
        // Testing enables is enough to cover both optionals: it can hold a value only if mode
        // does. The short circuit therefore keeps *mode and *enables from being read when empty,
        // and the answer is then 0.
        return enables && channel.isAvailableFor(*mode, sampleFrequency, resolution, *enables);
    });
}

MARLIX_API uint8_t ScpChGetEnabled(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::getEnabled);
}

MARLIX_API uint8_t ScpChSetEnabled(uint32_t handle, uint16_t ch, uint8_t enabled) {
    return withChannel(handle, ch, uint8_t{0}, [=](OscilloscopeChannel& channel) -> uint8_t {
        // Any nonzero value counts as on. The result is read back from the channel, so the caller
        // sees the state that holds after the call and not an echo of the request.
        channel.setEnabled(enabled != 0);
        return channel.getEnabled();
    });
}

MARLIX_API uint8_t ScpChGetAutoRanging(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::getAutoRanging);
}

// Auto ranging exists only in block mode.
MARLIX_API uint8_t ScpChSetAutoRanging(uint32_t handle, uint16_t ch, uint8_t autoRanging) {
    return withChannel(handle, ch, uint8_t{0}, [=](OscilloscopeChannel& channel) -> uint8_t {
        const bool request = autoRanging != 0;
        // The setter runs only on a real change. Asking for off on a channel that is already off
        // skips both the setter and the support check.
        if (channel.getAutoRanging() != request) {
            channel.setAutoRanging(request);
            // A setting that did not take shows up as a mismatch on reading back. That is how a
            // refusal is noticed, since the setter's call gives no result here.
            supported(channel.getAutoRanging() == request);
        }
        return channel.getAutoRanging();
    });
}

MARLIX_API uint32_t ScpChGetConnectorType(uint32_t handle, uint16_t ch) {
    return withChannel(handle, ch, 0u, [](const OscilloscopeChannel& channel) {
        const uint32_t mask = connectorTypeMask(channel.getConnectorType());
        // An empty mask means there is no connector type to report. It goes through supported for
        // the status and is still returned as 0.
        supported(mask != 0);
        return mask;
    });
}

MARLIX_API uint8_t ScpChIsDifferential(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::isDifferential);
}

MARLIX_API double ScpChGetImpedance(uint32_t handle, uint16_t ch) {
    return withChannel(handle, ch, 0.0, [](const OscilloscopeChannel& channel) {
        const double impedance = channel.getImpedance();
        // Zero stands for an impedance that the channel cannot give, so it is reported as
        // unsupported as well as returned.
        supported(impedance != 0);
        return impedance;
    });
}

MARLIX_API uint64_t ScpChGetCouplings(uint32_t handle, uint16_t ch) {
    return withChannel(handle, ch, uint64_t{0}, [](const OscilloscopeChannel& channel) { return channel.getCouplings(); });
}

MARLIX_API uint64_t ScpChGetCoupling(uint32_t handle, uint16_t ch) {
    // The channel keeps its coupling as an index, while callers work with masks, so the value is
    // converted on the way out. ScpChGetCouplings needs no such step because the channel already
    // holds that set as a mask.
    return withChannel(handle, ch, uint64_t{0},
                       [](const OscilloscopeChannel& channel) { return indexMask<uint64_t>(channel.getCoupling()); });
}

MARLIX_API uint64_t ScpChSetCoupling(uint32_t handle, uint16_t ch, uint64_t coupling) {
    return withChannel(handle, ch, uint64_t{0}, [=](OscilloscopeChannel& channel) {
        // The mask is checked against kCouplingBound and reaches the channel as an index. The two
        // lambdas hold the channel by reference, so they must not be kept beyond this call.
        return setEnumeration<uint64_t>(
            coupling, kCouplingBound, [&] { return channel.getCoupling(); },
            [&](uint32_t index) { channel.setCoupling(index); });
    });
}

MARLIX_API uint32_t ScpChGetBandwidths(uint32_t handle, uint16_t ch, double* bandwidths, uint32_t count) {
    return withChannel(handle, ch, 0u, [=](const OscilloscopeChannel& channel) {
        return copyDoublesOut(channel.getBandwidths(), bandwidths, count);
    });
}

MARLIX_API double ScpChGetBandwidth(uint32_t handle, uint16_t ch) {
    return withChannel(handle, ch, 0.0, [](const OscilloscopeChannel& channel) {
        const double bandwidth = channel.getBandwidth();
        // As with the impedance, a bandwidth of 0 is treated as not supported, yet still returned.
        supported(bandwidth != 0);
        return bandwidth;
    });
}

MARLIX_API double ScpChSetBandwidth(uint32_t handle, uint16_t ch, double bandwidth) {
    return withChannel(handle, ch, 0.0, [=](OscilloscopeChannel& channel) {
        const std::vector<double>& listed = channel.getBandwidths();
        // A channel without listed bandwidths stops here with 0. This check must stay ahead of
        // front() and back() below, which are undefined on an empty vector.
        if (!supported(!listed.empty()))
            return 0.0;
        // A request that is not accepted changes nothing, and the bandwidth in force is returned.
        if (!acceptPositive(bandwidth))
            return channel.getBandwidth();
        channel.setBandwidth(bandwidth);
        // The setter must come first, since the comparison is between the request and what the
        // channel now reports. The ends of the list go along as the limits.
        return reportTaken(bandwidth, channel.getBandwidth(), listed.front(), listed.back());
    });
}

MARLIX_API double ScpChGetProbeGain(uint32_t handle, uint16_t ch) {
    return channelValue(handle, ch, &OscilloscopeChannel::getProbeGain);
}

MARLIX_API double ScpChSetProbeGain(uint32_t handle, uint16_t ch, double gain) {
    // A gain of 0 is refused: with false here, the check in setProbe fails and the current gain is
    // returned.
    return setProbe(handle, ch, gain, &OscilloscopeChannel::getProbeGain, &OscilloscopeChannel::setProbeGain, false);
}

MARLIX_API double ScpChGetProbeOffset(uint32_t handle, uint16_t ch) {
    return channelValue(handle, ch, &OscilloscopeChannel::getProbeOffset);
}

MARLIX_API double ScpChSetProbeOffset(uint32_t handle, uint16_t ch, double offset) {
    // Zero is an ordinary offset, so true lets it through the check that stops a zero gain.
    return setProbe(handle, ch, offset, &OscilloscopeChannel::getProbeOffset, &OscilloscopeChannel::setProbeOffset,
                    true);
}

MARLIX_API uint8_t ScpChHasConnectionTest(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::hasConnectionTest);
}

MARLIX_API uint8_t ScpChIsRangeMaxReachable(uint32_t handle, uint16_t ch) {
    return channelFlag(handle, ch, &OscilloscopeChannel::isRangeMaxReachable);
}

}  // extern "C"
