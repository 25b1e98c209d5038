/*
 * Encodes the trigger settings into the set-up block. writeTriggerSetUpVK8 first writes the flags
 * and time-out, which an unarmed measurement needs too, then builds a comparator record for each
 * channel with an enabled trigger and finally copies the records into the four slots. kKinds
 * supplies the thresholds and head bytes of a kind, applyKindFlags the shared bytes. Flags,
 * conditions, comparators and times exist once for all channels, so with several triggers the
 * or-ed bits add up while assigned values come from the last channel.
 */
#include "models/vk8/triggerblockvk8.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/byteorder.h"
#include "hardware/oscilloscopeinfo.h"
#include "hardware/triggersettings.h"

namespace Marlix {
namespace {

constexpr std::size_t kTimeOutAt = 47;
constexpr std::size_t kFlagsAt = 51;
constexpr std::size_t kRecordsAt = 52;
// Four records from byte 52 on end at byte 95, directly before the condition byte; a change of
// size or count would move into it.
constexpr std::size_t kTriggerRecordSize = 11;
constexpr std::size_t kConditionAt = 96;
constexpr std::size_t kComparatorAt = 97;
constexpr std::size_t kTimeAt = 99;
constexpr std::size_t kSecondConditionAt = 103;
constexpr std::size_t kSecondComparatorAt = 104;
constexpr std::size_t kSecondTimeAt = 106;
constexpr std::uint8_t kTimeOutInUse = 0x20;
constexpr double kTimeOutSamplesMax = 0xFFFFFFFF;
// Has to stay the index of the last row of kKinds.
constexpr std::uint32_t kKindMax = 8;
// Kinds 2, 3, 5, 6, 7, 8 and conditions 1 to 4 compare against a time.
constexpr std::uint32_t kTimedKinds = 0x3EC;
constexpr std::uint32_t kTimedConditions = 0x1E;
constexpr double kTimeMin = 8;
constexpr double kTimeMax = 0x3FFFFFF;

// The names read as formulas that levelOf evaluates from a channel's two levels and two
// hystereses.
enum class Level { L0, L0MinusH0, L0PlusH0, Lo, Hi, LoMinusH1, HiPlusH0, LoPlusH1, HiMinusH0 };

struct KindRow {
    std::array<Level, 4> thresholds;
    std::array<std::uint8_t, 3> head;  // f, ch, e
};

using L = Level;
// Indexed by the trigger kind, so the order of the rows is fixed. The four thresholds go into the
// record in the order given here.
constexpr std::array<KindRow, 9> kKinds{{
    {{L::L0MinusH0, L::L0MinusH0, L::L0, L::L0}, {13, 160, 33}},
    {{L::L0PlusH0, L::L0PlusH0, L::L0, L::L0}, {13, 5, 33}},
    {{L::Lo, L::Hi, L::Lo, L::Hi}, {9, 32, 0}},
    {{L::Lo, L::Hi, L::Lo, L::Hi}, {5, 128, 0}},
    {{L::L0MinusH0, L::L0PlusH0, L::L0, L::L0}, {13, 36, 33}},
    {{L::LoMinusH1, L::HiPlusH0, L::Lo, L::Hi}, {9, 32, 0}},
    {{L::LoPlusH1, L::HiMinusH0, L::Lo, L::Hi}, {5, 129, 3}},
    {{L::L0PlusH0, L::L0, L::L0, L::L0PlusH0}, {1, 129, 1}},
    {{L::L0MinusH0, L::L0, L::L0, L::L0MinusH0}, {1, 32, 1}},
}};

// Lo and Hi are sorted, so the two levels may be set in either order: 0.6 and 0.4 give lo 0.4 and
// hi 0.6. The hystereses are not swapped along with them: h0 goes with hi and h1 with lo, so h0 =
// 0.05 makes HiPlusH0 0.65.
double levelOf(Level which, const OscilloscopeChannelSettings& c) {
    const double l0 = c.triggerLevels[0];
    const double h0 = c.triggerHystereses[0];
    const double h1 = c.triggerHystereses[1];
    const double lo = std::min(c.triggerLevels[0], c.triggerLevels[1]);
    const double hi = std::max(c.triggerLevels[0], c.triggerLevels[1]);
    switch (which) {
        case L::L0: return l0;
        case L::L0MinusH0: return l0 - h0;
        case L::L0PlusH0: return l0 + h0;
        case L::Lo: return lo;
        case L::Hi: return hi;
        case L::LoMinusH1: return lo - h1;
        case L::HiPlusH0: return hi + h0;
        case L::LoPlusH1: return lo + h1;
        case L::HiMinusH0: return hi - h0;
    }
    return l0;
}

using TriggerRecord = std::array<std::uint8_t, kTriggerRecordSize>;

// Needs non-null settings and a kind the caller has checked. The three head bytes are followed by
// four little-endian codes at offsets 3, 5, 7 and 9, which fills the 11 bytes exactly.
TriggerRecord triggerRecordOf(const TriggerChannelVK8& channel, std::int64_t zeroCode) {
    const OscilloscopeChannelSettings& c = *channel.settings;
    const KindRow& row = kKinds.at(c.triggerKind);
    TriggerRecord record{row.head[0], row.head[1], row.head[2]};
    for (std::size_t i = 0; i < 4; ++i) {
        double fraction = levelOf(row.thresholds[i], c);
        // Converts the level with its hysteresis already applied, so the hysteresis is given in
        // the same scale as the level and not in that of the converted fraction.
        if (const auto& ohm = channel.ohm)
            fraction = ohmLevelFractionVK8(ohm->network, fraction, ohm->ohms, ohm->voltsRange, ohm->safeGround);
        writeLE16(std::span(record).subspan(3 + 2 * i, 2),
                             triggerThresholdCodeVK8(fraction, channel.fullScaleCount, zeroCode));
    }
    return record;
}

// Clears bit 2 and leaves bit 4 set: 0x25 becomes 0x31. Unlike the or-ed flags, this can take back
// a bit 2 set for an earlier channel.
std::uint8_t clearTimed(std::uint8_t flags) {
    return static_cast<std::uint8_t>((flags & 0xEB) | 0x10);
}

// The block flags of a kind and condition; n counts the comparators a channel has (1, 2 or 4).
void applyKindFlags(std::uint32_t kind, std::uint32_t condition, std::uint8_t n, SetUpBlockVK8& b) {
    // Or-ing keeps the channel-count bits, the time-out bit and whatever earlier channels added;
    // the comparator pair below is overwritten instead.
    const auto orInto = [&b](std::size_t at, unsigned bits) { b[at] = static_cast<std::uint8_t>(b[at] | bits); };
    const auto comparators = [&b](std::size_t at, std::uint8_t first, std::uint8_t second) {
        b[at] = first;
        b[at + 1] = second;
    };
    switch (kind) {
        case 2:
        case 3:
            // Condition 0 is the plain window trigger and changes no byte. Condition 2 is the one
            // timed form accepted here; any other value throws.
            if (condition == 2) {
                orInto(kFlagsAt, 0x0C);
                orInto(kConditionAt, (kind == 2 ? 0x28U : 0x48U) | n);
                comparators(kComparatorAt, kind == 2 ? 34 : 136, 0);
            } else if (condition != 0) {
                throw std::runtime_error(kind == 2 ? "Should not happen! tkInsideWindow"
                                                   : "Should not happen! tkOutsideWindow");
            }
            return;
        case 5:
        case 6:
            if (condition > 2)
                throw std::runtime_error("Should not happen!");
            // Written for condition 0 as well, which then leaves the condition byte alone.
            comparators(kComparatorAt, kind == 5 ? 136 : 34, 0);
            if (condition == 1)
                orInto(kConditionAt, (kind == 5 ? 64U : 32U) | n);
            else if (condition == 2)
                orInto(kConditionAt, (kind == 5 ? 72U : 40U) | n);
            return;
        case 7:
        case 8:
            // These two kinds have no untimed form, so condition 0 throws too.
            if (condition < 1 || condition > 4)
                throw std::runtime_error("Should not happen!");
            comparators(kComparatorAt, kind == 7 ? 128 : 4, 2);
            comparators(kSecondComparatorAt, kind == 7 ? 128 : 4, 2);
            // The flags byte starts with bit 2 set for any channel count, so clearTimed makes a
            // visible difference: for one channel without a time-out, 5 becomes 0x11, while or-ing
            // 0x14 gives 0x15.
            if (condition == 1) {
                if (kind == 7)
                    orInto(kFlagsAt, 0x14);
                else
                    b[kFlagsAt] = clearTimed(b[kFlagsAt]);
            } else if (condition <= 3) {
                orInto(kFlagsAt, 0x14);
                orInto(kConditionAt, 8);
            } else {
                orInto(kSecondConditionAt, 8);
                b[kFlagsAt] = clearTimed(b[kFlagsAt]);
            }
            // Both condition bytes carry the comparator count. With one channel, condition 2
            // yields 9 in the first and 1 in the second; condition 4 yields 1 and 9.
            orInto(kConditionAt, n);
            orInto(kSecondConditionAt, n);
            return;
        default:
            return;
    }
}

// Limits the time to 8 to 0x3FFFFFF samples: 1 µs at 100 MHz is 100, while 10 ns would be 1 and is
// raised to 8. NaN gives the minimum.
std::uint32_t timeSamples(double seconds, double frequency) {
    const double samples = std::nearbyint(seconds * frequency);
    return static_cast<std::uint32_t>(std::isnan(samples) ? kTimeMin : std::clamp(samples, kTimeMin, kTimeMax));
}

// The result counts granules: 0.5 s at 1 MHz with granularity 8 is 62500. Zero, negative and NaN
// time-outs give 0, whereas a positive one shorter than a granule gives 1, so it stays distinct
// from 0.
std::uint32_t timeOutSamples(const TriggerSetUpRequestVK8& request) {
    if (request.connectionTest || !(request.timeOut > 0))
        return 0;
    const double samples = std::trunc(request.timeOut * request.sampleFrequency / request.granularity);
    return static_cast<std::uint32_t>(std::isnan(samples) ? 1.0 : std::clamp(samples, 1.0, kTimeOutSamplesMax));
}

// Which channel's record each of the four slots holds.
std::array<std::optional<std::uint32_t>, 4> slotChannels(std::span<const std::uint32_t> active) {
    // With one or two channels the spare slots repeat a channel: active channels 1 and 3 fill the
    // slots as 1, 1, 3, 3. Otherwise the slot number is the channel number, whichever channels are
    // active.
    if (active.size() == 1)
        return {active[0], active[0], active[0], active[0]};
    if (active.size() == 2)
        return {active[0], active[0], active[1], active[1]};
    return {0U, 1U, 2U, 3U};
}

// Bits 0 and 1 the enabled lines EXT 1 and EXT 2, bits 4 and 5 those of them that are marked.
template <class Line, class Marked>
std::uint8_t externalLineBits(const std::vector<Line*>& lines, Marked marked) {
    std::uint8_t out = 0;
    // Lines past the second are ignored and null entries skipped. Both enabled with only EXT 2
    // marked gives 0x23; a marked line that is disabled adds nothing.
    for (std::size_t i = 0; i < std::min<std::size_t>(lines.size(), 2); ++i)
        if (lines[i] != nullptr && lines[i]->enabled)
            out = static_cast<std::uint8_t>(out | 1U << i | (marked(*lines[i]) ? 0x10U << i : 0U));
    return out;
}

}  // namespace

std::uint16_t triggerThresholdCodeVK8(double fraction, std::int64_t fullScaleCount, std::int64_t zeroCode) {
    // Stretches the distance from the middle by the ratio of the two counts: 24000 against 32000
    // gives 0.75, so a fraction of 0.75 becomes 0.6875 and the code 45056. A zero code of 0 avoids
    // the division and puts finite fractions at 32768.
    const double scale = zeroCode != 0 ? static_cast<double>(fullScaleCount) / static_cast<double>(zeroCode) : 0.0;
    const double code = std::nearbyint((scale * (fraction - 0.5) + 0.5) * 65536.0);
    return static_cast<std::uint16_t>(std::isnan(code) ? 0.0 : std::clamp(code, 0.0, 65535.0));
}

void writeTriggerSetUpVK8(const TriggerSetUpRequestVK8& request, SetUpBlockVK8& block) {
    const std::size_t count = request.active.size();
    const std::uint8_t n = count <= 1 ? 1 : count == 2 ? 2 : 4;
    // Assigned, not or-ed, so it has to precede applyKindFlags, which builds on these bits.
    block[kFlagsAt] = count <= 1 ? 5 : count == 2 ? 6 : 7;
    // Only -1 outside a connection test leaves the bit clear. A connection test or a time-out of 0
    // sets it together with a count of 0.
    if (request.timeOut != -1.0 || request.connectionTest)
        block[kFlagsAt] = static_cast<std::uint8_t>(block[kFlagsAt] | kTimeOutInUse);
    writeLE32(std::span(block).subspan(kTimeOutAt, 4), timeOutSamples(request));
    if (!request.armed)
        return;

    std::array<std::optional<TriggerRecord>, 4> records;
    for (std::size_t c = 0; c < request.channels.size(); ++c) {
        const TriggerChannelVK8& channel = request.channels[c];
        if (channel.settings == nullptr || !channel.settings->triggerEnabled)
            continue;
        const OscilloscopeChannelSettings& s = *channel.settings;
        // Checked before the table lookup and the shift by the kind below, both of which rely on a
        // kind of at most 8.
        if (s.triggerKind > kKindMax)
            throw std::runtime_error("Trigger kind not supported!");
        records[c] = triggerRecordOf(channel, request.zeroCode);
        applyKindFlags(s.triggerKind, s.triggerCondition, n, block);
        // The bound on the condition comes first because shifting a 32-bit value by 32 or more is
        // undefined. Untimed conditions leave the time bytes untouched.
        if ((kTimedKinds >> s.triggerKind & 1U) != 0 && s.triggerCondition < 32 &&
            (kTimedConditions >> s.triggerCondition & 1U) != 0) {
            writeLE32(std::span(block).subspan(kTimeAt, 4),
                                 timeSamples(s.triggerTimes[0], request.sampleFrequency));
            writeLE32(std::span(block).subspan(kSecondTimeAt, 4),
                                 timeSamples(s.triggerTimes[1], request.sampleFrequency));
        }
    }
    const auto slots = slotChannels(request.active);
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        // A slot whose channel has no enabled trigger keeps the bytes it had. An active channel
        // number above 3 makes at() throw std::out_of_range.
        if (!slots[slot] || !records.at(*slots[slot]))
            continue;
        const TriggerRecord& record = *records[*slots[slot]];
        std::copy(record.begin(), record.end(), block.begin() + static_cast<std::ptrdiff_t>(kRecordsAt + kTriggerRecordSize * slot));
    }
}

std::uint8_t triggerInputByteVK8(const std::vector<TriggerInputSettings*>& inputs) {
    return externalLineBits(inputs, [](const TriggerInputSettings& input) { return input.kind == 0; });
}

std::uint8_t triggerOutputByteVK8(const std::vector<TriggerOutputSettings*>& outputs) {
    return externalLineBits(outputs, [](const TriggerOutputSettings& output) { return output.event == 4; });
}

}  // namespace Marlix
