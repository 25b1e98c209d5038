/*
 * Turns the settings of a measurement into the byte sequences that set it up and start it.
 * countsVK8 resolves lengths, hold-off and delay into sample counts, and setUpBlockVK8 takes such
 * counts in its request, rounds them up to granules and places them with the codes, routing and
 * trigger part in the block. The two command functions build short lists of register writes whose
 * order matters to the receiver, each padded to one fixed size. No function keeps state, so
 * results depend on the arguments alone.
 */
#include "models/vk8/startsetupvk8.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/byteorder.h"
#include "hardware/oscilloscopeinfo.h"
#include "models/vk8/spipacketsvk8.h"

namespace Marlix {
namespace {

// A hold-off setting of this value means "as long as the pre-samples"; countsVK8 replaces it
// before the value is used in arithmetic.
constexpr std::uint64_t kHoldOffAllPreSamples = std::numeric_limits<std::uint64_t>::max();
// Counted in granules, whereas the two hold-off constants below are samples and divide evenly by
// the granularities 8, 4 and 2.
constexpr std::uint32_t kPostTriggerExtra = 128;
constexpr std::uint32_t kHoldOffExtra = 48;
constexpr std::uint32_t kHoldOffTail = 64;
constexpr double kLongWait = 0.0001;  // seconds
constexpr std::uint8_t kStreamControl = 19;
constexpr std::uint8_t kAcquisitionControl = 24;
constexpr std::uint8_t kReadOutAddress = 25;
constexpr std::uint8_t kCombined = 0x10;
constexpr std::uint8_t kMaster = 0x20;

// Rounds up for a positive b. Division truncates towards zero, which already is the ceiling for a
// negative a, so just positive remainders add one: 9 / 8 gives 2, -9 / 8 gives -1.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return a / b + ((a % b != 0 && a > 0) ? 1 : 0);
}

// Appends a four-byte header and the data. The length has to fit in one byte, and the last header
// byte tells a multi-byte write from a single one.
void putFpgaWrite(std::vector<std::uint8_t>& out, std::uint8_t reg, std::span<const std::uint8_t> data) {
    out.insert(out.end(), {kFpgaWritePacketVK8, reg, static_cast<std::uint8_t>(data.size()),
                           static_cast<std::uint8_t>(data.size() > 1 ? 1 : 0)});
    out.insert(out.end(), data.begin(), data.end());
}

// The packets must fit in the array, as the copy has no bound of its own. The longest sequence
// built here, the block start, takes 5 + 8 + 5 = 18 of the 32 bytes.
std::array<std::uint8_t, kStartCommandSizeVK8> packedCommand(const std::vector<std::uint8_t>& packets) {
    std::array<std::uint8_t, kStartCommandSizeVK8> out{};
    std::copy(packets.begin(), packets.end(), out.begin());
    return out;
}

}  // namespace

CountsVK8 countsVK8(const OscilloscopeSettings& settings, double sampleFrequency) {
    CountsVK8 out;
    if (settings.connectionTest) {
        out.recordLength = kConnectionTestLengthVK8;
        return out;
    }
    out.recordLength = settings.recordLength;
    const double pre = std::round(static_cast<double>(settings.recordLength) * settings.preSampleRatio);
    // NaN becomes 0 and the range is limited before the cast, because converting an out-of-range
    // double to an integer is undefined.
    out.preSamples = static_cast<std::uint64_t>(
        std::isnan(pre) ? 0.0 : std::clamp(pre, 0.0, double{std::numeric_limits<std::int32_t>::max()}));
    const bool allPreSamples = settings.triggerHoldOffCount == kHoldOffAllPreSamples;
    out.holdOff = allPreSamples ? out.preSamples : settings.triggerHoldOffCount;
    const double delay = std::nearbyint(settings.triggerDelay * sampleFrequency);
    constexpr double kDelayLimit = 0x1p62;
    out.delaySamples = static_cast<std::int64_t>(std::isnan(delay) ? 0.0 : std::clamp(delay, -kDelayLimit, kDelayLimit));
    // Pre-samples of 1000 with a delay of 300 leave a hold-off of 700, and a delay of 1500 leaves
    // 0. A delay of -300 gives 1300, since subtracting its unsigned form wraps round to an
    // addition. An explicit hold-off count is not adjusted.
    if (out.delaySamples != 0 && allPreSamples) {
        const std::int64_t d = out.delaySamples;
        out.holdOff = d >= 0 && static_cast<std::uint64_t>(d) >= out.holdOff ? 0 : out.holdOff - static_cast<std::uint64_t>(d);
    }
    return out;
}

std::uint8_t resolutionCodeVK8(std::uint32_t mode, std::uint8_t resolution) {
    if (mode == 5)
        return resolution == 16 ? 14 : 6;
    return mode >= 3 ? 3 : 0;
}

std::uint32_t granularityVK8(std::size_t activeChannels) {
    return activeChannels <= 1 ? 8 : activeChannels == 2 ? 4 : 2;
}

std::uint8_t measureFlagsVK8(const OscilloscopeSettings& settings, bool armed, double sampleFrequency,
                             std::uint64_t recordLength) {
    if (settings.measureMode != kMeasureModeBlock)
        return kMeasureFlagsStreamVK8;
    // The time from trigger to the end of the record: 1000 samples at 1 MHz with a ratio of 0.5
    // and no delay take 500 µs, above the 100 µs limit, so an armed measurement gets the long-wait
    // flags.
    const double wait = (1 - settings.preSampleRatio) * static_cast<double>(recordLength) / sampleFrequency +
                        settings.triggerDelay;
    return armed && wait > kLongWait ? kMeasureFlagsLongWaitVK8 : kMeasureFlagsBlockVK8;
}

SetUpBlockVK8 setUpBlockVK8(const SetUpBlockRequestVK8& request) {
    SetUpBlockVK8 block{};
    const std::size_t active = request.trigger.active.size();
    const std::uint32_t granularity = granularityVK8(active);
    const CountsVK8& counts = request.counts;
    if (request.stream)
        writeLE32(std::span(block).first(4), request.transferSamples);
    block[9] = request.resolutionCode;
    block[10] = static_cast<std::uint8_t>(active);
    block[11] = request.measureFlags;
    block[13] = request.triggerOutputs;
    block[14] = static_cast<std::uint8_t>(granularity);
    block[15] = 1;
    const auto routing = phaseRoutingBytesVK8(request.routing);
    std::copy(routing.begin(), routing.end(), block.begin() + kPhaseRoutingOffsetVK8);

    // Samples still to record after the trigger, never below zero. For 10000 samples with 5000
    // before the trigger, no delay and one channel, the block gets 5000 / 8 + 128 = 753.
    const std::int64_t post = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(counts.recordLength) - static_cast<std::int64_t>(counts.preSamples) +
               counts.delaySamples);
    writeLE32(std::span(block).subspan(38, 4),
                         static_cast<std::uint32_t>(ceilDiv(post, granularity) + kPostTriggerExtra));
    // The cap keeps the value positive as a signed number and leaves room for the additions below.
    const std::int64_t holdOff = static_cast<std::int64_t>(std::min<std::uint64_t>(counts.holdOff, INT64_MAX / 2));
    // The fixed part is 6 + 8 = 14 granules for one channel, 28 for two and 56 for more, which is
    // 112 samples each time.
    writeLE32(std::span(block).subspan(42, 4),
                         static_cast<std::uint32_t>(ceilDiv(holdOff, granularity) + kHoldOffExtra / granularity +
                                                    kHoldOffTail / granularity));
    // The trigger part uses request.trigger.granularity for its time-out; that field is taken as
    // given, so the caller has to match it to the active channels.
    if (!request.stream)
        writeTriggerSetUpVK8(request.trigger, block);
    block[110] = request.triggerInputs;
    block[111] = request.combiSync ? 1 : 0;
    return block;
}

// The roles are added to the last write alone: a combined master ends with 0x3A for a stream and
// 0x32 for a block. Block mode first clears the acquisition control and the read-out address, so
// the start bit comes after both.
std::array<std::uint8_t, kStartCommandSizeVK8> startCommandVK8(bool stream, bool combined, bool master) {
    const auto roles = static_cast<std::uint8_t>((combined ? kCombined : 0) | (master ? kMaster : 0));
    std::vector<std::uint8_t> packets;
    if (stream) {
        putFpgaWrite(packets, kStreamControl, std::array<std::uint8_t, 1>{0x02});
        putFpgaWrite(packets, kStreamControl, std::array<std::uint8_t, 1>{0x82});
        putFpgaWrite(packets, kAcquisitionControl, std::array<std::uint8_t, 1>{static_cast<std::uint8_t>(0x0A | roles)});
    } else {
        putFpgaWrite(packets, kAcquisitionControl, std::array<std::uint8_t, 1>{0});
        putFpgaWrite(packets, kReadOutAddress, std::array<std::uint8_t, 4>{});
        putFpgaWrite(packets, kAcquisitionControl, std::array<std::uint8_t, 1>{static_cast<std::uint8_t>(0x02 | roles)});
    }
    return packedCommand(packets);
}

std::array<std::uint8_t, kStartCommandSizeVK8> readOutCommandVK8() {
    std::vector<std::uint8_t> packets;
    putFpgaWrite(packets, kStreamControl, std::array<std::uint8_t, 1>{0x01});
    putFpgaWrite(packets, kStreamControl, std::array<std::uint8_t, 1>{0x81});
    putFpgaWrite(packets, kAcquisitionControl, std::array<std::uint8_t, 1>{0x04});
    return packedCommand(packets);
}

}  // namespace Marlix
