/*
 * Works out what a channel's front end and converter are given for a start. The control word is
 * combined from separate bit groups for range, bandwidth and coupling, while trims and fine gains
 * are looked up in flat calibration tables by converter mode, channel, bandwidth and range.
 * Resistance ranges are first mapped to a volts range and a sub-range, which the control word then
 * takes. The tables hold one section per mode, so the base offsets must match the calibration
 * data's layout.
 */
#include "models/vk8/frontendvk8.h"

#include <algorithm>
#include <stdexcept>

#include "base/byteorder.h"
#include "hardware/oscilloscopeinfo.h"

namespace Marlix {
namespace {

// Each group of three ranges shares one of 0x8000, 0x4000 and 0x2000; within a group 0x200,
// nothing or 0x400 picks the step. Index 4, the 4 V range, is thus 0x4000.
constexpr std::array<std::uint32_t, 9> kRangeBits{0x8200, 0x8000, 0x8400, 0x4200, 0x4000,
                                                  0x4400, 0x2200, 0x2000, 0x2400};
constexpr std::array<std::uint32_t, 4> kBandwidthBits{0x080000, 0x000000, 0x100000, 0x180000};
constexpr std::uint32_t kDirectBit = 0x800;
// Indexed by resistance range: index 9, 100 kilohms, uses volts range 0 with sub-range 1.
constexpr std::array<OhmRangeMappingVK8, 14> kOhmMapping{{
    {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {2, 0}, {2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 1}, {2, 1},
}};

std::uint32_t ohmBits(std::uint32_t subRange, bool safeGround) {
    // The sub-range picks bit 8 or 256; without safe ground 64 or 32 is added to it, giving 72 or
    // 288.
    if (safeGround)
        return subRange != 0 ? 8 : 256;
    return subRange != 0 ? 72 : 288;
}

// Pairs of two active channels c1 < c2 in the order (0,1) (0,2) (0,3) (1,2) (1,3) (2,3).
std::uint32_t pairIndex(std::uint32_t c1, std::uint32_t c2) {
    // For (1,3) this is 1 * 6 / 2 + 1 = 4. It needs c1 < c2, which the index order of the active
    // channels provides.
    return c1 * (7 - c1) / 2 + (c2 - c1 - 1);
}

std::uint8_t byteAt(std::span<const std::uint8_t> table, std::size_t at) {
    if (at >= table.size())
        throw std::out_of_range("calibration table index");
    return table[at];
}

std::uint16_t wordAt(std::span<const std::uint8_t> table, std::size_t at) {
    if (at + 2 > table.size())
        throw std::out_of_range("calibration table index");
    return readLE16(table.subspan(at, 2));
}

}  // namespace

const std::vector<double>& voltRangesVK8() {
    static const std::vector<double> ranges{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
    return ranges;
}

const std::vector<double>& ohmRangesVK8() {
    static const std::vector<double> ranges{100, 200, 500, 1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5, 2e5, 5e5, 1e6, 2e6};
    return ranges;
}

OhmRangeMappingVK8 ohmRangeMappingVK8(std::uint32_t ohmRange) {
    return kOhmMapping.at(ohmRange);
}

std::uint32_t frontEndWordVK8(const FrontEndRequestVK8& request) {
    std::uint32_t word = kRangeBits.at(request.voltsRange) | kBandwidthBits.at(request.bandwidthIndex);
    // In a connection test, resistance coupling falls through to the next branch and gets the
    // direct bit without ohm bits.
    if (request.coupling == kCouplingResistance && !request.connectionTest)
        word |= kDirectBit | ohmBits(request.ohmSubRange, request.safeGround);
    else if (request.coupling != 1)
        word |= kDirectBit;
    return word;
}

ChannelTrimVK8 channelTrimVK8(const CalibrationVK8& calibration, const ChannelTrimRequestVK8& request) {
    const std::span<const std::uint8_t> counts = calibration.codeCounts;
    const std::span<const std::uint8_t> trims = calibration.fullScales;
    const std::span<const std::uint8_t> offsets = calibration.offsets;
    const std::size_t c = request.channel;
    const std::size_t r = request.voltsRange;
    const std::size_t b = request.bandwidthIndex;
    // The table readers only check the end of a table, so a range of 9 would otherwise silently
    // read the next bandwidth's first entry.
    if (c >= kChannelsVK8 || b > 3 || r > 8)
        throw std::out_of_range("channel, bandwidth or range");
    // Channel 1, bandwidth 2, range 3 gives 36 + 18 + 3 = 57. The plain index is in bytes, two per
    // range, and ignores the bandwidth.
    const std::size_t k = 36 * c + 9 * b + r;
    const std::size_t plain = 18 * c + 2 * r;

    // In the two-channel modes a pair of active channels has tables of its own.
    const auto& active = request.active;
    const bool paired = (request.mode == 1 || request.mode == 4) && active.size() == 2;
    const std::size_t p = paired ? pairIndex(active[0], active[1]) : 0;
    const bool second = paired && c == active[1];
    const std::size_t pk = 72 * p + 9 * b + r;

    switch (request.mode) {
        case 0:
            return {byteAt(counts, k), byteAt(trims, k), wordAt(offsets, plain)};
        case 1:
            if (!paired)
                return {byteAt(counts, 144 + k), byteAt(trims, 144 + k), wordAt(offsets, 72 + plain)};
            // Each pair has 72 counts, the second channel's 36 after the first's. The second
            // channel's index is at least 1, so its offsets start at 126 + 18 = 144, right behind
            // the first's section of 72 bytes.
            return {byteAt(counts, (second ? 324 : 288) + pk), byteAt(trims, 288 + p),
                    wordAt(offsets, (second ? 126 : 72) + plain)};
        case 2:
            return {byteAt(counts, 720 + k), byteAt(trims, 294), wordAt(offsets, 198 + plain)};
        case 3:
            return {wordAt(counts, 864 + 2 * k), byteAt(trims, 295 + k), wordAt(offsets, 270 + 2 * k)};
        case 4:
            if (!paired)
                return {wordAt(counts, 1152 + 2 * k), byteAt(trims, 439 + k), wordAt(offsets, 558 + 2 * k)};
            return {wordAt(counts, (second ? 1512 : 1440) + 2 * pk), byteAt(trims, 583 + p),
                    wordAt(offsets, (second ? 774 : 558) + 2 * k)};
        case 5: {
            // 16 bits sum four conversions' worth of codes; 12 bits drop two bits of the 14.
            std::int64_t count = wordAt(counts, 2304 + 2 * k);
            // A stored count of 8000 becomes 32000 at 16 bits and 2000 at 12; 14 bits take it as
            // it is.
            if (request.resolution == 16)
                count *= 4;
            else if (request.resolution == 12)
                count /= 4;
            return {count, byteAt(trims, 589), wordAt(offsets, 1062 + 2 * k)};
        }
        default:
            throw std::out_of_range("converter mode");
    }
}

std::array<std::uint8_t, 8> fineGainBytesVK8(const CalibrationVK8& calibration, std::uint32_t mode,
                                             std::span<const std::uint32_t> active) {
    // Modes 2 and 5 copy nothing and return zeros, as does an empty channel list.
    std::array<std::uint8_t, 8> out{};
    if (active.empty())
        return out;
    const auto& gains = calibration.fineGains;
    const auto copy = [&](std::size_t from, std::size_t count, std::size_t to) {
        if (from + count > gains.size())
            throw std::out_of_range("fine gain index");
        std::copy_n(gains.begin() + static_cast<std::ptrdiff_t>(from), count, out.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const std::uint32_t c1 = active[0];
    switch (mode) {
        case 0:
            copy(8 * c1, 8, 0);
            break;
        case 3:
            copy(60 + 8 * c1, 8, 0);
            break;
        case 1:
        case 4:
            // Two channels fill four bytes each. With one active channel, bytes 4 to 7 stay zero.
            copy((mode == 1 ? 32 : 92) + 4 * c1, 4, 0);
            if (active.size() > 1)
                copy((mode == 1 ? 44 : 104) + 4 * active[1], 4, 4);
            break;
        default:
            break;
    }
    return out;
}

}  // namespace Marlix
