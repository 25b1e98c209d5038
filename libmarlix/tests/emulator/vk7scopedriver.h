/*
 * Turns one plain description of a measurement, ScopeSetUp, into the register writes and command
 * bytes that start it, and later interprets what comes back. The same description must be passed
 * to setUpMeasurement, readTriggers and recordOf, because granule, memory layout and corrections
 * are worked out from it and not read from the instrument. Control runs in that order: set up, let
 * the measurement finish, read the triggers, then hand one SegmentTrigger to recordOf to cut its
 * record from the sample memory. Failed transfers show up as a false or empty result or as a
 * failed test expectation.
 */
#pragma once
// The emulated VK7 oscilloscope driven through the controller as the library drives it: a
// measurement set up (clock, converter, trims, front ends, offsets, FPGA registers and the 63-byte
// packet, written here from their layouts), the registers of each segment read back into the
// trigger's memory position, time, stamp and source, and the sample memory read by address.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/vk7/vk7scopemodel.h"
#include "vk7chipdriver.h"

namespace Marlix::Testing {

// Indexed by range, 0 to 8. Every code leaves the top bit and the two lowest bits clear, where
// setUpMeasurement puts the coupling and the resistance source.
constexpr std::array<uint8_t, 9> kRangeCodes = {16, 20, 24, 32, 36, 40, 64, 68, 72};

// A channel's 17-byte trigger block and its condition code; off by default.
struct TriggerBlock {
    // Zero switches the block off whatever the other fields hold; setUpPacket adds the low bits
    // only to a nonzero value.
    uint8_t control = 0;
    uint8_t b1 = 0, b2 = 0, b11 = 0, b12 = 0;
    std::array<uint16_t, 4> thresholds{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    uint32_t time = 0;
    // Travels apart from the 17 bytes, in register 0x6F or 0x70.
    uint8_t condition = 0;
};

inline uint16_t levelCode(double fraction) {
    return static_cast<uint16_t>(std::clamp(std::lround(65535.0 * fraction), 0L, 65535L));
}

// Kind 0 (rising) or 1 (falling) at a level with a hysteresis, fractions of the range.
inline TriggerBlock edgeTrigger(int kind, double level, double hysteresis) {
    const long l = std::lround(65535.0 * level);
    const long h = std::lround(65535.0 * hysteresis);
    // The signal has to pass this level before the edge counts again, so it lies below the trigger
    // level for a rising edge and above it for a falling one. Level 0.5 with hysteresis 0.1 gives
    // 32768 - 6554 = 26214 rising and 39322 falling. Clamping keeps a level near the end of the
    // range from wrapping round.
    const auto reset = static_cast<uint16_t>(std::clamp(kind == 0 ? l - h : l + h, 0L, 65535L));
    TriggerBlock block;
    block.control = 0x0C;
    block.b1 = 0x21;
    block.b2 = kind == 0 ? 0xF0 : 0x0F;
    block.thresholds = {reset, reset, levelCode(level), levelCode(level)};
    return block;
}

// The defaults describe a complete two-channel measurement, so a test changes only the fields it
// is about.
struct ScopeSetUp {
    // Indexes tables of four entries, so it must lie within 0 to 3.
    int mode = 3;
    // Must be at least 1, since frequencies and corrections divide by it.
    uint32_t divider = 32;
    uint8_t register4 = 5;  // mode 3: 5 for 16 bits, 1 for 14
    bool eightBits = false;
    std::array<bool, 2> enabled{true, true};
    std::array<int, 2> range{4, 4};
    std::array<bool, 2> dc{true, true};
    std::array<int, 2> source{0, 0};  // resistance source bits
    uint64_t recordLength = 1000;
    // Must not exceed recordLength: setUpPacket subtracts the two as unsigned numbers.
    uint64_t preSamples = 0;
    std::optional<uint64_t> holdOff;  // the pre-samples unless set
    uint16_t segments = 1;
    uint32_t timeOut = 0x80000000;  // register 0x61
    bool triggerEvent = true;       // byte 1 bit 1
    bool ohmTest = false;           // byte 1 bit 6
    uint8_t streamAndCombination = 0;  // byte 1 bits 0 (stream), 4 (combination member), 5 (its master)
    uint8_t triggerInputs = 0;      // register 0x44
    uint8_t inputsOfKind0 = 0;      // register 0x45
    std::array<TriggerBlock, 2> triggers;
    // Set up as calibrated unless these say otherwise.
    int fineCorrection = 0;  // added to every core's calibrated fine trim
    // Replaces the calibrated code on every enabled channel, whatever its range.
    std::optional<uint16_t> offsetCode;

    // Mode 0 counts as single even with both channels enabled, because it puts all eight cores on
    // one input.
    bool single() const { return !(enabled[0] && enabled[1]) || mode == 0; }
    // Samples per channel in one unit of the instrument's counters. Positions, times, hold-off and
    // post-trigger counts are all scaled by it.
    uint32_t granule() const { return single() ? 8 : 4; }
    // Samples in one segment, all channels together. The record gets 248 samples to spare, at
    // least 1024 are taken, and the sum is rounded up to a multiple of 8. Two channels of 1000
    // need 248 + 2000 = 2248; a single record of 1001 needs 1249, which becomes 1256.
    uint64_t memoryLength() const {
        const uint64_t wanted = std::max<uint64_t>(1024, 248 + (single() ? recordLength : 2 * recordLength));
        return (wanted + 7) / 8 * 8;
    }
    // One channel's share of a segment: 1124 of the 2248 samples in the example above. It exceeds
    // recordLength by at least 124, so a record taken round the ring does not overlap itself.
    uint64_t slice() const { return single() ? memoryLength() : memoryLength() / 2; }
    // In mode 0 divider 1 is a case of its own at 500 MHz; from 2 on the base is 250 MHz, so
    // divider 2 gives 125 MHz.
    double sampleFrequency() const {
        if (mode == 0)
            return divider == 1 ? 500e6 : 250e6 / divider;
        return 200e6 / divider;
    }
    // The eight-bit setting overrides the mode's own resolution.
    int bits() const {
        if (eightBits)
            return 8;
        return mode == 3 ? (register4 == 5 ? 16 : 14) : 12;
    }
};

// The fields go separate ways: periods, count, the first half of the row and the nibbles into the
// packet, the mask and the second half of the row into registers 0x6D and 0x69.
struct DividerBytes {
    uint32_t periodsMinusOne = 0;
    uint8_t mask = 0;
    uint8_t count = 0;  // byte 53
    std::array<uint8_t, 8> row{};
    std::array<uint8_t, 4> nibbles{};
};

// The divider and phase fields of a set-up, worked out as the set-up's description of them says.
inline DividerBytes dividerBytes(const ScopeSetUp& s) {
    using Row = std::array<uint8_t, 8>;
    // Per mode, the largest exponent of the splitting factor f; modulus is two to that power.
    constexpr std::array<int, 4> largest = {3, 2, 1, 1};
    constexpr std::array<uint32_t, 4> modulus = {8, 4, 2, 2};
    const bool single = s.single();
    const uint64_t d = s.divider;
    int c = 0;
    uint32_t f = 1;
    // Picks the smallest power of two that is not below the divider, or the mode's largest if none
    // reaches it. In mode 0, divider 3 gives f = 4 and divider 32 gives f = 8; divider 1 keeps f =
    // 1.
    if (d != 1) {
        c = largest[s.mode];
        for (int k = 1; k <= largest[s.mode]; ++k)
            if (d <= (1u << k)) {
                c = k;
                break;
            }
        f = 1u << c;
    }
    DividerBytes out;
    std::array<uint64_t, 4> n{};
    // Spreads d over f turns in whole periods, by differences of rounded-down multiples, so the
    // error does not add up. Divider 5 with f = 2 gives 2, 3, 2, 3.
    for (uint64_t k = 0; k < 4; ++k)
        n[k] = (k + 1) * d / f - k * d / f;
    const uint64_t nmin = *std::min_element(n.begin(), n.end());
    // Marks the turns that last one period longer than the shortest: 2, 3, 2, 3 gives binary 1010.
    for (int k = 0; k < 4; ++k)
        out.mask |= n[k] > nmin ? 1 << k : 0;
    // The shortest turn is zero when the divider is smaller than f, as with 3 and f = 4 (0, 1, 1,
    // 1); the field then stays 0 instead of wrapping.
    out.periodsMinusOne = nmin == 0 ? 0 : static_cast<uint32_t>(nmin - 1);
    std::array<uint8_t, 8> p{};
    // The phase at which sample j falls within a group of modulus samples. Divider 5 in mode 0
    // gives 0, 5, 2, 7, 4, 1, 6, 3.
    for (uint64_t j = 0; j < 8; ++j)
        p[j] = static_cast<uint8_t>(j * d % modulus[s.mode]);
    uint32_t count = f;
    int row = c;
    if (!(s.mode == 0 || (s.mode == 1 && !single))) {
        const uint32_t u = single ? 8 : 4;
        // Where a group holds fewer samples than a granule, more turns are needed to fill it. A
        // single channel in mode 3 with divider 32 has f = 2 and 8 / 2 = 4 groups, so 8 turns and
        // row 3.
        count = f * (u / modulus[s.mode]);
        row = std::countr_zero(count);
        // The pattern is repeated to fill all eight bits: four bits twice here, two bits four
        // times below, where binary 10 becomes 0xAA.
        if (s.mode == 1)
            out.mask = static_cast<uint8_t>(out.mask | out.mask << 4);
        else {
            const uint8_t m = out.mask & 3;
            out.mask = static_cast<uint8_t>(m | m << 2 | m << 4 | m << 6);
        }
    }
    out.count = static_cast<uint8_t>(count - 1);
    // The earlier phase of each pair goes into the low nibble.
    const auto pair = [](int high, int low) { return static_cast<uint8_t>(high << 4 | low); };
    // Each row splits the eight bits of a byte into equal groups, one byte per turn, and unused
    // bytes stay zero. Row r of this table has two to the power r turns; the tables below omit the
    // short rows their set-ups cannot reach, hence the subtractions when they are indexed.
    const std::array<Row, 4> mode0 = {Row{0xFF}, Row{0x33, 0xCC}, Row{0x11, 0x22, 0x44, 0x88},
                                      Row{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
    const std::array<Row, 3> mode1Single = {Row{0x0F, 0xF0}, Row{0x03, 0x0C, 0x30, 0xC0},
                                            Row{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
    const std::array<Row, 2> mode3Single = {Row{0x03, 0x0C, 0x30, 0xC0},
                                            Row{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}};
    const std::array<Row, 2> mode3Two = {Row{0x33, 0xCC}, Row{0x11, 0x22, 0x44, 0x88}};
    // Channel 1's phases start at 4. When it is sampled alone, the shift selects them; with two
    // channels the same 4 is added to the second half of the nibbles.
    const int shift = single && !s.enabled[0] ? 4 : 0;
    if (s.mode == 0) {
        out.row = mode0[row];
        out.nibbles = {pair(p[1], p[0]), pair(p[3], p[2]), pair(p[5], p[4]), pair(p[7], p[6])};
    } else if (s.mode == 1 && !single) {
        out.row = mode0[row];
        out.nibbles = {pair(p[1], p[0]), pair(p[3], p[2]), pair(p[1] + 4, p[0] + 4), pair(p[3] + 4, p[2] + 4)};
    } else if (s.mode == 1) {
        out.row = mode1Single[row - 1];
        const auto q = [&](int j) { return p[j] + shift; };
        out.nibbles = {pair(q(1), q(0)), pair(q(3), q(2)), pair(q(1), q(0)), pair(q(3), q(2))};
    } else if (single) {
        // Four turns is the least possible here, f = 1 times 8 / 2, so the table starts at row 2.
        out.row = mode3Single[row - 2];
        const auto q = [&](int j) { return p[j] + shift; };
        out.nibbles = {pair(q(1), q(0)), pair(q(1), q(0)), pair(q(1), q(0)), pair(q(1), q(0))};
    } else {
        out.row = mode3Two[row - 1];
        out.nibbles = {pair(p[1], p[0]), pair(p[1], p[0]), pair(p[1] + 4, p[0] + 4), pair(p[1] + 4, p[0] + 4)};
    }
    return out;
}

// Least significant byte first. The checked access throws if a field would run past the end of the
// buffer.
inline void putLittle(std::vector<uint8_t>& bytes, std::size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

// Fields not written here stay zero. The offsets are fixed, with the two trigger blocks at 19 and
// 36 and the divider fields from 53.
inline std::vector<uint8_t> setUpPacket(const ScopeSetUp& s, const DividerBytes& divider) {
    std::vector<uint8_t> packet(63, 0);
    packet[0] = 0x05;
    // The trigger event bit is sent only for a single segment, even if the set-up asks for it.
    packet[1] = static_cast<uint8_t>((s.triggerEvent && s.segments == 1 ? 0x02 : 0) | (s.ohmTest ? 0x40 : 0) |
                                     s.streamAndCombination);
    putLittle(packet, 2, divider.periodsMinusOne, 4);
    const bool two = !s.single();
    // Extra samples added to the hold-off before it is turned into granules; they depend on the
    // mode and the number of channels.
    const uint64_t lead = !two ? (s.mode == 0 ? 0 : 8) : (s.mode == 1 ? 12 : 16);
    const uint32_t g = s.granule();
    putLittle(packet, 6, (s.holdOff.value_or(s.preSamples) + lead) / g, 4);
    // The samples after the trigger are rounded up to whole granules so that the record is not cut
    // short, with a margin that is larger when trigger inputs are in use. The defaults give (1000
    // + 3) / 4 = 250, plus 16 is 266.
    const uint64_t post = (s.recordLength - s.preSamples + g - 1) / g + (s.triggerInputs != 0 ? 20 : 16);
    putLittle(packet, 10, post, 4);
    // Inputs in bits 0 to 2 and those in bits 5 to 7 each have a common enabling bit.
    packet[18] = static_cast<uint8_t>(((s.triggerInputs & 7) != 0 ? 0x20 : 0) | ((s.triggerInputs & 0xE0) != 0 ? 0x40 : 0));
    std::array<TriggerBlock, 2> blocks = s.triggers;
    // With one channel sampled, both blocks carry the enabled channel's trigger; the conditions in
    // registers 0x6F and 0x70 are doubled in the same way.
    if (s.single())
        blocks[s.enabled[0] ? 1 : 0] = blocks[s.enabled[0] ? 0 : 1];
    for (int ch = 0; ch < 2; ++ch) {
        const std::size_t at = 19 + 17 * ch;
        const TriggerBlock& b = blocks[ch];
        // An edge block's 0x0C goes out as 0x0F for a single channel and as 0x0D for two.
        packet[at] = b.control == 0 ? 0 : static_cast<uint8_t>(b.control | (s.single() ? 3 : 1));
        packet[at + 1] = b.b1;
        packet[at + 2] = b.b2;
        for (int i = 0; i < 4; ++i)
            putLittle(packet, at + 3 + 2 * i, b.thresholds[i], 2);
        packet[at + 11] = b.b11;
        packet[at + 12] = b.b12;
        putLittle(packet, at + 13, b.time, 4);
    }
    packet[53] = divider.count;
    // Only four of the eight bytes fit here; setUpMeasurement writes the rest to register 0x69.
    std::copy_n(divider.row.begin(), 4, packet.begin() + 54);
    std::copy(divider.nibbles.begin(), divider.nibbles.end(), packet.begin() + 58);
    packet[62] = static_cast<uint8_t>(s.mode | (s.enabled[0] ? 4 : 0) | (s.enabled[1] ? 8 : 0) | (s.eightBits ? 0x10 : 0));
    return packet;
}

// Converter clocked and trimmed as calibrated, front ends and offsets set, registers written; the
// packet's acknowledgement.
inline bool setUpMeasurement(Vk7Bench& bench, const ScopeSetUp& s,
                             const Emulator::Vk7ScopeModel& model = Emulator::Vk7ScopeModel::standard()) {
    // An empty result from programClock counts as success. The clock comes before the converter,
    // and a failure of either leaves the rest untouched.
    if (!programClock(bench, s.mode).empty() || !initAdc(bench, s.mode))
        return false;
    std::array<int, 8> fine{};
    for (int core = 0; core < 8; ++core) {
        // In mode 0 all cores serve one input, so they take channel 0's range; otherwise each
        // group of four follows its own channel.
        const int channel = s.mode == 0 ? 0 : core / 4;
        fine[core] = model.converter.calibratedFine(core, s.range[channel]) + s.fineCorrection;
    }
    setAdcGain(bench, Emulator::kVk7CoarseCentre, fine);
    for (int ch = 0; ch < 2; ++ch) {
        if (!s.enabled[ch])
            continue;
        // Range 4 with DC coupling and no source bits gives 36 + 128 = 0xA4.
        const auto control =
            static_cast<uint8_t>(kRangeCodes[s.range[ch]] | (s.dc[ch] ? 0x80 : 0) | s.source[ch]);
        EXPECT_EQ(bench.i2cWrite(Emulator::kVk7FrontEndAddresses[ch], {2, control}), 0);
        const uint16_t offset = s.offsetCode.value_or(model.calibratedOffsetCode(ch, s.range[ch]));
        // The offset code goes high byte first, unlike the little-endian packet fields.
        EXPECT_EQ(bench.i2cWrite(Emulator::kVk7OffsetConverterAddresses[ch],
                                 {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset)}),
                  0);
    }
    const DividerBytes divider = dividerBytes(s);
    // Packs the second half of the row so that its first byte ends up in the lowest byte of the
    // register.
    uint32_t rowTail = 0;
    for (int i = 0; i < 4; ++i)
        rowTail |= uint32_t{divider.row[4 + i]} << (8 * i);
    bench.writeFpga(4, s.mode == 3 ? s.register4 : 0);
    bench.writeFpga(1, 2);
    bench.writeFpga(0x44, s.triggerInputs);
    bench.writeFpga(0x45, s.inputsOfKind0);
    bench.writeFpga(0x69, rowTail, 4);
    bench.writeFpga(0x6D, divider.mask);
    bench.writeFpga(0x61, s.timeOut, 4);
    bench.writeFpga(0x5B, s.segments, 2);
    // Counted in units of four samples, the same unit as the addresses in recordOf: 2248 samples
    // are written as 562.
    bench.writeFpga(0x5D, static_cast<uint32_t>(s.memoryLength() / 4), 4);
    bench.writeFpga(0x6F, s.triggers[s.single() && !s.enabled[0] ? 1 : 0].condition);
    bench.writeFpga(0x70, s.triggers[s.single() && s.enabled[0] ? 0 : 1].condition);
    bench.writeFpga(0x78, 1);
    // The packet goes last, because the mask, the row's second half, the segment count and the
    // memory length reach the FPGA only through the registers above.
    return bench.command(setUpPacket(s, divider));
}

inline uint32_t readRegister(Vk7Bench& bench, uint16_t reg, int width) {
    const Vk7Bench::Bytes in{0x11, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg), static_cast<uint8_t>(width)};
    // The reply has two bytes ahead of the value, which are skipped below. It is filled with 0xFF
    // so that bytes left unwritten do not pass for zeros.
    Vk7Bench::Bytes out(width + 2, 0xFF);
    EXPECT_TRUE(bench.fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, in, out}));
    uint32_t value = 0;
    // Runs from the last byte down, since the lowest byte comes first. Width may be at most 4 for
    // the result to fit.
    for (int i = width; i-- > 0;)
        value = value << 8 | out[2 + i];
    return value;
}

// The trigger of one segment as the registers tell it, with the set-up's corrections taken off.
struct SegmentTrigger {
    int64_t position = 0;  // memory samples since the segment began
    int64_t time = 0;
    uint16_t stamp = 0;
    bool channel0 = false, channel1 = false;
    std::array<bool, 6> inputs{};  // EXT 1..3, generator start, stop, new period
    bool timedOut = false, forced = false;
    // May be less than the pre-samples asked for when the trigger came early; recordOf then starts
    // the record later.
    int64_t validPreSamples = 0;
};

// The delay of an external or generator trigger, in samples per channel. It has a part that
// shrinks with the divider and a fixed part; the low bits of x add the phase where it matters.
inline int64_t inputCorrection(bool generator, const ScopeSetUp& s, uint8_t x) {
    constexpr std::array<int, 4> a = {132, 66, 33, 64};
    constexpr std::array<int, 4> b = {32, 16, 16, 16};
    // Phase bits that are all ones count as -1, one sample early, and not as the highest phase.
    constexpr std::array<int, 4> p3 = {0, 1, 2, -1};
    constexpr std::array<int, 8> p7 = {0, 1, 2, 3, 4, 5, 6, -1};
    const int64_t d = s.divider;
    const bool single = s.single();
    // Mode 3 with divider 32 gives 64 / 32 + 16 = 18. For two channels, phase 1 and an external
    // input, the steps below make it 18 + 1 - 4 = 15.
    int64_t v = std::llround(a[s.mode] / static_cast<double>(d)) + b[s.mode];
    if (s.mode == 0)
        return v + (generator ? 15 : 12);
    // In mode 1 the phase counts only for divider 5; the other dividers return here with a fixed
    // amount.
    if (s.mode == 1 && d != 5)
        return v + (d != 1 ? 0 : single ? (generator ? 21 : 20) : (generator ? 7 : 5));
    if (s.mode == 1)
        return v + (single ? p7[x & 7] + 18 : p3[x & 3] + 2);
    if (single) {
        v += p7[x & 7];
        if (generator)
            return v + (d == 2 ? 5 : d == 4 ? 10 : d == 8 ? 13 : d == 10 ? 14 : d <= 40 ? 15 : 16);
        return v + (d == 2 ? 4 : d == 4 ? 9 : d == 8 ? 11 : d >= 10 && d <= 40 ? 12 : 13);
    }
    v += p3[x & 3];
    if (generator)
        return v + (d == 2 ? -11 : d == 4 ? -6 : d == 8 ? -3 : d >= 10 && d <= 19 ? -2 : d >= 20 && d <= 100 ? -1 : 0);
    return v + (d == 2 ? -12 : d == 4 ? -7 : d == 8 ? -5 : d >= 10 && d <= 40 ? -4 : -3);
}

// Register 10 when there are several segments, then per segment registers 2, 12, 1, 9, 16, 20 and
// 22; awaited: the set-up awaited a trigger, so the sources' delays come off.
inline std::vector<SegmentTrigger> readTriggers(Vk7Bench& bench, const ScopeSetUp& s, bool awaited = true) {
    int64_t count = 1;
    // The register tells how many segments are still missing, so a measurement that stopped early
    // gives only the finished ones.
    if (s.segments > 1)
        count = s.segments - static_cast<int64_t>(readRegister(bench, 10, 2));
    const int64_t g = s.granule();
    const auto l = static_cast<int64_t>(s.memoryLength());
    std::vector<SegmentTrigger> out;
    for (int64_t k = 0; k < count; ++k) {
        // No segment number is sent: each pass reads the same registers again and its values are
        // taken as the next segment's, so the reads of a pass belong together.
        const uint32_t q = readRegister(bench, 2, 4);
        const uint32_t time = readRegister(bench, 12, 4);
        const uint32_t phases = readRegister(bench, 1, 1);
        const uint32_t ext = readRegister(bench, 9, 1);
        const uint32_t gen = readRegister(bench, 16, 1);
        const uint32_t state = readRegister(bench, 20, 1);
        const uint32_t stamp = readRegister(bench, 22, 2);
        SegmentTrigger t;
        // The low 24 bits count down within the segment and l / 8 granules make one slice, so the
        // difference is the distance from the start. A channel trigger takes two granules more to
        // arrive. With l = 2248, a count of 100 and a phase set, 281 - 100 - 7 = 174 granules, or
        // 696 samples for two channels.
        int64_t off = l / 8 - static_cast<int64_t>(q & 0xFFFFFF) - (phases != 0 ? 7 : 5);
        // Bit 24 adds one more slice to the distance.
        if ((q >> 24 & 1) != 0)
            off += l / 8;
        t.position = off * g;
        t.time = static_cast<int64_t>(time) * g;
        t.stamp = static_cast<uint16_t>(stamp - (phases != 0 ? 2 * g : 0));
        if (awaited) {
            int64_t correction = 0;
            if (phases != 0) {
                int found = -1;
                // The lowest set bit is the earliest sample of the granule at which the channel
                // triggered.
                for (int bit = 0; bit < g && found < 0; ++bit)
                    if ((phases >> bit & 1) != 0)
                        found = bit;
                if (found >= 0)
                    (s.enabled[0] ? t.channel0 : t.channel1) = true;
                // With two channels, bits 4 to 7 hold channel 1's phases. The earlier channel is
                // the source and a tie leaves both flags set. Phases 0x24 mean sample 2 on channel
                // 0 and sample 1 on channel 1, so channel 0 is cleared and 1 is kept.
                for (int bit = 4; s.enabled[0] && s.enabled[1] && bit < 4 + g; ++bit) {
                    if ((phases >> bit & 1) == 0)
                        continue;
                    t.channel1 = true;
                    if (found < 0 || bit - 4 < found) {
                        t.channel0 = false;
                        found = bit - 4;
                    }
                    break;
                }
                if (found >= 0)
                    t.time += found;
                // For channel triggers this correction goes into the time as well; for the other
                // sources only position and stamp take it.
                correction = s.mode == 0 ? 0 : s.mode == 1 ? (s.divider == 1 ? (s.single() ? 8 : 0) : g) : g;
                t.time += correction;
            } else if ((gen & 0x38) != 0 || (ext & 0x38) != 0) {
                // The generator takes precedence when both registers report a source. Bits 3 to 5
                // name the source, and the low bits are the phase that inputCorrection uses.
                const bool generator = (gen & 0x38) != 0;
                const uint32_t x = generator ? gen : ext;
                for (int i = 0; i < 3; ++i)
                    t.inputs[(generator ? 3 : 0) + i] = (x >> (3 + i) & 1) != 0;
                correction = inputCorrection(generator, s, static_cast<uint8_t>(x));
            } else if ((state & 3) != 0) {
                correction = g;
            }
            t.position += correction;
            // The stamp is 16 bits wide and wraps, so it is cut back after each change.
            t.stamp = static_cast<uint16_t>(t.stamp + correction);
        }
        t.timedOut = (state & 2) != 0;
        t.forced = (state & 1) != 0;
        // The first 24 samples of a segment are not counted as usable history.
        t.validPreSamples = t.position - 24;
        out.push_back(t);
    }
    return out;
}

// Command 0x03 with selector, address and count, 16-bit words.
inline std::optional<std::vector<uint16_t>> readMemory(Vk7Bench& bench, uint8_t selector, uint32_t address,
                                                       uint32_t count) {
    Vk7Bench::Bytes in(11, 0);
    in[0] = 0x03;
    in[1] = selector;
    putLittle(in, 2, address, 4);
    putLittle(in, 6, count, 4);
    in[10] = 2;
    Vk7Bench::Bytes none;
    // Three exchanges in a fixed order: the command, the samples over the data pipe, then the
    // two-byte reply. If any is refused the result is empty.
    if (!bench.fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, in, none}))
        return std::nullopt;
    Vk7Bench::Bytes data(2 * std::size_t{count});
    if (!bench.fx2->handle({Emulator::ControllerPipe::Fx2DataRead, {}, {}, data}))
        return std::nullopt;
    Vk7Bench::Bytes reply(2, 0xFF);
    if (!bench.fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, {}, reply}))
        return std::nullopt;
    std::vector<uint16_t> words(count);
    for (uint32_t i = 0; i < count; ++i)
        words[i] = static_cast<uint16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return words;
}

// The record of a segment as the block fetch takes it: preSamples before the trigger position,
// then the rest, round the segment's memory.
inline std::vector<uint16_t> recordOf(Vk7Bench& bench, const ScopeSetUp& s, int channel, uint16_t segment,
                                      const SegmentTrigger& trigger) {
    const uint64_t slice = s.slice();
    // Selector 0 reads the memory as one channel; 1 and 2 pick channel 0 or 1 out of shared
    // memory.
    const uint8_t selector = s.single() ? 0 : static_cast<uint8_t>(channel + 1);
    const auto address = static_cast<uint32_t>(uint64_t{segment} * s.memoryLength() / 4);
    // Fetches the channel's whole share of the segment, because the record may start near its end
    // and continue at its beginning.
    const auto memory = readMemory(bench, selector, address, static_cast<uint32_t>(slice));
    EXPECT_TRUE(memory);
    if (!memory)
        return {};
    // A trigger at position 100 has 76 valid samples before it, so a request for 200 is cut to 76
    // and the record starts at 24. It keeps its full length and runs on further past the trigger.
    const int64_t pre = std::min<int64_t>(trigger.validPreSamples, static_cast<int64_t>(s.preSamples));
    // The remainder of a negative number is negative in C++, so the slice is added and the
    // remainder taken again: -4 in a slice of 1124 becomes 1120.
    const auto first = static_cast<uint64_t>(((trigger.position - pre) % static_cast<int64_t>(slice) +
                                              static_cast<int64_t>(slice)) % static_cast<int64_t>(slice));
    std::vector<uint16_t> record(s.recordLength);
    for (uint64_t i = 0; i < s.recordLength; ++i)
        record[i] = (*memory)[(first + i) % slice];
    return record;
}

}  // namespace Marlix::Testing
