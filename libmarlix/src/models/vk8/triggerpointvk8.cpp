/*
 * Decodes the trigger source and computes the trigger position in samples. triggerFlagsVK8 turns
 * the source bytes into flags, triggerCorrectionVK8 picks a single correction from them, and
 * triggerPointVK8 scales the address, removes the biases and adds that correction. The number of
 * active channels selects the column of the tables throughout, so the same count has to be used
 * for all the steps of one measurement. Nothing is kept between calls.
 */
#include "models/vk8/triggerpointvk8.h"

#include <bit>
#include <cmath>

namespace Marlix {
namespace {

constexpr std::uint8_t kSourceForced = 0x01;
constexpr std::uint8_t kSourceTimeOut = 0x02;
constexpr std::uint8_t kSourceCombined = 0x04;
constexpr std::uint8_t kSourceExt1 = 0x08;
constexpr std::uint8_t kSourceExt2 = 0x10;
// Higher than any bit index of a 32-bit value, so in a minimum an empty half loses to one with a
// bit set.
constexpr std::int64_t kNoBit = 127;
constexpr std::uint32_t kAddressBias = 8;

// 0 for one active channel (or none), 1 for two, 2 for more.
std::size_t countColumn(std::uint32_t activeCount) {
    return activeCount <= 1 ? 0 : activeCount == 2 ? 1 : 2;
}

std::int64_t lowestBit(std::uint32_t bits) {
    return bits == 0 ? kNoBit : std::countr_zero(bits);
}

// Expects at least one bit set. For one channel 0x18 gives 3; for two, 0x84 gives the smaller of 2
// and 3. With more channels there are two bits each, and a lower bit set for any of them gives 0,
// otherwise 1.
std::int64_t channelCorrection(std::uint8_t bits, std::uint32_t activeCount) {
    if (activeCount == 1)
        return lowestBit(bits);
    if (activeCount == 2)
        return std::min(lowestBit(bits & 0x0Fu), lowestBit(bits >> 4u));
    return (bits & 0x55) != 0 ? 0 : 1;
}

struct LatencyEntry {
    double offset = 0;
    std::uint32_t divisor = 1;  // of d q
    // Limits which latency bits count, down to the low four or two in some modes with several
    // channels.
    std::uint8_t latencyMask = 0xFF;
};

LatencyEntry latencyEntry(std::uint32_t mode, std::size_t column, std::uint32_t decimation) {
    switch (mode) {
        case 0:
            return {127, 1};
        case 1:
            return column == 0 ? LatencyEntry{63, 2} : LatencyEntry{63, 1, 0x0F};
        case 2:
            if (column == 0)
                return {36, 4};
            if (column == 1)
                return {decimation == 4 ? 36.0 : 32.0, 2, 0x0F};
            return {32, 1, 0x03};
        case 3:
            return {124, 1};
        case 4:
            return column == 0 ? LatencyEntry{62, 2} : LatencyEntry{62, 1, 0x0F};
        case 5:
            if (column == 0)
                return {17, 8};
            if (column == 1)
                return {17, 4, 0x0F};
            return {15, 2, 0x03};
        default:
            // An offset of 0 makes an unlisted mode fall back to the base correction plus the
            // latency bit.
            return {0, 1};
    }
}

std::int64_t externalCorrection(const TriggerCorrectionRequestVK8& request) {
    static constexpr std::array<std::int64_t, 3> kHalfGranule{48, 24, 12};
    const std::size_t column = countColumn(request.activeCount);
    const LatencyEntry entry = latencyEntry(request.mode, column, request.totalDecimation);
    // Widened to 64 bits before multiplying so that the product can't wrap. The division truncates
    // and may reach 0, which the check below handles.
    const std::uint64_t phases = std::uint64_t{request.totalDecimation} * request.smallestPhaseCount / entry.divisor;
    std::int64_t correction = kHalfGranule[column];
    // Without phases there is no fraction of a sample to correct for.
    if (phases != 0) {
        // From 10 phases on the ratio is rounded down, below that up. In mode 0 with one channel,
        // 10 phases give 12 + 48 = 60, and 5 phases give 26 + 48 = 74.
        const double ratio = entry.offset / static_cast<double>(phases);
        correction = static_cast<std::int64_t>(std::trunc((phases >= 10 ? std::floor(ratio) : std::ceil(ratio)) +
                                                          static_cast<double>(correction)));
    }
    const std::uint32_t latency = request.latency & entry.latencyMask;
    // Zero has no highest or lowest bit, so it adds nothing. A latency of 6 adds 2 for kind 0 and
    // 1 for the others.
    if (latency != 0)
        correction += request.inputKind == 0 ? std::bit_width(latency) - 1 : std::countr_zero(latency);
    return correction;
}

}  // namespace

TriggerFlagsVK8 triggerFlagsVK8(std::uint8_t channelBits, std::uint8_t flags, std::span<const std::uint32_t> active) {
    TriggerFlagsVK8 out;
    for (std::size_t k = 0; k < active.size(); ++k) {
        const std::uint32_t channel = active[k];
        if (channel >= out.channels.size())
            continue;
        // One channel owns all the bits. Two share them by position in the active list, four bits
        // each; more use two bits by channel number. So 0x20 means channel 3 when 1 and 3 are
        // active, but channel 2 when all four are.
        if (active.size() == 1)
            out.channels[channel] = channelBits != 0;
        else if (active.size() == 2)
            out.channels[channel] = (channelBits & (0xFu << (4 * k))) != 0;
        else
            out.channels[channel] = (channelBits & (3u << (2 * channel))) != 0;
    }
    out.forced = (flags & kSourceForced) != 0;
    out.timeOut = (flags & kSourceTimeOut) != 0;
    out.combined = (flags & kSourceCombined) != 0;
    out.inputs = {(flags & kSourceExt1) != 0, (flags & kSourceExt2) != 0};
    return out;
}

std::int64_t triggerCorrectionVK8(const TriggerCorrectionRequestVK8& request) {
    static constexpr std::array<std::int64_t, 3> kTimeOutCorrection{40, 20, 10};
    // Channel bits take precedence over a time-out, and that over the external inputs. A trigger
    // that is merely forced or combined gets no correction.
    if (request.channelBits != 0)
        return channelCorrection(request.channelBits, request.activeCount);
    if (request.flags.timeOut)
        return kTimeOutCorrection[countColumn(request.activeCount)];
    if (request.flags.inputs[0] || request.flags.inputs[1])
        return externalCorrection(request);
    return 0;
}

TriggerPointVK8 triggerPointVK8(std::uint32_t addressRegister, std::uint16_t stampRegister, std::uint32_t activeCount,
                                std::int64_t correction, std::int64_t delaySamples) {
    static constexpr std::array<std::int64_t, 3> kStampBias{64, 32, 16};
    static constexpr std::array<std::int64_t, 3> kUnit{8, 4, 2};
    const std::size_t column = countColumn(activeCount);
    // Signed 64-bit arithmetic lets the biases go below zero before the casts keep the low bits.
    // With one channel, register values 1008 and 100 and a correction of 3 give address 8003 and
    // stamp 39.
    const std::int64_t address = (std::int64_t{addressRegister} - kAddressBias) * kUnit[column];
    const std::int64_t stamp = std::int64_t{stampRegister} - kStampBias[column];
    TriggerPointVK8 out;
    out.stamp = static_cast<std::uint16_t>(stamp + correction);
    // The delay moves the address alone; the stamp takes just the correction.
    out.address = static_cast<std::uint32_t>(address + correction + delaySamples);
    return out;
}

}  // namespace Marlix
