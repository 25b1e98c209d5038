/*
 * Turns a channel's settings into the control byte for its range switch and plans the move from
 * one byte to the next. frontEndVK7 picks the volts range and merges range code, resistance source
 * and DC bit; settleDelayVK7 takes that result, and frontEndWritesVK7 takes control bytes. The
 * functions keep no state, so the caller must supply the previous control byte.
 */
#include "models/vk7/frontendvk7.h"

#include <array>
#include <stdexcept>

#include "hardware/oscilloscopeinfo.h"

namespace Marlix {
namespace {

// Each code sets exactly one of bits 4 to 6 and leaves bits 0, 1 and 7 clear, so the source and DC
// bits can be merged in with OR.
constexpr std::array<std::uint8_t, 9> kRangeCodes{16, 20, 24, 32, 36, 40, 64, 68, 72};
constexpr std::array<std::uint32_t, 9> kSettleMicroseconds{50000, 20000, 10000, 10000, 10000, 0, 0, 0, 0};

// One table per option level, found at level less one. count bounds the valid entries: the first
// table fills only 10 of 14, and the rest are zero.
struct OhmTable {
    std::array<std::uint8_t, 14> ranges;
    std::array<std::uint8_t, 14> sources;
    std::size_t count;
};
constexpr std::array<OhmTable, 3> kOhmTables{{
    {{0, 1, 2, 2, 2, 3, 3, 4, 4, 4}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 10},
    {{1, 2, 3, 3, 3, 0, 1, 2, 3, 3, 3, 4, 4, 4}, {1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2}, 14},
    {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, 14},
}};

// The connection test measures on one fixed range per option generation.
constexpr std::uint32_t kTestRangeBeforeLevel3 = 4;
constexpr std::uint32_t kTestRangeLevel3 = 8;

}  // namespace

std::uint8_t rangeCodeVK7(std::uint32_t voltsRange) {
    return kRangeCodes.at(voltsRange);
}

OhmRangeMappingVK7 ohmRangeMappingVK7(std::uint16_t ohmOptionLevel, std::uint32_t ohmRangeIndex) {
    if (ohmOptionLevel < 1 || ohmOptionLevel > kOhmTables.size())
        throw std::out_of_range("No resistance ranges without the resistance option");
    const auto& table = kOhmTables[ohmOptionLevel - 1u];
    if (ohmRangeIndex >= table.count)
        throw std::out_of_range("Resistance range index out of range");
    return {table.ranges[ohmRangeIndex], table.sources[ohmRangeIndex]};
}

FrontEndVK7 frontEndVK7(const OscilloscopeChannelSettings& channel, std::uint16_t ohmOptionLevel,
                        std::uint32_t connectionTestPass) {
    const bool resistance = channel.coupling == kCouplingResistance;
    FrontEndVK7 out;
    if (connectionTestPass != 0) {
        out.voltsRange = ohmOptionLevel < 3 ? kTestRangeBeforeLevel3 : kTestRangeLevel3;
        out.control = rangeCodeVK7(out.voltsRange);
        // Both passes use the same range and coupling, so their control bytes differ only in the
        // source bits.
        if (connectionTestPass == 1)
            out.control |= ohmOptionLevel == 1 ? 1 : 2;
        if (channel.coupling == 0 || resistance)
            out.control |= kFrontEndDcVK7;
    } else if (resistance) {
        // At option level 1, index 3 maps to volts range 2 with source 1, so the control byte is
        // 0x18 | 0x01 | 0x80 = 0x99.
        const auto mapping = ohmRangeMappingVK7(ohmOptionLevel, channel.rangeIndex);
        out.voltsRange = mapping.voltsRange;
        out.control = rangeCodeVK7(mapping.voltsRange) | mapping.source | kFrontEndDcVK7;
    } else {
        out.voltsRange = channel.rangeIndex;
        out.control = rangeCodeVK7(channel.rangeIndex);
        if (channel.coupling == 0)
            out.control |= kFrontEndDcVK7;
    }
    return out;
}

std::uint32_t settleDelayVK7(std::uint8_t previousControl, const FrontEndVK7& next) {
    const bool sourceWasOn = (previousControl & kFrontEndSourceMaskVK7) != 0;
    const bool sourceIsOn = (next.control & kFrontEndSourceMaskVK7) != 0;
    // Changing from one source to the other gives no delay; switching off does, such as 50000
    // microseconds on volts range 0.
    return sourceWasOn && !sourceIsOn ? kSettleMicroseconds.at(next.voltsRange) : 0;
}

std::vector<std::uint8_t> frontEndWritesVK7(std::uint8_t previous, std::uint8_t next) {
    constexpr std::uint8_t kRelays = 0x70;
    if (previous == next)
        return {};
    if (((previous ^ next) & kRelays) == 0)
        return {next};
    // From 0x18 to 0x24 the writes are 0x04, then 0x24: the first already carries the new low bits
    // and DC bit, with the relay bits clear.
    return {static_cast<std::uint8_t>(next & ~kRelays), next};
}

}  // namespace Marlix
