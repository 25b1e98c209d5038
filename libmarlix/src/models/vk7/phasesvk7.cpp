/*
 * Derives the phase fields of the set-up from a clock mode, a sample frequency and the channel
 * layout. The divider picks an interleave factor, and from both follow the length and the position
 * of the phases. The layout then decides the total phase count, which selects the phase-select
 * row, and how the positions are packed into the nibbles. The connection test bypasses all this
 * with constants.
 */
#include "models/vk7/phasesvk7.h"
#include "base/byteorder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace Marlix {
namespace {

struct ClockModeTable {
    double base;
    std::uint32_t largestInterleaveIndex;
    std::uint32_t phaseModulus;
};
constexpr std::array<ClockModeTable, 4> kModes{{{250e6, 3, 8}, {200e6, 2, 4}, {100e6, 1, 2}, {200e6, 1, 2}}};
constexpr std::array<std::uint32_t, 4> kInterleaveFactors{1, 2, 4, 8};

using Row = std::array<std::uint8_t, 8>;
// In each row here and below, the used bytes are disjoint bit masks that together give 0xFF, and
// their number equals the phase count the row is chosen for.
constexpr std::array<Row, 4> kRowsMode0{{{0xFF, 0, 0, 0, 0, 0, 0, 0},
                                         {0x33, 0xCC, 0, 0, 0, 0, 0, 0},
                                         {0x11, 0x22, 0x44, 0x88, 0, 0, 0, 0},
                                         {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}};
constexpr std::array<Row, 3> kRowsMode1TwoChannels{{{0xFF, 0, 0, 0}, {0x33, 0xCC, 0, 0}, {0x11, 0x22, 0x44, 0x88}}};
constexpr std::array<Row, 3> kRowsMode1OneChannel{{{0x0F, 0xF0, 0, 0, 0, 0, 0, 0},
                                                   {0x03, 0x0C, 0x30, 0xC0, 0, 0, 0, 0},
                                                   {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}};
constexpr std::array<Row, 2> kRowsMode3OneChannel{
    {{0x03, 0x0C, 0x30, 0xC0, 0, 0, 0, 0}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}};
constexpr std::array<Row, 2> kRowsMode3TwoChannels{{{0x33, 0xCC, 0, 0}, {0x11, 0x22, 0x44, 0x88}}};

std::uint8_t nibble(std::uint32_t second, std::uint32_t first) {
    return static_cast<std::uint8_t>((second & 0xF) << 4 | (first & 0xF));
}

std::uint32_t dividerFor(double base, double frequency) {
    const double d = std::round(base / frequency);
    // A frequency far above the base rounds to 0 and a NaN fails the comparison, so both give 1.
    // Frequency 0 gives infinity, which the minimum caps before the conversion.
    if (!(d >= 1.0))
        return 1;
    return static_cast<std::uint32_t>(std::min(d, 4294967295.0));
}

void takeRow(PhaseSetupVK7& out, const Row& row) {
    std::copy_n(row.begin(), 4, out.rowHead.begin());
    out.rowTail = readLE32(std::span(row).subspan(4));
}

}  // namespace

PhaseSetupVK7 phaseSetupVK7(const PhaseRequestVK7& request) {
    const std::uint32_t mode = request.clockMode;
    // Must precede the table access, since modes from 4 up would index past its end. Mode 2's
    // entry merely keeps mode 3 at its index.
    if (mode != 0 && mode != 1 && mode != 3)
        throw std::runtime_error("Should not happen!");
    const auto& table = kModes[mode];
    PhaseSetupVK7 out;

    const std::uint32_t d = dividerFor(table.base, request.sampleFrequency);
    out.divider = d;
    std::uint32_t index = table.largestInterleaveIndex;
    // Picks the smallest factor not below the divider, capped at the mode's largest: in mode 0 a
    // divider of 3 gives 4 and 20 gives 8. Divider 1 is handled apart because the loop starts at
    // factor 2.
    if (d == 1) {
        index = 0;
    } else {
        for (std::uint32_t c = 1; c <= table.largestInterleaveIndex; ++c) {
            if (d <= kInterleaveFactors[c]) {
                index = c;
                break;
            }
        }
    }
    const std::uint64_t factor = kInterleaveFactors[index];

    // Differences of rounded-down multiples share out the divider without losing a period. Divider
    // 10 with factor 4 gives 2, 3, 2, 3: the shortest is 2, and the mask 0b1010 marks the longer
    // ones.
    std::array<std::uint64_t, 4> counts{};
    for (std::uint64_t k = 0; k < counts.size(); ++k)
        counts[k] = (k + 1) * d / factor - k * d / factor;
    const std::uint64_t shortest = *std::min_element(counts.begin(), counts.end());
    std::uint32_t mask = 0;
    for (std::size_t k = 0; k < counts.size(); ++k)
        if (counts[k] > shortest)
            mask |= 1u << k;
    // A divider below the factor leaves some phases with 0 periods; the field then stays 0 instead
    // of wrapping.
    out.periodsMinusOne = shortest == 0 ? 0 : static_cast<std::uint32_t>(shortest - 1);

    std::array<std::uint32_t, 8> p{};
    for (std::uint64_t j = 0; j < p.size(); ++j)
        p[j] = static_cast<std::uint32_t>(j * d % table.phaseModulus);
    // Channel 1 alone takes positions four higher, the same offset the two-channel layouts of
    // modes 1 and 3 give their last two nibble bytes.
    const std::uint32_t shift = request.channel1Alone ? 4 : 0;
    std::array<std::uint32_t, 8> q{};
    for (std::size_t j = 0; j < q.size(); ++j)
        q[j] = p[j] + shift;

    std::uint64_t count = factor;
    std::uint32_t rowIndex = index;
    // These layouts repeat the interleave over more phases: mode 1 on one channel doubles the
    // count, mode 3 doubles it for two channels and quadruples it for one. The mask repeats too,
    // so 0b1010 in mode 1 becomes 0xAA.
    if (mode != 0 && !(mode == 1 && !request.singleChannelInterleave)) {
        const std::uint32_t u = mode == 3 && !request.singleChannelInterleave ? 4 : 8;
        count = factor * (u / table.phaseModulus);
        rowIndex = static_cast<std::uint32_t>(std::bit_width(count) - 1);
        if (mode == 1) {
            mask |= mask << 4;
        } else {
            const std::uint32_t m = mask & 3;
            mask = m | m << 2 | m << 4 | m << 6;
        }
    }
    out.interleaveCountMinusOne = static_cast<std::uint8_t>(count - 1);
    out.phaseMask = static_cast<std::uint8_t>(mask);

    if (mode == 0) {
        takeRow(out, kRowsMode0.at(rowIndex));
        out.nibbles = {nibble(p[1], p[0]), nibble(p[3], p[2]), nibble(p[5], p[4]), nibble(p[7], p[6])};
    } else if (mode == 1 && !request.singleChannelInterleave) {
        takeRow(out, kRowsMode1TwoChannels.at(rowIndex));
        out.nibbles = {nibble(p[1], p[0]), nibble(p[3], p[2]), nibble(p[1] + 4, p[0] + 4),
                       nibble(p[3] + 4, p[2] + 4)};
    } else if (mode == 1) {
        // The smallest count here is 2, so the table has no row for 1 and the index shifts down by
        // one. Mode 3's tables start at 4 and 2 in the same way.
        takeRow(out, kRowsMode1OneChannel.at(rowIndex - 1));
        out.nibbles = {nibble(q[1], q[0]), nibble(q[3], q[2]), nibble(q[1], q[0]), nibble(q[3], q[2])};
    } else if (request.singleChannelInterleave) {
        takeRow(out, kRowsMode3OneChannel.at(rowIndex - 2));
        out.nibbles.fill(nibble(q[1], q[0]));
    } else {
        takeRow(out, kRowsMode3TwoChannels.at(rowIndex - 1));
        out.nibbles = {nibble(p[1], p[0]), nibble(p[1], p[0]), nibble(p[1] + 4, p[0] + 4), nibble(p[1] + 4, p[0] + 4)};
    }
    return out;
}

PhaseSetupVK7 connectionTestPhaseSetupVK7() {
    PhaseSetupVK7 out;
    out.periodsMinusOne = 5;
    out.interleaveCountMinusOne = 7;
    out.rowHead = {0x01, 0x02, 0x04, 0x08};
    out.rowTail = 0x80402010;
    out.phaseMask = 0x88;
    out.nibbles = {0x20, 0x64, 0x20, 0x64};
    return out;
}

}  // namespace Marlix
