/*
 * Decodes a 63-byte set-up packet, with the written registers, front-end bytes and clock state,
 * into a reading of what the instrument will measure. The order matters: the clock mode selects
 * the valid resolutions and interleave rows, the row gives the factor, and the factor is needed to
 * recover the divider. The divider is not stored as such, so candidates are rebuilt, encoded again
 * and compared with what was sent. Contradictory input ends in an empty result with the reason in
 * the error string.
 */
#include "emulator/vk7/vk7setupreading.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {

namespace {

using Row = std::array<uint8_t, 8>;

// Per clock mode 0..3; mode 2 is never locked.
constexpr std::array<uint32_t, 4> kPhaseModulus = {8, 4, 2, 2};
// Logarithms to base 2 of the largest interleave factor: 8 in mode 0, 4 in mode 1, 2 in the
// others.
constexpr std::array<int, 4> kLargestInterleaveIndex = {3, 2, 1, 1};
// Written by the library while the instrument is a combination's member.
constexpr uint16_t kCombiModeRegister = 119;

// One arrangement of a clock mode, its rows ordered by doubling count. A row has as many nonzero
// bytes as its count, and the rest must stay zero because rows are compared whole.
struct PhaseLayout {
    int mode;
    bool singleChannel;
    int firstCountLog2;  // row r selects the interleave count 2^(r + firstCountLog2)
    std::vector<Row> rows;
};

// Never destroyed: an exiting process's instrument threads may still read a set-up meanwhile.
const std::array<PhaseLayout, 5>& phaseLayouts() {
    // Rows recur between modes but not within one, so mode and row together identify the layout.
    // Mode 2 has no entry and would be refused as an unknown row.
    static const auto* const layouts = new std::array<PhaseLayout, 5>{{
        {0, true, 0, {Row{0xFF}, Row{0x33, 0xCC}, Row{0x11, 0x22, 0x44, 0x88},
                      Row{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}},
        {1, false, 0, {Row{0xFF}, Row{0x33, 0xCC}, Row{0x11, 0x22, 0x44, 0x88}}},
        {1, true, 1, {Row{0x0F, 0xF0}, Row{0x03, 0x0C, 0x30, 0xC0},
                      Row{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}},
        {3, true, 2, {Row{0x03, 0x0C, 0x30, 0xC0}, Row{0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}}},
        {3, false, 1, {Row{0x33, 0xCC}, Row{0x11, 0x22, 0x44, 0x88}}},
    }};
    return *layouts;
}

// One accepted combination of trigger bytes and the kind it stands for; b1, b2, b11 and b12 are
// compared with the block's bytes of those positions.
struct TriggerCode {
    int kind;
    uint8_t controlBits;  // ORed onto 1 or 3
    uint8_t b1, b2, b11, b12;
    uint8_t conditionCode;
};

// A kind may have several rows, but no two rows are alike, so their order does not affect the
// match. The control bits stay clear of the low two, which hold the 1 or 3.
constexpr std::array<TriggerCode, 17> kTriggerCodes = {{
    {0, 0x0C, 0x21, 0xF0, 0, 0, 0},       {1, 0x0C, 0x21, 0x0F, 0, 0, 0},
    {2, 0x08, 0, 0x30, 0, 0x22, 0x83},    {2, 0x08, 0, 0x30, 0, 0, 0},
    {3, 0x04, 0, 0xC0, 0, 0x88, 0x85},    {3, 0x04, 0, 0xC0, 0, 0, 0},
    {4, 0x0C, 0x21, 0x3C, 0, 0, 0},       {5, 0x0C, 0x21, 0x24, 0, 0, 0},
    {5, 0x08, 0, 0x24, 0, 0x88, 0x45},    {5, 0x0C, 0x21, 0x24, 0, 0x88, 0x05},
    {6, 0x0C, 0x21, 0x81, 0, 0, 0},       {6, 0x0C, 0x21, 0x81, 0, 0x22, 0x43},
    {6, 0x0C, 0x21, 0x81, 0, 0x22, 0x03}, {7, 0, 0x01, 0x01, 0x02, 0xA0, 0x41},
    {7, 0, 0x01, 0x01, 0x22, 0xA0, 0x01}, {8, 0, 0x01, 0x20, 0x22, 0x04, 0x41},
    {8, 0, 0x11, 0x20, 0x22, 0x04, 0x01},
}};

// A view of the register map, which it does not own, so the map must outlive it. A missing map and
// a register never written both read as 0.
class Registers {
  public:
    explicit Registers(const std::map<uint16_t, uint8_t>* written) : written_(written) {}
    // Registers hold values lowest byte first, so the loop starts at the highest address: 0x34 at
    // 0x5B and 0x12 at 0x5C read as 0x1234. Four bytes are the most that fit.
    uint32_t read(uint16_t address, int bytes) const {
        uint32_t value = 0;
        for (int i = bytes; i-- > 0;)
            value = value << 8 | byte(static_cast<uint16_t>(address + i));
        return value;
    }

  private:
    uint8_t byte(uint16_t address) const {
        if (!written_)
            return 0;
        const auto it = written_->find(address);
        return it == written_->end() ? 0 : it->second;
    }
    const std::map<uint16_t, uint8_t>* written_;
};

// The divider fields as the set-up writes them for divider d, to check the packet against.
struct DividerFields {
    uint32_t periodsMinusOne = 0;
    uint8_t phaseMask = 0;
    // Two phases per byte, the later one in the high four bits, to match packet bytes 58 to 61.
    std::array<uint8_t, 4> nibbles{};
};

DividerFields dividerFields(int mode, bool singleChannel, bool channel1Alone, uint64_t d, uint32_t factor) {
    DividerFields fields;
    // Phase k lasts from k * d / factor to (k + 1) * d / factor, rounded down, so lengths differ
    // by at most one period. For d = 5 and factor 4 they are 1, 1, 1 and 2, which gives a mask of
    // 0b1000.
    std::array<uint64_t, 4> n{};
    for (uint64_t k = 0; k < 4; ++k)
        n[k] = (k + 1) * d / factor - k * d / factor;
    const uint64_t nmin = *std::min_element(n.begin(), n.end());
    uint8_t mask = 0;
    for (int k = 0; k < 4; ++k)
        mask |= n[k] > nmin ? 1 << k : 0;
    fields.periodsMinusOne = nmin == 0 ? 0 : static_cast<uint32_t>(nmin - 1);
    // The same condition decides the factor in readVk7SetUp; the two must stay in step.
    const bool spread = !(mode == 0 || (mode == 1 && !singleChannel));
    if (spread && mode == 1)
        mask |= mask << 4;
    // Two phases fill the eight-bit mask by repetition: 0b10 becomes 0xAA.
    if (spread && mode == 3) {
        const uint8_t m = mask & 3;
        mask = m | m << 2 | m << 4 | m << 6;
    }
    fields.phaseMask = mask;
    // Sample j starts at j * d within the modulus. In mode 0, d = 13 gives 0, 5, 2, 7, 4, 1, 6, 3,
    // so the first byte is 0x50.
    const uint64_t modulus = kPhaseModulus[mode];
    std::array<uint8_t, 8> p{};
    for (uint64_t j = 0; j < 8; ++j)
        p[j] = static_cast<uint8_t>(j * d % modulus);
    const auto pair = [](int high, int low) { return static_cast<uint8_t>(high << 4 | low); };
    if (mode == 0) {
        for (int i = 0; i < 4; ++i)
            fields.nibbles[i] = pair(p[2 * i + 1], p[2 * i]);
    } else if (!singleChannel) {
        // Mode 1 has a modulus of 4 and uses four phases; with a modulus of 2 the first two are
        // repeated.
        const int second = mode == 1 ? 3 : 1;
        const int first = mode == 1 ? 2 : 0;
        // Phases are below 4 here, so adding 4 stays within its four bits. It marks the second
        // half of the bytes with two channels, and every byte when channel 0 is off in the
        // single-channel layout below.
        fields.nibbles = {pair(p[1], p[0]), pair(p[second], p[first]), pair(p[1] + 4, p[0] + 4),
                          pair(p[second] + 4, p[first] + 4)};
    } else {
        const int shift = channel1Alone ? 4 : 0;
        const int second = mode == 1 ? 3 : 1;
        const int first = mode == 1 ? 2 : 0;
        fields.nibbles = {pair(p[1] + shift, p[0] + shift), pair(p[second] + shift, p[first] + shift),
                          pair(p[1] + shift, p[0] + shift), pair(p[second] + shift, p[first] + shift)};
    }
    return fields;
}

// Expects a 17-byte block: control, two codes, four 16-bit thresholds, two more codes and a 32-bit
// time. The condition code comes separately, from a register.
std::optional<Vk7TriggerBlock> readTriggerBlock(std::span<const uint8_t> block, uint8_t conditionCode,
                                               int channel, std::string& error) {
    Vk7TriggerBlock trigger;
    trigger.control = block[0];
    for (int i = 0; i < 4; ++i)
        trigger.thresholds[i] = readLE16(block.subspan(3 + 2 * i, 2));
    trigger.timeSamples = readLE32(block.subspan(13, 4));
    trigger.conditionCode = conditionCode;
    const std::string which = "channel " + std::to_string(channel) + " trigger: ";
    // A trigger that is off must have its codes and time at zero; its thresholds are not checked.
    if (trigger.control == 0) {
        if (block[1] || block[2] || block[11] || block[12] || conditionCode || trigger.timeSamples) {
            error = which + "codes on a trigger that is off";
            return std::nullopt;
        }
        return trigger;
    }
    // The low two bits must be 1 or 3. For instance control 0x0D, 1 with 0x0C, together with 0x21,
    // 0xF0 and zeros elsewhere, is kind 0.
    const uint8_t base = trigger.control & 3;
    for (const TriggerCode& code : kTriggerCodes) {
        if ((base == 1 || base == 3) && trigger.control == (base | code.controlBits) && block[1] == code.b1 &&
            block[2] == code.b2 && block[11] == code.b11 && block[12] == code.b12 &&
            conditionCode == code.conditionCode) {
            trigger.kind = code.kind;
            return trigger;
        }
    }
    error = which + "unknown codes";
    return std::nullopt;
}

std::optional<int> resolutionOf(int mode, uint8_t register4, bool eightBits, std::string& error) {
    // Register 4 is checked before the 8-bit choice, so a value that does not suit the mode is
    // refused even when 8 bits are asked for.
    if (mode == 3 && register4 != 1 && register4 != 5) {
        error = "register 4 holds " + std::to_string(register4) + " in clock mode 3";
        return std::nullopt;
    }
    if (mode != 3 && register4 != 0) {
        error = "register 4 holds " + std::to_string(register4) + " in clock mode " + std::to_string(mode);
        return std::nullopt;
    }
    if (eightBits)
        return 8;
    // Clock mode 3 delivers 14 bits unless register 4 asks for 16; 12 bits are taken from the 14.
    return mode == 3 ? (register4 == 5 ? 16 : 14) : 12;
}

}  // namespace

std::optional<Vk7SetUpReading> readVk7SetUp(const Vk7SetUpInputs& inputs, std::string& error) {
    const std::span<const uint8_t> packet = inputs.packet;
    // The exact size is settled first because everything below reads the packet at fixed offsets.
    if (packet.size() != kVk7SetUpPacketSize) {
        error = "a set-up packet has 63 bytes, not " + std::to_string(packet.size());
        return std::nullopt;
    }
    if (packet[0] != 0x05) {
        error = "not a set-up packet";
        return std::nullopt;
    }
    if (!inputs.clock) {
        error = "the clock chip is not locked";
        return std::nullopt;
    }
    const Registers registers(inputs.registers);
    Vk7SetUpReading reading;
    // Bits 0 and 1 hold the clock mode, bits 2 and 3 enable channels 0 and 1, and bit 4 asks for 8
    // bits: 0x0F is mode 3 with both channels on.
    const uint8_t layoutByte = packet[62];
    reading.clockMode = layoutByte & 3;
    // The sample frequency is computed from the locked clock, so a packet meant for another mode
    // would get a wrong one.
    if (reading.clockMode != inputs.clock->mode) {
        error = "the packet asks for clock mode " + std::to_string(reading.clockMode) +
                " while the clock chip is locked in mode " + std::to_string(inputs.clock->mode);
        return std::nullopt;
    }
    const int mode = reading.clockMode;
    const auto resolution =
        resolutionOf(mode, static_cast<uint8_t>(registers.read(4, 1)), (layoutByte & 0x10) != 0, error);
    if (!resolution)
        return std::nullopt;
    reading.resolutionBits = *resolution;

    for (int ch = 0; ch < 2; ++ch) {
        Vk7ChannelReading& channel = reading.channels[ch];
        channel.enabled = (layoutByte >> (2 + ch) & 1) != 0;
        channel.frontEnd = decodeVk7FrontEnd(inputs.frontEndBytes[ch]);
        // Only an enabled channel needs a known range and a source other than 3; a disabled one
        // may hold a byte that does not decode.
        if (channel.enabled && (!channel.frontEnd.voltsRange || channel.frontEnd.source == 3)) {
            error = "channel " + std::to_string(ch) + ": unknown front-end byte " +
                    std::to_string(inputs.frontEndBytes[ch]);
            return std::nullopt;
        }
    }
    // Both channels may be off on a combination's member (register 119): it then measures nothing
    // but triggers and completes with the others. An instrument on its own has nothing to measure.
    if (!reading.channels[0].enabled && !reading.channels[1].enabled &&
        registers.read(kCombiModeRegister, 1) == 0) {
        error = "no channel enabled outside a combination";
        return std::nullopt;
    }

    // The phase-select row tells the interleave layout and count.
    Row row{};
    // The row is split: four bytes travel in the packet and four in registers 0x69 to 0x6C.
    // Writing the register value back lowest byte first restores their order.
    std::copy_n(packet.begin() + 54, 4, row.begin());
    const uint32_t rowTail = registers.read(0x69, 4);
    writeLE32(std::span(row).subspan(4), rowTail);
    const PhaseLayout* layout = nullptr;
    uint32_t count = 0;
    for (const PhaseLayout& candidate : phaseLayouts())
        for (std::size_t r = 0; candidate.mode == mode && r < candidate.rows.size(); ++r)
            if (candidate.rows[r] == row) {
                layout = &candidate;
                count = 1u << (r + candidate.firstCountLog2);
            }
    // Byte 53 repeats the count less one, so a row for four must come with a 3.
    if (!layout || packet[53] != count - 1) {
        error = "unknown phase-select row or interleave count for clock mode " + std::to_string(mode);
        return std::nullopt;
    }
    reading.interleaveCount = count;
    reading.singleChannelInterleave = layout->singleChannel;
    reading.granule = layout->singleChannel ? 8 : 4;
    const bool spread = !(mode == 0 || (mode == 1 && !layout->singleChannel));
    // Where phases are spread, each one fills several of the 8 or 4 slots. In mode 3 on a single
    // channel that is 8 / 2 = 4 slots, so a count of 8 means a factor of 2.
    const uint32_t perFactor = spread ? (layout->singleChannel ? 8u : 4u) / kPhaseModulus[mode] : 1u;
    const uint32_t factor = count / perFactor;
    // A factor of 0 would also divide by zero in the search below.
    if (factor == 0 || factor > (1u << kLargestInterleaveIndex[mode])) {
        error = "interleave count " + std::to_string(count) + " outside clock mode " + std::to_string(mode);
        return std::nullopt;
    }

    // Each of the first four phases takes the periods of bytes 2..5 plus one, the phases of the mask
    // one more; with eight phases the other four split what is left of the divider.
    const uint32_t periodsMinusOne = readLE32(packet.subspan(2, 4));
    const auto phaseMask = static_cast<uint8_t>(registers.read(0x6D, 1));
    const uint32_t counted = std::min(factor, 4u);
    // This adds up the periods of at most four phases. Mask bits above those counted are left out,
    // since they may be repeats, and 64 bits keep four times the largest period from overflowing.
    const uint64_t firstPhases = uint64_t{counted} * (uint64_t{periodsMinusOne} + 1) +
                                 static_cast<uint64_t>(std::popcount(phaseMask & ((1u << counted) - 1)));
    const bool channel1Alone = !reading.channels[0].enabled;
    std::optional<uint64_t> divider;
    // Up to factor 4 the sum is the divider itself, so there is one candidate. With factor 8 the
    // first four phases cover half of it, rounded down, so both parities are tried: a sum of 6
    // comes from 12 or 13, whose first phase bytes, 0x40 and 0x50, tell them apart.
    for (uint64_t extra = 0; extra < factor / counted && !divider; ++extra) {
        const uint64_t d = firstPhases * (factor / counted) + extra;
        // The factor a divider calls for is the smallest power of two not below it, up to the
        // mode's limit: 3 takes 4, and 5 in mode 1 also takes 4. A divider of 1 takes none.
        uint32_t interleave = 1;
        if (d > 1) {
            int c = 1;
            while (c < kLargestInterleaveIndex[mode] && d > (1u << c))
                ++c;
            interleave = 1u << c;
        }
        const DividerFields fields = dividerFields(mode, layout->singleChannel, channel1Alone, d, factor);
        // The upper bound is tested because the divider is narrowed to 32 bits afterwards.
        if (d <= 0xFFFFFFFF && interleave == factor && fields.periodsMinusOne == periodsMinusOne &&
            fields.phaseMask == phaseMask && std::equal(fields.nibbles.begin(), fields.nibbles.end(), packet.begin() + 58))
            divider = d;
    }
    if (!divider) {
        error = "the divider fields do not describe one divider";
        return std::nullopt;
    }
    reading.divider = static_cast<uint32_t>(*divider);
    // Divider 1 in mode 0 runs at twice the base clock; every other case is a plain division.
    const double frequency = mode == 0 && *divider == 1 ? 2 * inputs.clock->baseClock
                                                        : inputs.clock->baseClock / static_cast<double>(*divider);

    const uint8_t flags = packet[1];
    reading.combiMember = (flags & 0x10) != 0;
    reading.combiMaster = (flags & 0x20) != 0;
    reading.triggerEvent = (flags & 0x02) != 0;
    reading.ohmConnectionTest = (flags & 0x40) != 0;
    reading.preTriggerGranules = readLE32(packet.subspan(6, 4));
    reading.postTriggerGranules = readLE32(packet.subspan(10, 4));
    reading.triggerSources = packet[18];
    reading.triggerInputs = static_cast<uint8_t>(registers.read(0x44, 1));
    reading.triggerInputsOfKind0 = static_cast<uint8_t>(registers.read(0x45, 1));
    reading.timeOutGranules = registers.read(0x61, 4);
    reading.segments = static_cast<uint16_t>(registers.read(0x5B, 2));
    // The register counts units of four, and widening before the multiplication keeps large values
    // intact.
    reading.memoryLength = uint64_t{registers.read(0x5D, 4)} * 4;
    // Inputs marked as kind 0 must also be among the trigger inputs, and bits 3 and 4 are not
    // accepted.
    if ((reading.triggerInputsOfKind0 & ~reading.triggerInputs) != 0 || (reading.triggerInputs & 0x18) != 0) {
        error = "unknown trigger inputs";
        return std::nullopt;
    }
    for (int ch = 0; ch < 2; ++ch) {
        // The blocks follow each other: bytes 19 to 35 for channel 0 and 36 to 52 for channel 1,
        // with condition codes in registers 0x6F and 0x70.
        const auto trigger = readTriggerBlock(packet.subspan(19 + 17 * ch, 17),
                                              static_cast<uint8_t>(registers.read(0x6F + ch, 1)), ch, error);
        if (!trigger)
            return std::nullopt;
        reading.channels[ch].trigger = *trigger;
    }

    // The memory keeps these many samples ahead of the trigger and after it, in whole granules.
    const uint32_t leadIn = mode == 0 && layout->singleChannel ? 0
                            : layout->singleChannel            ? 8
                            : mode == 1                        ? 12
                                                               : 16;
    // A combination's member carries up to 32 additional granules ahead of the trigger, which are
    // not part of the record. Taking the smaller value stops the unsigned subtraction from
    // wrapping.
    const uint64_t preGranules = reading.preTriggerGranules - (reading.combiMember ? std::min(reading.preTriggerGranules, 32u) : 0);
    // The lead-in is removed in the same way: 10 granules of 4 samples less 12 leave 28, and a
    // shorter stretch leaves 0.
    const uint64_t preSamples = preGranules * reading.granule - std::min<uint64_t>(preGranules * reading.granule, leadIn);
    const uint32_t tail = reading.triggerInputs != 0 ? 20 : 16;
    // This must come before the record length, where the tail is subtracted from an unsigned
    // count.
    if (reading.postTriggerGranules < tail) {
        error = "fewer post-trigger granules than the memory's tail";
        return std::nullopt;
    }
    Measurement& measurement = reading.measurement;
    measurement.stream = (flags & 1) != 0;
    measurement.channels = {reading.channels[0].enabled, reading.channels[1].enabled};
    measurement.sampleFrequency = frequency;
    measurement.preSamples = preSamples;
    // The length includes the samples before the trigger: 116 granules less a tail of 16, at 8
    // samples each, make 800 plus those.
    measurement.recordLength = uint64_t{reading.postTriggerGranules - tail} * reading.granule + preSamples;
    return reading;
}

}  // namespace Marlix::Emulator
