/*
 * Turns a channel's trigger settings into the comparator block and condition code, and a list of
 * trigger inputs into two bit masks. A lookup by kind and condition picks a table row, which names
 * four thresholds and holds the fixed codes; the levels and hystereses, scaled to 16-bit codes,
 * fill in those thresholds, and the condition's time in samples ends the block. A channel that is
 * not armed or not enabled gets the idle block before the lookup, so an unsupported kind throws
 * only for a channel that would trigger.
 */
#include "models/vk7/triggerblockvk7.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "hardware/triggersettings.h"
#include "base/byteorder.h"

namespace Marlix {
namespace {

constexpr std::int64_t kThresholdMax = 65535;
constexpr std::uint32_t kKindMax = 8;
// Kinds 2, 3, 5, 6, 7, 8 and conditions 1 to 4 compare against a time.
constexpr std::uint32_t kTimedKinds = 0x3EC;
constexpr std::uint32_t kTimedConditions = 0x1E;
constexpr double kTriggerTimeMin = 8;
constexpr double kTriggerTimeMax = 0x3FFFFFF;

// Signed and 64 bits wide, so that a level minus a hysteresis can go below 0 and a sum above 65535
// until the block clamps it. lo and hi are the two levels sorted, so the rows that use them accept
// the levels in either order.
struct Levels {
    std::int64_t l0, h0, h1, lo, hi;
};

enum class Threshold { L0MinusH0, L0PlusH0, L0, L0MinusH1, LoMinusH1, HiPlusH0, LoPlusH1, HiMinusH0, Lo, Hi };

struct TriggerRow {
    std::uint32_t kind;
    int condition;  // -1: any
    std::uint8_t control;
    std::array<Threshold, 4> thresholds;
    std::uint8_t b1, b2, b11, b12, code;
};

using T = Threshold;
constexpr int kAny = -1;
// rowFor takes the first match, so a row for one condition must stand before the kAny row of its
// kind: kind 2 with condition 2 gets code 0x83, with another condition 0.
constexpr TriggerRow kRows[] = {
    {0, kAny, 0x0C, {T::L0MinusH0, T::L0MinusH0, T::L0, T::L0}, 0x21, 0xF0, 0, 0, 0},
    {1, kAny, 0x0C, {T::L0PlusH0, T::L0PlusH0, T::L0, T::L0}, 0x21, 0x0F, 0, 0, 0},
    {2, 2, 0x08, {T::Lo, T::Hi, T::Lo, T::Hi}, 0, 0x30, 0, 0x22, 0x83},
    {2, kAny, 0x08, {T::Lo, T::Hi, T::Lo, T::Hi}, 0, 0x30, 0, 0, 0},
    {3, 2, 0x04, {T::Lo, T::Hi, T::Lo, T::Hi}, 0, 0xC0, 0, 0x88, 0x85},
    {3, kAny, 0x04, {T::Lo, T::Hi, T::Lo, T::Hi}, 0, 0xC0, 0, 0, 0},
    {4, kAny, 0x0C, {T::L0MinusH1, T::L0PlusH0, T::L0, T::L0}, 0x21, 0x3C, 0, 0, 0},
    {5, 0, 0x0C, {T::LoMinusH1, T::HiPlusH0, T::Lo, T::Hi}, 0x21, 0x24, 0, 0, 0},
    {5, 1, 0x08, {T::LoMinusH1, T::HiPlusH0, T::Lo, T::Hi}, 0, 0x24, 0, 0x88, 0x45},
    {5, 2, 0x0C, {T::LoMinusH1, T::HiPlusH0, T::Lo, T::Hi}, 0x21, 0x24, 0, 0x88, 0x05},
    {6, 0, 0x0C, {T::LoPlusH1, T::HiMinusH0, T::Lo, T::Hi}, 0x21, 0x81, 0, 0, 0},
    {6, 1, 0x0C, {T::LoPlusH1, T::HiMinusH0, T::Lo, T::Hi}, 0x21, 0x81, 0, 0x22, 0x43},
    {6, 2, 0x0C, {T::LoPlusH1, T::HiMinusH0, T::Lo, T::Hi}, 0x21, 0x81, 0, 0x22, 0x03},
    {7, 1, 0, {T::L0PlusH0, T::L0, T::L0, T::L0PlusH0}, 0x01, 0x01, 0x02, 0xA0, 0x41},
    {7, 2, 0, {T::L0PlusH0, T::L0, T::L0, T::L0PlusH0}, 0x01, 0x01, 0x22, 0xA0, 0x01},
    {8, 1, 0, {T::L0MinusH0, T::L0, T::L0, T::L0MinusH0}, 0x01, 0x20, 0x22, 0x04, 0x41},
    {8, 2, 0, {T::L0MinusH0, T::L0, T::L0, T::L0MinusH0}, 0x11, 0x20, 0x22, 0x04, 0x01},
};

// NaN gives 0, and the clamp comes before the cast to keep it in range; 0.5 gives 32767.5, rounded
// to 32768.
std::int64_t fraction(double x) {
    const double r = std::round(65535.0 * x);
    return std::isnan(r) ? 0 : static_cast<std::int64_t>(std::clamp(r, 0.0, 65535.0));
}

std::int64_t value(Threshold which, const Levels& l) {
    switch (which) {
        case T::L0MinusH0: return l.l0 - l.h0;
        case T::L0PlusH0: return l.l0 + l.h0;
        case T::L0: return l.l0;
        case T::L0MinusH1: return l.l0 - l.h1;
        case T::LoMinusH1: return l.lo - l.h1;
        case T::HiPlusH0: return l.hi + l.h0;
        case T::LoPlusH1: return l.lo + l.h1;
        case T::HiMinusH0: return l.hi - l.h0;
        case T::Lo: return l.lo;
        case T::Hi: return l.hi;
    }
    return 0;
}

const TriggerRow& rowFor(std::uint32_t kind, std::uint32_t condition) {
    if (kind > kKindMax)
        throw std::runtime_error("Trigger kind not supported!");
    for (const TriggerRow& row : kRows)
        if (row.kind == kind && (row.condition == kAny || static_cast<std::uint32_t>(row.condition) == condition))
            return row;
    // Reached by kinds that list their conditions one by one: kind 7 has rows for 1 and 2 only, so
    // condition 0 ends here.
    throw std::runtime_error("Should not happen!");
}

void putU16(TriggerBlockVK7& block, std::size_t offset, std::uint16_t v) {
    writeLE16(std::span(block.bytes).subspan(offset), v);
}

std::uint32_t triggerTime(const OscilloscopeChannelSettings& channel, double sampleFrequency) {
    // rowFor has already limited the kind to 8, so its shift is in range; kinds with a kAny row
    // let through conditions of any size, hence the test below 32.
    const bool timed = (kTimedKinds >> channel.triggerKind & 1) != 0 && channel.triggerCondition < 32 &&
                       (kTimedConditions >> channel.triggerCondition & 1) != 0;
    if (!timed)
        return 0;
    double n = std::round(channel.triggerTimes[0] * sampleFrequency);
    n = std::isnan(n) ? kTriggerTimeMin : std::clamp(n, kTriggerTimeMin, kTriggerTimeMax);
    // Condition 1 is loaded one sample short: 1 µs at 100 MHz is 100 samples and gives 99, and the
    // lower limit of 8 becomes 7.
    return static_cast<std::uint32_t>(n) - (channel.triggerCondition == 1 ? 1 : 0);
}

}  // namespace

TriggerBlockVK7 idleTriggerBlockVK7() {
    TriggerBlockVK7 block;
    for (std::size_t t = 0; t < 4; ++t)
        putU16(block, 3 + 2 * t, 0xFFFF);
    return block;
}

TriggerBlockVK7 triggerBlockVK7(const OscilloscopeChannelSettings& channel, const TriggerRequestVK7& request) {
    if (!request.armed || !channel.triggerEnabled)
        return idleTriggerBlockVK7();
    const TriggerRow& row = rowFor(channel.triggerKind, channel.triggerCondition);

    const std::int64_t l0 = fraction(channel.triggerLevels[0]);
    const std::int64_t l1 = fraction(channel.triggerLevels[1]);
    const Levels levels{l0, fraction(channel.triggerHystereses[0]), fraction(channel.triggerHystereses[1]),
                        std::min(l0, l1), std::max(l0, l1)};

    TriggerBlockVK7 block;
    block.bytes[0] = static_cast<std::uint8_t>((request.singleChannelInterleave ? 3 : 1) | row.control);
    block.bytes[1] = row.b1;
    block.bytes[2] = row.b2;
    for (std::size_t t = 0; t < 4; ++t) {
        std::int64_t threshold = value(row.thresholds[t], levels);
        // The divider conversion takes the unclamped threshold, and the clamp comes last because
        // the cast alone would wrap: level 0 less a hysteresis of 655 is -655, which would turn
        // into 64881 instead of 0.
        if (request.ohmDivider)
            threshold = ohmThresholdVK7(*request.ohmDivider, threshold);
        putU16(block, 3 + 2 * t, static_cast<std::uint16_t>(std::clamp<std::int64_t>(threshold, 0, kThresholdMax)));
    }
    block.bytes[11] = row.b11;
    block.bytes[12] = row.b12;
    const std::uint32_t time = triggerTime(channel, request.sampleFrequency);
    for (std::size_t i = 0; i < 4; ++i)
        block.bytes[13 + i] = static_cast<std::uint8_t>(time >> (8 * i));
    block.conditionCode = row.code;
    return block;
}

TriggerInputMasksVK7 triggerInputMasksVK7(const std::vector<TriggerInputSettings*>& inputs) {
    TriggerInputMasksVK7 out;
    for (std::size_t i = 0; i < inputs.size() && i < 6; ++i) {
        if (inputs[i] == nullptr || !inputs[i]->enabled)
            continue;
        // Inputs 0 to 2 take bits 0 to 2 and inputs 3 to 5 take bits 5 to 7; bits 3 and 4 stay
        // clear.
        const auto bit = static_cast<std::uint8_t>(1u << (i < 3 ? i : i + 2));
        out.enabled |= bit;
        if (inputs[i]->kind == 0)
            out.kind0 |= bit;
    }
    return out;
}

}  // namespace Marlix
