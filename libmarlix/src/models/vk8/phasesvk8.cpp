/*
 * Rounds the ratio of converter clock to sample frequency to a whole period, and splits that
 * period into a small divider and four phase counts. From the period, the mode and the active
 * channels it then fills the phases, lanes and masks of eight slots. The mask row depends on the
 * divider or on the total decimation, so both are settled before the routing by mode. Stream
 * reordering works on the finished slots, and phaseRoutingBytesVK8 packs the result into its byte
 * layout.
 */
#include "models/vk8/phasesvk8.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/byteorder.h"

namespace Marlix {
namespace {

// Indexed by mode, as are kLanes and kChannels.
constexpr std::array<double, 6> kClocks{1e9, 5e8, 2e8, 5e8, 2e8, 2e8};
constexpr std::array<std::uint32_t, 6> kLanes{8, 4, 2, 8, 4, 2};
constexpr std::array<std::uint32_t, 6> kChannels{1, 2, 4, 1, 2, 4};
// Decimation of the lanes by active channel count 0 to 4, when the mode serves more channels.
constexpr std::array<std::uint32_t, 5> kSparseFactors{8, 8, 4, 2, 2};
// Keeps smallestPhaseCount within its 32 bits.
constexpr double kPeriodMax = 0xFFFFFFFF;

using Row = std::vector<std::uint8_t>;
// In each of these tables, the masks of a row share out the eight slot bits without overlap. Row n
// here has 2^n masks, one set for each divider of 2^n.
const std::vector<Row> kEighths{{0xFF}, {0x33, 0xCC}, {0x11, 0x22, 0x44, 0x88}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
const std::vector<Row> kQuarters{{0x03, 0x0C, 0x30, 0xC0}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
const std::vector<Row> kPairRows{{0x33, 0xCC}, {0x11, 0x22, 0x44, 0x88}, {0x03, 0x0C, 0x30, 0xC0}};
const std::vector<Row> kHalves{{0xFF, 0x00}, {0x55, 0xAA}};
const std::vector<Row> kSingleWide{{0x0F, 0xF0}, {0x03, 0x0C, 0x30, 0xC0}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};

std::vector<std::uint32_t> candidates(std::uint32_t mode) {
    switch (mode) {
        case 0:
        case 3:
            return {2, 4, 8};
        case 1:
        case 4:
            return {2, 4};
        default:
            return {2};
    }
}

// Masks past the end of the row keep the zeros they start with. An index beyond the table throws
// std::out_of_range.
void setMasks(PhaseRoutingVK8& out, const std::vector<Row>& rows, std::size_t index) {
    const Row& row = rows.at(index);
    std::copy(row.begin(), row.end(), out.masks.begin());
}

// Rows counted from a decimation of 2 (log2 1).
std::size_t log2Index(std::uint32_t decimation, std::uint32_t firstLog) {
    const auto log = static_cast<std::uint32_t>(std::bit_width(decimation) - 1);
    // Without this check the unsigned subtraction would wrap to a huge index. A decimation of 8
    // with firstLog 2 gives row 1.
    if (log < firstLog)
        throw std::out_of_range("decimation without a mask row");
    return log - firstLog;
}

// Needs totalDecimation, phases[0] and phases[1] already set in out.
void routeConverterCores(PhaseRoutingVK8& out, std::uint32_t mode, std::span<const std::uint32_t> active,
                         std::size_t dividerIndex) {
    const auto a = [](std::uint32_t c) { return static_cast<std::uint8_t>(2 * c); };
    const auto b = [mode](std::uint32_t c) { return static_cast<std::uint8_t>(mode == 2 ? 2 * c + 1 : 2 * c); };
    if (active.size() == 1 || active.size() == 2) {
        const std::uint32_t first = active.front();
        const std::uint32_t second = active.back();
        // Slots 0 to 3 go to the first channel and 4 to 7 to the second, which is the same one
        // when a single channel is active. In mode 2, channels 1 and 3 give phases 2, 3, 2, 3, 6,
        // 7, 6, 7; in mode 5 they give 2 four times, then 6 four times.
        for (std::size_t x = 0; x < 8; ++x) {
            const std::uint32_t c = x < 4 ? first : second;
            out.phases[x] = x % 2 == 0 ? a(c) : b(c);
            out.lanes[x] = x % 2 == 0 ? 0 : 4;
        }
        // One channel arrives here with a total decimation of 4 or 8, two with 2 or 4, so their
        // rows start at different powers of two.
        if (active.size() == 1)
            setMasks(out, kQuarters, log2Index(out.totalDecimation, 2));
        else
            setMasks(out, kPairRows, log2Index(out.totalDecimation, 1));
        return;
    }
    // The caller left 0 and the period modulo 2 in the first pair; the other pairs repeat it 2, 4
    // and 6 higher. An odd period gives 0 to 7, an even one 0, 0, 2, 2 and so on.
    for (std::size_t k = 1; k < 4; ++k) {
        out.phases[2 * k] = static_cast<std::uint8_t>(out.phases[0] + 2 * k);
        out.phases[2 * k + 1] = static_cast<std::uint8_t>(out.phases[1] + 2 * k);
    }
    for (std::size_t x = 0; x < 8; ++x)
        out.lanes[x] = out.phases[x] % 2 != 0 ? 4 : 0;
    setMasks(out, kHalves, dividerIndex);
}

// The slot order that interleaves the channels in the stream.
std::array<std::uint32_t, 8> streamOrder(std::span<const std::uint32_t> active) {
    // Entry y names the old slot that moves to slot y. Two channels hold four consecutive slots
    // each, four channels hold two each.
    if (active.size() == 2)
        return {0, 4, 1, 5, 2, 6, 3, 7};
    if (active.size() == 4)
        return {0, 2, 4, 6, 1, 3, 5, 7};
    std::array<std::uint32_t, 8> order{};
    std::uint32_t disabled = 0;
    for (std::uint32_t c = 0; c < 4; ++c)
        if (std::find(active.begin(), active.end(), c) == active.end())
            disabled = c;
    // The unused channel's slots go last: channels 0, 1 and 3 give 0, 2, 6, 1, 3, 7, 4, 5.
    for (std::size_t k = 0; k < 3; ++k) {
        order[k] = 2 * active[k];
        order[k + 3] = 2 * active[k] + 1;
    }
    order[6] = 2 * disabled;
    order[7] = 2 * disabled + 1;
    return order;
}

void reorderForStream(PhaseRoutingVK8& out, std::span<const std::uint32_t> active) {
    const auto order = streamOrder(active);
    // The copy is needed because slots are overwritten while later ones still read their old
    // phases.
    const auto phases = out.phases;
    const auto masks = out.masks;
    for (std::size_t y = 0; y < 8; ++y)
        out.phases[y] = phases[order[y]];
    // A mask's bits stand for slots, so they move with the phases. For two channels 0x33, slots 0,
    // 1, 4 and 5, becomes 0x0F.
    for (std::size_t x = 0; x < 8; ++x) {
        std::uint8_t mask = 0;
        for (std::size_t y = 0; y < 8; ++y)
            if ((masks[x] >> order[y] & 1U) != 0)
                mask = static_cast<std::uint8_t>(mask | 1U << y);
        out.masks[x] = mask;
    }
}

}  // namespace

double converterClockVK8(std::uint32_t mode) {
    return kClocks.at(mode);
}

PhaseRoutingVK8 phaseRoutingVK8(const PhaseRoutingRequestVK8& request) {
    const std::uint32_t mode = request.mode;
    const double ratio = std::nearbyint(converterClockVK8(mode) / request.sampleFrequency);
    // The negated comparisons also reject NaN, and the check comes before the cast because a
    // double outside the integer's range must not be converted.
    if (!(request.sampleFrequency > 0) || !(ratio <= kPeriodMax))
        throw std::out_of_range("sample frequency");
    const auto x = static_cast<std::uint64_t>(ratio);

    PhaseRoutingVK8 out;
    std::size_t dividerIndex = 0;
    if (x > 1) {
        const auto list = candidates(mode);
        dividerIndex = list.size();
        // Takes the smallest candidate not below the period, else the largest: in mode 0 a period
        // of 3 gives 4 and a period of 10 gives 8. Index 0 is left for no division.
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] >= x) {
                dividerIndex = i + 1;
                break;
            }
        out.divider = list[dividerIndex - 1];
    }
    const std::uint64_t g = out.divider;
    std::array<std::uint64_t, 4> counts{};
    // Differences of rounded-down multiples spread the remainder over the phases. Period 6 with
    // divider 4 gives 1, 2, 1, 2, so the smallest count is 1 and larger is 0b1010.
    for (std::uint64_t k = 0; k < 4; ++k)
        counts[k] = (k + 1) * x / g - k * x / g;
    const std::uint64_t q = *std::min_element(counts.begin(), counts.end());
    out.smallestPhaseCount = static_cast<std::uint32_t>(q);
    std::uint8_t larger = 0;
    for (std::size_t k = 0; k < 4; ++k)
        if (counts[k] > q)
            larger = static_cast<std::uint8_t>(larger | 1U << k);

    // Plain indexing is enough because converterClockVK8 has already thrown for a mode above 5.
    const std::uint32_t lanes = kLanes[mode];
    const auto active = request.active;
    out.totalDecimation = out.divider;
    out.largerPhases = larger;
    if (active.size() < kChannels[mode]) {
        // In mode 1 a single channel doubles the divider, 8 / 4; in mode 2 it quadruples it, 8 /
        // 2.
        out.totalDecimation = out.divider * kSparseFactors.at(active.size()) / lanes;
        // The pattern is repeated to fill eight bits, from four bits in mode 4 and from two
        // otherwise: 0b1010 becomes 0xAA either way.
        out.largerPhases = mode == 4 ? static_cast<std::uint8_t>(larger | larger << 4)
                                     : static_cast<std::uint8_t>((larger & 3) * 0x55);
    }
    // Successive multiples of the period, wrapped at the lane count: period 3 on 8 lanes gives 0,
    // 3, 6, 1, 4, 7, 2, 5.
    for (std::uint64_t s = 0; s < 8; ++s)
        out.phases[s] = static_cast<std::uint8_t>(s * x % lanes);

    switch (mode) {
        case 0:
        case 3:
            for (std::size_t s = 0; s < 8; ++s)
                out.lanes[s] = static_cast<std::uint8_t>(s);
            setMasks(out, kEighths, dividerIndex);
            break;
        case 1:
        case 4: {
            const bool single = active.size() == 1;
            for (std::size_t s = 0; s < 8; ++s) {
                out.lanes[s] = static_cast<std::uint8_t>(2 * (s % 4));
                if (s >= 4)
                    out.phases[s] = static_cast<std::uint8_t>(out.phases[s - 4] + (single ? 0 : 4));
            }
            if (single)
                setMasks(out, kSingleWide, log2Index(out.totalDecimation, 1));
            else
                setMasks(out, kEighths, dividerIndex);
            break;
        }
        default:
            routeConverterCores(out, mode, active, dividerIndex);
    }
    // Must come last, since it permutes the finished phases and masks.
    if (request.stream && active.size() >= 2)
        reorderForStream(out, active);
    return out;
}

std::array<std::uint8_t, kPhaseRoutingSizeVK8> phaseRoutingBytesVK8(const PhaseRoutingVK8& routing) {
    std::array<std::uint8_t, kPhaseRoutingSizeVK8> out{};
    const std::uint32_t q = routing.smallestPhaseCount;
    // The count is stored less one. It can be 0 when the period is below the divider, as with 3
    // and 4, and must not wrap then.
    writeLE32(std::span(out).first(4), q == 0 ? 0 : q - 1);
    out[4] = static_cast<std::uint8_t>(routing.totalDecimation - 1);
    out[5] = routing.largerPhases;
    for (std::size_t i = 0; i < 4; ++i) {
        // The odd slot takes the high four bits: phases 2 and 3 pack to 0x32.
        out[6 + i] = static_cast<std::uint8_t>(routing.phases[2 * i + 1] << 4 | (routing.phases[2 * i] & 0x0F));
        out[18 + i] = static_cast<std::uint8_t>(routing.lanes[2 * i + 1] << 4 | (routing.lanes[2 * i] & 0x0F));
    }
    std::copy(routing.masks.begin(), routing.masks.end(), out.begin() + 10);
    return out;
}

}  // namespace Marlix
