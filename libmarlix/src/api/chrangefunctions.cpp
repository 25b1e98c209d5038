// An oscilloscope channel's input ranges.
#include <algorithm>
#include <cmath>

#include "api/scopecall.h"
#include "libmarlix.h"

namespace Marlix::Api {
namespace {

// A range within this of the request counts as the request: listed ranges that went through a
// float conversion still select themselves.
constexpr double kRangeTolerance = 1e-9;

double setRange(OscilloscopeChannel& channel, double request) {
    const std::vector<double>& ranges = channel.getRanges();
    // A NaN request fails the comparison with 0 and is refused like zero or a negative one. The
    // empty check protects ranges.back() below.
    if (!valid(request > 0 && !ranges.empty()))
        return channel.getRange();
    // The list must be in ascending order, as its last entry is taken for the largest. With ranges
    // 1, 2 and 5, a request of 8 sets 5 and reports clipping.
    if (request > ranges.back()) {
        channel.setRange(ranges.back(), true);
        setLastStatus(MARLIX_STATUS_VALUE_CLIPPED);
        return channel.getRange();
    }
    // This picks the smallest range that covers the request: of 1, 2 and 5, a request of 3 gives
    // 5. The search cannot run off the end, because larger requests have already returned. The
    // tolerance lets 2.0000000005 still select 2.
    const double range =
        *std::find_if(ranges.begin(), ranges.end(), [&](double r) { return request - kRangeTolerance <= r; });
    // Only a real step up is reported, such as 3 becoming 5. A gap within the tolerance leaves the
    // status alone.
    if (std::abs(range - request) > kRangeTolerance)
        setLastStatus(MARLIX_STATUS_VALUE_MODIFIED);
    channel.setRange(range, true);
    return channel.getRange();
}

}  // namespace
}  // namespace Marlix::Api

extern "C" {

using namespace Marlix::Api;
using Marlix::OscilloscopeChannel;

MARLIX_API uint32_t ScpChGetRanges(uint32_t handle, uint16_t ch, double* ranges, uint32_t count) {
    return withChannel(handle, ch, 0u, [=](const OscilloscopeChannel& channel) {
        const std::vector<double>& listed = channel.getRanges();
        if (listed.empty()) {
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
            return 0u;
        }
        return copyDoublesOut(listed, ranges, count);
    });
}

MARLIX_API uint32_t ScpChGetRangesEx(uint32_t handle, uint16_t ch, uint64_t coupling, double* ranges,
                                     uint32_t count) {
    return withChannel(handle, ch, 0u, [=](const OscilloscopeChannel& channel) {
        const auto index = maskIndex(coupling, kCouplingBound);
        // The coupling must also be one this channel offers. That test uses the mask, whereas
        // getRangesFor takes the index.
        if (!index || !valid((channel.getCouplings() & coupling) != 0))
            return 0u;
        return copyDoublesOut(channel.getRangesFor(*index), ranges, count);
    });
}

MARLIX_API double ScpChGetRange(uint32_t handle, uint16_t ch) {
    return channelValue(handle, ch, &OscilloscopeChannel::getRange);
}

MARLIX_API double ScpChSetRange(uint32_t handle, uint16_t ch, double range) {
    return withChannel(handle, ch, 0.0, [=](OscilloscopeChannel& channel) { return setRange(channel, range); });
}

}  // extern "C"
