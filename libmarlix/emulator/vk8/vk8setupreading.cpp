/*
 * Decodes a set-up block into a reading, or stops at the first contradiction with a reason in
 * error. The resolution is read first, then the active channels are worked out, the routing and
 * clock are checked against them, and front ends, lengths and trigger records follow. The helpers
 * share one Vk8SetUpReading that fills up step by step, so their order matters: later ones use the
 * mode, channel count and enabled flags that earlier ones stored. Tables per converter mode give
 * the limits that most of these checks compare with.
 */
#include "emulator/vk8/vk8setupreading.h"

#include <algorithm>
#include <bit>
#include <map>

#include "emulator/byteorder.h"
#include "emulator/vk8/vk8triggerregisters.h"

namespace Marlix::Emulator {
namespace {

// Per converter mode: the clock it is rated for, its data lanes, the channels its cores serve and
// the dividers of its sample clock.
struct ModeFacts {
    double ratedClock;
    uint32_t lanes;
    uint32_t channels;
    std::vector<uint32_t> dividers;
};

// These tables are never destroyed: an exiting process's instrument threads may still read a set-up.
const ModeFacts& factsOf(uint32_t mode) {
    static const auto* const facts = new std::array<ModeFacts, 6>{{
        {1e9, 8, 1, {1, 2, 4, 8}},
        {5e8, 4, 2, {1, 2, 4}},
        {2e8, 2, 4, {1, 2}},
        {5e8, 8, 1, {1, 2, 4, 8}},
        {2e8, 4, 2, {1, 2, 4}},
        {2e8, 2, 4, {1, 2}},
    }};
    // at() throws for a mode above 5 instead of reading past the table.
    return facts->at(mode);
}

// With fewer channels than the mode serves, the lanes are decimated on top of the divider.
constexpr std::array<uint32_t, 5> kSparseLaneFactor{8, 8, 4, 2, 2};
// The converter's input-select code of each channel.
constexpr std::array<uint8_t, 4> kSelectCodes{16, 8, 4, 2};
// The control word and offset of a unit at rest. Its bits 0x2400 are also the code of the 80 V
// range, so the range alone does not tell a resting unit from an enabled one.
constexpr uint32_t kDisabledWord = 0x82400;
constexpr uint16_t kDisabledOffset = 2048;
// Every enabled channel's front end while the synchronisation input is on: the widest bandwidth.
constexpr uint32_t kSyncWord = 0x182600;

// The keys are what remains of a control word under the mask 0xE600. kSyncWord leaves 0x2600
// there, which is no key, so a synchronised channel has no range.
const std::map<uint32_t, double>& rangeBits() {
    static const auto* const ranges = new std::map<uint32_t, double>{
        {0x8200, 0.2}, {0x8000, 0.4}, {0x8400, 0.8}, {0x4200, 2.0}, {0x4000, 4.0},
        {0x4400, 8.0}, {0x2200, 20.0}, {0x2000, 40.0}, {0x2400, 80.0},
    };
    return *ranges;
}

std::string text(const std::string& what, uint32_t value) {
    return what + " " + std::to_string(value);
}

// The channel whose input-select code it is.
std::optional<uint32_t> channelOfCode(uint8_t code) {
    for (uint32_t c = 0; c < kSelectCodes.size(); ++c)
        if (kSelectCodes[c] == code)
            return c;
    return std::nullopt;
}

// Cores 2i and 2i + 1 sample the input that select byte i names (X low, X high, Y low, Y high).
std::array<std::vector<uint32_t>, kVk8Channels> coresOf(const std::array<uint16_t, 2>& selects) {
    std::array<std::vector<uint32_t>, kVk8Channels> cores;
    for (uint32_t i = 0; i < 4; ++i) {
        // Select word 0 holds bytes 0 and 1, low byte first. A first word of 0x0810 gives code 16
        // and then 8: channel 0 gets cores 0 and 1, channel 1 gets cores 2 and 3. A code repeated
        // in several bytes adds its core pairs to the same channel, and an unknown code leaves its
        // two cores unassigned.
        const auto code = static_cast<uint8_t>(selects[i / 2] >> (8 * (i % 2)));
        if (const auto c = channelOfCode(code)) {
            cores[*c].push_back(2 * i);
            cores[*c].push_back(2 * i + 1);
        }
    }
    return cores;
}

struct Routing {
    std::array<uint8_t, 8> phases{};
    std::array<uint8_t, 8> masks{};
    std::array<uint8_t, 8> lanes{};
};

// Phases and lanes are packed two to a byte, the even slot in the low nibble: a byte 22 of 0x10
// gives slot 0 phase 0 and slot 1 phase 1. The block's size must have been checked before, since
// the offsets are fixed.
Routing routingOf(std::span<const uint8_t> b) {
    Routing r;
    for (std::size_t i = 0; i < 4; ++i) {
        r.phases[2 * i] = b[22 + i] & 0x0F;
        r.phases[2 * i + 1] = b[22 + i] >> 4;
        r.lanes[2 * i] = b[34 + i] & 0x0F;
        r.lanes[2 * i + 1] = b[34 + i] >> 4;
    }
    std::copy_n(b.begin() + 26, 8, r.masks.begin());
    return r;
}

// The channels the block's count, the converter's inputs and the routing say are active.
bool findActive(const Vk8SetUpInputs& in, const Routing& routing, bool stream, Vk8SetUpReading& out,
                std::string& error) {
    const ModeFacts& facts = factsOf(out.mode);
    const uint32_t count = out.activeCount;
    if (count > facts.channels) {
        error = text("active channels " + std::to_string(count) + " in converter mode", out.mode);
        return false;
    }
    // A combination's member with every channel off measures nothing but still triggers and
    // completes with the others, or streams nothing on their clock; an instrument on its own has
    // nothing to measure.
    if (count == 0) {
        if (!in.combinationMember)
            error = "no active channel outside a combination";
        return in.combinationMember;
    }
    // In modes that serve one or two channels, the input selects alone tell which channels are
    // active. In four-channel modes the count, the phases or the front ends decide, and the
    // selects only have to confirm that each chosen channel has cores.
    const auto cores = coresOf(in.inputSelects);
    std::vector<uint32_t> active;
    if (facts.channels < 4) {
        for (uint32_t c = 0; c < kVk8Channels; ++c)
            if (!cores[c].empty())
                active.push_back(c);
    } else if (count == 4) {
        active = {0, 1, 2, 3};
    } else if (count <= 2) {
        // The phases name the cores of the channels taken: the first's, then the second's.
        active.push_back(routing.phases[0] / 2U);
        // A stream names its second channel in slot 1, a block measurement in slot 4. Halving the
        // core number gives the channel, so a phase of 6 there means channel 3.
        if (count == 2)
            active.push_back(routing.phases[stream ? 1 : 4] / 2U);
    } else {
        // The channel left out has its unit's resting front end; synchronised, its offset differs.
        for (uint32_t c = 0; c < kVk8Channels; ++c)
            if (in.frontEnds[c].controlWord != kDisabledWord ||
                (in.frontEnds[c].offset != kDisabledOffset && !out.combiSync))
                active.push_back(c);
    }
    // Two phases that name the same channel collapse into one entry here, so the comparison with
    // the count below refuses them.
    std::sort(active.begin(), active.end());
    active.erase(std::unique(active.begin(), active.end()), active.end());
    if (active.size() != count) {
        error = text("the converter's inputs and the routing carry a different number of channels than", count);
        return false;
    }
    for (const uint32_t c : active) {
        // A phase nibble can be as large as 15 and so name channel 7. checkRouting has not run
        // yet, so the bound is tested before cores is indexed.
        if (c >= kVk8Channels || cores[c].empty()) {
            error = text("no converter input samples channel", c);
            return false;
        }
        out.channels[c].enabled = true;
        out.channels[c].lanes = cores[c];
    }
    return true;
}

bool checkRouting(const Routing& r, uint32_t mode, Vk8SetUpReading& out, std::string& error) {
    const ModeFacts& facts = factsOf(mode);
    for (std::size_t x = 0; x < 8; ++x) {
        // With eight lanes slot x must take lane x; with four the slots must read 0, 2, 4, 6, 0,
        // 2, 4, 6; with two each slot may take lane 0 or 4.
        const bool lanesFit = facts.lanes == 8   ? r.lanes[x] == x
                              : facts.lanes == 4 ? r.lanes[x] == 2 * (x % 4)
                                                 : (r.lanes[x] == 0 || r.lanes[x] == 4);
        if (!lanesFit || r.phases[x] >= 8) {
            error = text("lanes or phases the converter mode cannot carry in slot", static_cast<uint32_t>(x));
            return false;
        }
    }
    // Each sample position belongs to exactly one mask.
    uint32_t covered = 0;
    uint32_t used = 0;
    for (const uint8_t mask : r.masks) {
        if ((covered & mask) != 0) {
            error = "sample masks overlap";
            return false;
        }
        covered |= mask;
        used += mask != 0 ? 1 : 0;
    }
    // All eight positions must be covered by 1, 2, 4 or 8 non-zero masks. 0x0F with 0xF0 passes,
    // while 0x0F, 0x30 and 0xC0 cover everything but are three masks and are refused.
    if (covered != 0xFF || !std::has_single_bit(used)) {
        error = "sample masks do not cover the slots";
        return false;
    }
    // A member with no channel on is left out, because it has no enabled channel that a phase
    // could match. The enabled flags come from findActive, which therefore has to run first.
    if (facts.channels == 4 && out.activeCount != 0 && out.activeCount <= 2) {
        for (const uint8_t phase : r.phases)
            if (!out.channels.at(phase / 2U).enabled) {
                error = text("a phase takes a core of the inactive channel", phase / 2U);
                return false;
            }
    }
    return true;
}

bool readClock(std::span<const uint8_t> b, const Vk8SetUpInputs& in, Vk8SetUpReading& out, std::string& error) {
    const ModeFacts& facts = factsOf(out.mode);
    if (!in.converterClock) {
        error = "the clock chip gives the converter no clock";
        return false;
    }
    out.converterClock = *in.converterClock;
    if (out.converterClock > facts.ratedClock) {
        error = text("the converter clock exceeds what converter mode", out.mode) + " takes";
        return false;
    }
    const uint32_t total = b[20] + 1U;
    const uint32_t sparse =
        out.activeCount < facts.channels ? kSparseLaneFactor.at(out.activeCount) / facts.lanes : 1;
    // Zero is in no mode's list, so it marks a total that the sparse factor does not divide.
    // Converter mode 5 with one active channel has the factor 8 / 2 = 4: a total of 8 gives
    // divider 2, a total of 6 is refused.
    const uint32_t divider = sparse != 0 && total % sparse == 0 ? total / sparse : 0;
    if (std::find(facts.dividers.begin(), facts.dividers.end(), divider) == facts.dividers.end()) {
        error = text("total decimation", total) + " has no divider of the converter mode";
        return false;
    }
    const uint32_t periods = readLE32(b.subspan(16, 4));
    const uint32_t larger = b[21] & 0x0F;
    // A smallest phase of no periods is written as 0, like one of a single period.
    const uint64_t smallest = periods == 0 && larger != 0 ? 0 : uint64_t{periods} + 1;
    // Each set bit of the low nibble makes one of the four phases a period longer. With periods 1
    // and two bits set, the smallest phase is 2 and the sum 4 * 2 + 2 = 10. Divider 2 then makes
    // 20 converter clocks for four samples, or 40 MHz from a 200 MHz clock.
    const uint64_t phaseSum = 4 * smallest + static_cast<uint64_t>(std::popcount(larger));
    // The four phases span divider x phaseSum converter clocks: at least one clock per sample.
    if (divider * phaseSum < 4) {
        error = "phases shorter than a converter clock per sample";
        return false;
    }
    out.sampleFrequency = out.converterClock * 4 / (static_cast<double>(divider) * static_cast<double>(phaseSum));
    // The integer decimation loses its fraction: divider 1 with a phase sum of 6 stores 1, while
    // the sample frequency is computed with the full 1.5.
    out.decimation = static_cast<uint32_t>(divider * phaseSum / 4);
    out.totalDecimation = total;
    out.smallestPhase = static_cast<uint32_t>(smallest);
    // Every averaged sample needs its 16 conversions from a lane's share of the clock. In mode 5,
    // with two lanes and a 200 MHz clock, that is 100 MHz / 16, so 6.25 MHz is the fastest sample
    // rate.
    if (out.conversionsPerSample > 1 &&
        out.sampleFrequency * out.conversionsPerSample > out.converterClock / facts.lanes) {
        error = "16-bit samples faster than the converter can average";
        return false;
    }
    return true;
}

bool readResolution(uint8_t code, Vk8SetUpReading& out, std::string& error) {
    const uint32_t m = out.mode;
    // Codes 6 and 14 share converter mode 5 and differ in the averaging that turns 14 bits into
    // 16.
    const bool fits = (code == 0 && m <= 2) || (code == 3 && (m == 3 || m == 4)) || ((code == 6 || code == 14) && m == 5);
    if (!fits) {
        error = text("resolution code " + std::to_string(code) + " does not fit converter mode", m);
        return false;
    }
    out.resolutionBits = code == 0 ? 8 : code == 3 ? 12 : code == 6 ? 14 : 16;
    out.conversionsPerSample = code == 14 ? 16 : 1;
    return true;
}

bool readFrontEnd(const Vk8FrontEnd& fe, bool sync, uint32_t channel, Vk8ChannelReading& out, std::string& error) {
    const uint32_t word = fe.controlWord;
    out.offset = fe.offset;
    const auto range = rangeBits().find(word & 0xE600);
    if (range != rangeBits().end()) {
        out.rangeVolts = range->second;
        const auto index = std::find(kVk8RangeVolts.begin(), kVk8RangeVolts.end(), range->second);
        out.rangeIndex = static_cast<uint32_t>(index - kVk8RangeVolts.begin());
    } else if (!(sync && word == kSyncWord)) {
        error = text("enabled channel without a range:", channel);
        return false;
    }
    static constexpr std::array<double, 4> kBandwidths{1e8, 5e7, 1.5e8, 2.5e8};
    // Indexed by bits 19 and 20 of the word, not by size: 50 MHz stands at 1 and 100 MHz at 0.
    out.bandwidthHertz = kBandwidths[(word >> 19) & 3];
    // The bits of limits 0 to 3 are 1, 0, 2, 3.
    static constexpr std::array<uint32_t, 4> kBandwidthIndexOfBits{1, 0, 2, 3};
    out.bandwidthIndex = kBandwidthIndexOfBits[(word >> 19) & 3];
    const uint32_t ohm = word & 0x1FF;
    // kSyncWord has bit 0x800 clear, so it must be caught before the next test, which would take
    // it for AC.
    if (sync && word == kSyncWord) {
        // The synchronisation edge reaches the converter past the input's coupling capacitor.
        out.coupling = Vk8Coupling::DC;
    } else if ((word & 0x800) == 0) {
        out.coupling = Vk8Coupling::AC;
    } else if (ohm == 0 || sync) {
        // During synchronisation the drive bits are not interpreted, and a direct path counts as
        // DC whatever they hold.
        out.coupling = Vk8Coupling::DC;
    } else {
        out.coupling = Vk8Coupling::Resistance;
        // The four drive patterns combine two choices: 0x100 and 0x008 run against safe ground,
        // 0x120 and 0x048 do not; 0x008 and 0x048 select sub-range 1, the others 0.
        out.ohmSafeGround = ohm == 0x100 || ohm == 0x008;
        out.ohmSubRange = ohm == 0x008 || ohm == 0x048 ? 1 : 0;
        if (ohm != 0x100 && ohm != 0x008 && ohm != 0x120 && ohm != 0x048) {
            error = text("unknown resistance drive on channel", channel);
            return false;
        }
    }
    // The AC branch above does not look at the drive bits, so a drive without bit 0x800 is refused
    // here.
    if ((word & 0x800) == 0 && ohm != 0) {
        error = text("resistance drive without the direct path on channel", channel);
        return false;
    }
    return true;
}

// A record is three head bytes, which give the shape, followed by four little-endian 16-bit codes.
// Only a record that is zero throughout counts as no trigger; a zero head with any code set is
// refused as unknown.
bool readTrigger(std::span<const uint8_t> record, bool timed, Vk8TriggerRecord& out, std::string& error) {
    for (std::size_t i = 0; i < 4; ++i)
        out.codes[i] = readLE16(record.subspan(3 + 2 * i, 2));
    const std::array<uint8_t, 3> head{record[0], record[1], record[2]};
    using H = std::array<uint8_t, 3>;
    if (head == H{0, 0, 0} && out.codes == std::array<uint16_t, 4>{}) {
        out.shape = Vk8TriggerShape::None;
    } else if (head == H{13, 160, 33}) {
        out.shape = Vk8TriggerShape::Rising;
    } else if (head == H{13, 5, 33}) {
        out.shape = Vk8TriggerShape::Falling;
    } else if (head == H{13, 36, 33}) {
        out.shape = Vk8TriggerShape::AnyEdge;
    } else if (head == H{9, 32, 0} || head == H{5, 128, 0} || head == H{5, 129, 3}) {
        // A plain window and a timed one can carry the same head bytes, so the caller's timed flag
        // decides between them.
        out.shape = timed ? Vk8TriggerShape::TimeQualified : Vk8TriggerShape::Window;
        out.inside = head[0] == 9;
    } else if (head == H{1, 129, 1} || head == H{1, 32, 1}) {
        out.shape = Vk8TriggerShape::TimeQualified;
    } else {
        error = "unknown trigger record bytes";
        return false;
    }
    out.armCode = out.codes[0];
    out.triggerCode = out.codes[2];
    return true;
}

}  // namespace

std::optional<Vk8SetUpReading> readVk8SetUp(const Vk8SetUpInputs& in, std::string& error) {
    const auto b = in.block;
    // The size test comes before everything else because the reads below use fixed offsets, up to
    // byte 111, without a bounds check of their own.
    if (b.size() != kVk8SetUpBlockSize) {
        error = text("set-up block of", static_cast<uint32_t>(b.size())) + " bytes";
        return std::nullopt;
    }
    if (!in.converterMode) {
        error = "the converter is in no mode";
        return std::nullopt;
    }
    Vk8SetUpReading out;
    out.mode = in.converterMode->index;
    // This has to come before the other helpers: it accepts only modes 0 to 5, which keeps their
    // lookups in factsOf within its table, and it sets the conversions per sample that readClock
    // uses.
    if (!readResolution(b[9], out, error))
        return std::nullopt;
    const uint8_t flags = b[11];
    if (flags != 1 && flags != 3 && flags != 4) {
        error = text("measure flags", flags);
        return std::nullopt;
    }
    out.stream = flags == 4;
    out.activeCount = b[10];
    out.combiSync = b[111] != 0;
    const Routing routing = routingOf(b);
    out.slotCores = routing.phases;
    if (!findActive(in, routing, out.stream, out, error) || !checkRouting(routing, out.mode, out, error) ||
        !readClock(b, in, out, error))
        return std::nullopt;
    out.granularity = b[14];
    // The block states the granularity itself, and it must agree with the one that follows from
    // the channel count.
    const uint32_t expectedGranularity = vk8Granularity(out.activeCount);
    if (out.granularity != expectedGranularity) {
        error = text("granularity", out.granularity);
        return std::nullopt;
    }
    for (uint32_t c = 0; c < kVk8Channels; ++c)
        if (out.channels[c].enabled && !readFrontEnd(in.frontEnds[c], out.combiSync, c, out.channels[c], error))
            return std::nullopt;

    out.transferSamples = out.stream ? readLE32(b.subspan(0, 4)) : 0;
    out.postTriggerGranules = readLE32(b.subspan(38, 4));
    out.holdOffGranules = readLE32(b.subspan(42, 4));
    out.timeOutInUse = (b[51] & 0x20) != 0;
    out.timeOutGranules = readLE32(b.subspan(47, 4));
    // Condition flags beyond the comparator count make a window wait for a time as well.
    const bool timed = (b[96] & ~7U) != 0 || (b[103] & ~7U) != 0 || (b[51] & 0x0C) == 0x0C;
    // timed holds for the whole block, so a single time condition turns all window records into
    // time-qualified ones. Record slot starts at byte 52 + 11 * slot, and the last ends at byte
    // 95, right before the first condition flags.
    for (std::size_t slot = 0; slot < out.triggers.size(); ++slot)
        if (!readTrigger(b.subspan(52 + 11 * slot, 11), timed, out.triggers[slot], error))
            return std::nullopt;
    out.triggerInputs = b[110] & 0x03;
    out.triggerInputsOfKind0 = (b[110] >> 4) & 0x03;
    out.triggerOutputs = b[13] & 0x03;
    out.triggerOutputsOfEvent4 = (b[13] >> 4) & 0x03;
    return out;
}

}  // namespace Marlix::Emulator
