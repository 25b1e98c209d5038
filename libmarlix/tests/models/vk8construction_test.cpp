// The VK8 oscilloscope built on the emulated board: what construction and destruction send in
// which order, the capability record and raw codes from the board's calibration, and the requests
// of the device I/O function.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "hardware/hardware.h"
#include "models/vk8bench.h"

namespace Marlix::Testing {
namespace {

using Lines = std::vector<std::string>;

// Builds one trace line out of all the entries, so the expected text also fixes which writes share
// a line. Each entry adds eight bytes, the register and value last: {5, 0x01} becomes " 70 0a 03
// 05 01 00 05 01".
std::string clockPackets(std::initializer_list<std::pair<unsigned, unsigned>> entries) {
    std::string line = "bulk:";
    for (const auto& [reg, value] : entries)
        line += " 70 0a 03 05 01 00 " + Vk8Bench::hex(reg) + " " + Vk8Bench::hex(value);
    return line;
}

// The converter's values are 16 bits wide and go out high byte first: {0x12, 0x4666} ends in "12
// 46 66". The high part is not masked, so an entry's value must stay within 0xFFFF.
std::string converterPackets(std::initializer_list<std::pair<unsigned, unsigned>> entries) {
    std::string line = "bulk:";
    for (const auto& [reg, value] : entries)
        line += " 70 05 03 05 02 " + Vk8Bench::hex(reg) + " " + Vk8Bench::hex(value >> 8) + " " + Vk8Bench::hex(value & 0xFF);
    return line;
}

// Every value is written to the same register 8, one packet after another in a single line, so the
// order of the values is part of what is expected.
std::string register8(std::initializer_list<unsigned> values) {
    std::string line = "bulk:";
    for (const unsigned value : values)
        line += " 77 08 01 00 " + Vk8Bench::hex(value);
    return line;
}

// The same bytes to the four channel units at 30 to 33, channel 0 first. This fits steps that
// finish on all channels before the next step begins; where the writes alternate within a channel,
// the test needs a loop of its own.
Lines frontEnds(const std::string& bytes) {
    Lines lines;
    for (int c = 0; c < 4; ++c)
        lines.push_back("i2c 3" + std::to_string(c) + ": " + bytes);
    return lines;
}

void append(Lines& to, const Lines& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// The trace is compared whole from the first power write on, so an extra, missing or reordered
// request fails the test. What the trace cannot show, the time between the power writes and the
// state the chips end in, is taken from the emulated chips afterwards.
TEST(Vk8Construction, ChipsArePoweredAndProgrammedInOrder) {
    Vk8Bench bench;
    // Clears what the bench itself has sent, so that the trace holds the construction's requests.
    bench.device->clearRequestLog();
    const ObjectRef<Vk8Probe> scope(new Vk8Probe(bench.fx3, *bench.eeprom));
    Lines trace = bench.trace();
    const auto first = std::find(trace.begin(), trace.end(), "i2c 34: 1e 01 00");
    // Without the start marker there is nothing sensible to compare, so the test ends here.
    // Requests sent before the marker are cut away and not checked.
    ASSERT_NE(first, trace.end());
    trace.erase(trace.begin(), first);

    // Register numbers are hexadecimal here and decimal in the chip checks below: 1e is register
    // 30 and 1c is register 28, the one looked up as the analogue power.
    Lines expected{"i2c 34: 1e 01 00", "i2c 34: 1c 01 00"};
    append(expected, frontEnds("1e 01 00"));
    // Control word and threshold alternate channel by channel. Multi-byte values go low byte
    // first: after register 16, the bytes 00 24 08 are the control word 0x082400 and 00 08 the
    // offset 0x0800, which is 2048. In the second write aa 00 is the threshold code 170. The
    // chips' decoded values are checked against these numbers at the end.
    for (int c = 0; c < 4; ++c) {
        expected.push_back("i2c 3" + std::to_string(c) + ": 16 00 24 08 00 08");
        expected.push_back("i2c 3" + std::to_string(c) + ": 20 aa 00");
    }
    // Registers 5, 14, 20 and 25 come up several times, so the final register values alone would
    // not prove this sequence; the order and the repeats have to match too.
    expected.push_back(clockPackets({{5, 0x01}, {14, 0x74}, {5, 0x01}, {14, 0x74}, {20, 0x08}, {25, 0xA0}, {14, 0x74},
                                     {5, 0x01}, {20, 0x08}, {25, 0xA0}, {25, 0xE0}, {30, 0xE0}, {38, 0xE0}, {5, 0x01}}));
    // This write to the main unit falls between the two clock chip lines, so they cannot be merged
    // into one.
    expected.push_back("i2c 34: 1d 09");
    expected.push_back(clockPackets({{17, 0xC9}, {18, 0xFF}, {19, 0xC4}, {20, 0x08}, {21, 0x99}, {22, 0x9C},
                                     {23, 0x00}, {24, 0x1F}, {25, 0xC1}, {29, 0x01}, {50, 0xA1}, {51, 0x08},
                                     {52, 0xE9}, {5, 0x01}, {14, 0xF4}, {5, 0x01}, {14, 0x74}, {5, 0x01}}));
    expected.push_back(register8({4, 4, 0, 2, 0, 0, 0, 0}));
    // Ends with 0x0200 and then 0 in register 0x0F. Destruction leaves 0x0200 there as the
    // powered-down state, so the converter is taken down and brought up again once its other
    // registers are written.
    expected.push_back(converterPackets({{0x00, 0x0001}, {0x31, 0x0001}, {0x3A, 0x1010}, {0x3B, 0x1010}, {0x46, 0},
                                         {0x53, 0}, {0x25, 0}, {0x26, 0xFFD0}, {0x27, 0}, {0x55, 0}, {0x33, 0x0002},
                                         {0x2A, 0}, {0x2B, 0}, {0x34, 0}, {0x35, 0}, {0x36, 0}, {0x37, 0},
                                         {0x12, 0x4666}, {0x0F, 0x0200}, {0x0F, 0}}));
    // The converter into mode 5 on all channels, the inputs quiet meanwhile.
    append(expected, frontEnds("16 00 06 00 00 08"));
    // Register 0x25 is set to 0x0010 in this line and goes back to 0 only after registers 9 and 8
    // have been written below.
    expected.push_back(converterPackets({{0x00, 0x0001}, {0x31, 8}, {0x3A, 0x0810}, {0x3B, 0x0204}, {0x46, 0},
                                         {0x53, 4}, {0x26, 0x0F0F}, {0x25, 0x0010}, {0x33, 0x0002}, {0x0F, 0x0200},
                                         {0x0F, 0}}));
    expected.push_back("bulk: 77 09 01 00 00");
    expected.push_back(register8({8, 8, 8, 0, 0, 0, 0, 0}));
    expected.push_back(converterPackets({{0x25, 0}}));
    // The control word returns from 0x000600 to 0x082400 only when the converter's switch is
    // finished. The offset is 2048 in both writes, so the switch does not move it.
    append(expected, frontEnds("16 00 24 08 00 08"));
    EXPECT_EQ(trace, expected);
    EXPECT_TRUE(bench.board->converterReady());
    EXPECT_TRUE(scope->isConstructionComplete());

    // The analogue power first, then the channels one by one, each at least 1 ms after the last.
    const auto poweredAt = [](const Emulator::RegisterChip& unit, std::uint8_t reg) {
        // Takes the time of the first acknowledged write of 1; a refused write does not count as
        // switching on. When there is none, the failure is recorded and an empty time returned, so
        // the test still runs to its end.
        for (const auto& write : unit.log())
            if (write.reg == reg && write.value == 1 && write.acknowledged)
                return write.at;
        ADD_FAILURE() << "register " << int{reg} << " was not switched on";
        return std::chrono::steady_clock::time_point{};
    };
    // Each channel is measured against the one before, and channel 0 against the analogue power,
    // so channel 3 comes at least 4 ms after that power.
    auto previous = poweredAt(bench.mainUnit(), 28);
    for (std::size_t c = 0; c < 4; ++c) {
        const auto at = poweredAt(bench.channelUnit(c), 30);
        EXPECT_GE(at - previous, std::chrono::milliseconds(1)) << c;
        previous = at;
        EXPECT_TRUE(bench.channelUnit(c).poweredOn());
        EXPECT_EQ(bench.channelUnit(c).frontEnd().controlWord, 0x82400U);
        EXPECT_EQ(bench.channelUnit(c).frontEnd().offset, 2048);
        EXPECT_EQ(bench.channelUnit(c).thresholdCode(), 170);
    }
}

// Powering down runs opposite to powering up: the channels go off before the analogue power they
// were switched on after. The request that shuts the controller down has to be the last, since all
// the others travel through it.
TEST(Vk8Construction, DestructionPowersDownResetsTheUnitsAndShutsTheControllerDown) {
    Vk8Bench bench;
    bench.build();
    bench.device->clearRequestLog();
    // Dropping the bench's reference is what destroys the oscilloscope, so the trace must be read
    // after this line.
    bench.scope = nullptr;
    Lines trace = bench.trace();
    Lines expected = frontEnds("1e 00 00");
    expected.push_back("i2c 34: 1c 00 00");
    append(expected, frontEnds("1d 00"));
    // Register 3 selects a unit by a single bit, so unit 3 is 1 << 2, value 04. It is set back to
    // 0 after each reset, which keeps two units from being selected at once.
    for (unsigned unit = 1; unit <= 5; ++unit) {
        expected.push_back("bulk: 77 03 01 00 " + Vk8Bench::hex(1U << (unit - 1)));
        expected.push_back("bulk: 66 04 01 14 40 00 00 00 04");
        expected.push_back("bulk: 77 03 01 00 00");
    }
    expected.push_back(converterPackets({{0x0F, 0x0200}}));
    expected.push_back(clockPackets({{50, 0x40}, {52, 0x40}}));
    expected.push_back("control bd");
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(bench.board->unitResets(), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
    for (std::size_t c = 0; c < 4; ++c) {
        EXPECT_FALSE(bench.channelUnit(c).poweredOn()) << c;
        EXPECT_FALSE(bench.channelUnit(c).safeGroundOn()) << c;
    }
    EXPECT_EQ(bench.mainUnit().value(28), 0U) << "analogue power off";
    EXPECT_EQ(bench.board->converterRegister(0x0F), 0x0200) << "converter powered down";
    EXPECT_EQ(bench.board->clockChipRegister(50), 0x40);
    EXPECT_EQ(bench.board->clockChipRegister(52), 0x40);
}

// The stream limits follow from the block limits and the data rate. The first is the smaller of
// block limit and rate, the others the smaller of block limit and half the rate. At 4e8 that gives
// 4e8, 2e8, then 1e8 and 6.25e6 from the block limits; at 1e8 it gives 1e8, 5e7, 5e7 and again
// 6.25e6.
TEST(Vk8Construction, LimitsFromTheCalibration) {
    struct Case {
        const char* name;
        Emulator::Vk8CalibrationOptions options;
        std::vector<double> block;
        std::vector<double> stream;
        double streamRate;
        std::uint64_t blockRecordLength;
    };
    Emulator::Vk8CalibrationOptions limited;
    limited.streamRateLimit = 1e8;
    Emulator::Vk8CalibrationOptions noScope;
    noScope.variant = Emulator::Vk8CalibrationVariant::NoScope;
    const Case cases[] = {
        {"defaults", {}, {1e9, 5e8, 1e8, 6.25e6}, {4e8, 2e8, 1e8, 6.25e6}, 4e8, 256000000},
        {"DRMS 1e8", limited, {1e9, 5e8, 1e8, 6.25e6}, {1e8, 5e7, 5e7, 6.25e6}, 1e8, 256000000},
        {"no ESCP", noScope, {0, 0, 0, 0}, {0, 0, 0, 0}, 0, 0},
    };
    // The case without ESCP still constructs, with every limit 0. Its record length of 0 also
    // serves as the mark that no resistance ranges are expected.
    for (const Case& c : cases) {
        Vk8Bench bench(c.options);
        const OscilloscopeInfo& info = bench.build().getOscilloscopeInfo();
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeBlock], c.block) << c.name;
        EXPECT_EQ(info.sampleFrequencyMax[kMeasureModeStream], c.stream) << c.name;
        EXPECT_EQ(info.streamDataRateMax, c.streamRate) << c.name;
        EXPECT_EQ(info.recordLengthMax[kMeasureModeBlock], c.blockRecordLength) << c.name;
        EXPECT_EQ(info.channels[0]->ranges[kCouplingResistance] != nullptr, c.blockRecordLength != 0) << c.name;
    }
}

// Sizes and pointers are asserted before they are indexed or dereferenced, so a wrong record ends
// the test instead of reading out of bounds.
TEST(Vk8Construction, CapabilityRecordAndRawCodes) {
    Vk8Bench bench;
    Vk8Probe& scope = bench.build();
    const OscilloscopeInfo& info = scope.getOscilloscopeInfo();
    EXPECT_EQ(info.measureModes, 3U);
    EXPECT_EQ(info.resolutions, (std::vector<std::uint8_t>{8, 12, 14, 16}));
    EXPECT_EQ(info.resolutionEnhanced, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(info.clockSources, 3U);
    EXPECT_EQ(info.clockSourceFrequencies, (std::vector<double>{1e7, 16369000}));
    EXPECT_EQ(info.clockOutputs, 5U);
    EXPECT_EQ(info.clockOutputFrequencies, (std::vector<double>{16369000}));
    EXPECT_EQ(info.segmentCountMax, 1U);
    EXPECT_EQ(info.triggerHoldOffCountMax, 256000000U);
    EXPECT_EQ(info.sampleFrequencyMin[kMeasureModeStream], (std::vector<double>{1, 1, 1, 1}));
    ASSERT_EQ(info.triggerInputs.size(), 2U);
    ASSERT_EQ(info.triggerOutputs.size(), 2U);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(info.triggerInputs[i]->id, i == 0 ? 0x300100U : 0x300200U);
        EXPECT_STREQ(info.triggerInputs[i]->name, i == 0 ? "EXT 1" : "EXT 2");
        EXPECT_EQ(info.triggerInputs[i]->kinds, 3U);
        // An output carries the same id as the input at its index, so the two lists must keep the
        // same order.
        EXPECT_EQ(info.triggerOutputs[i]->id, info.triggerInputs[i]->id);
        EXPECT_EQ(info.triggerOutputs[i]->events, 24U);
    }
    for (std::uint16_t c = 0; c < 4; ++c) {
        const OscilloscopeChannelInfo& channel = *info.channels.at(c);
        // 0x13 is 3 plus 0x10. The 0x10 goes together with the resistance ranges: a calibration
        // without channel containers yields 3 and no such ranges.
        EXPECT_EQ(channel.couplings, 0x13U) << c;
        EXPECT_TRUE(channel.isDifferential);
        EXPECT_EQ(channel.impedance, 2e6);
        EXPECT_EQ(channel.connectorType, 1U);
        ASSERT_EQ(channel.bandwidths.size(), 4U);
        for (std::size_t b = 0; b < 4; ++b)
            EXPECT_EQ(channel.bandwidths[b], static_cast<double>(bench.model.bandwidths[c][b]));
        EXPECT_TRUE(channel.hasSafeGround);
        EXPECT_EQ(channel.hasConnectionTest, c % 2 == 0);
        EXPECT_EQ(channel.safeGroundThresholdMin, 0.01);
        EXPECT_EQ(channel.safeGroundThresholdMax, 0.1);
        ASSERT_NE(channel.ranges[0], nullptr);
        EXPECT_EQ(*channel.ranges[0], (std::vector<double>{0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80}));
        // This compares the pointers, not the lists: both couplings must share one list of ranges.
        EXPECT_EQ(channel.ranges[1], channel.ranges[0]);
        ASSERT_NE(channel.ranges[kCouplingResistance], nullptr);
        EXPECT_EQ(channel.ranges[kCouplingResistance]->size(), 14U);
        // 511 is nine set bits and 127 the lowest seven, so channel 0 has two trigger kinds more
        // than the others. Only channel 0 has conditions; the empty initialiser makes the others'
        // all zero.
        EXPECT_EQ(channel.triggerKinds, c == 0 ? 511U : 127U);
        const std::array<std::uint32_t, kTriggerKindCount> conditions =
            c == 0 ? std::array<std::uint32_t, kTriggerKindCount>{0, 0, 5, 5, 0, 7, 7, 30, 30}
                   : std::array<std::uint32_t, kTriggerKindCount>{};
        EXPECT_EQ(channel.triggerConditions, conditions);

        // Before the first start: 128 and the widest range's count in mode 0 either side of it.
        const auto count = static_cast<std::uint64_t>(std::lround(bench.model.gain(c, 8, 3, 0) * 120));
        EXPECT_EQ(scope.getDataRawValueZero(c), 128U);
        // The subtraction is unsigned, so the expected minimum only makes sense while the count is
        // at most 128.
        EXPECT_EQ(scope.getDataRawValueMin(c), 128U - count);
        EXPECT_EQ(scope.getDataRawValueMax(c), 128U + count);
    }
    // The memory is divided by the channel count, with three counted as four, and halved again
    // when the second argument is 1. Two channels thus get 0x10000000 / 2 / 2, a quarter; no
    // channels give 0 rather than a division by zero.
    EXPECT_EQ(sampleMemorySizeVK8(3, 1), sampleMemorySizeVK8(4, 1));
    EXPECT_EQ(sampleMemorySizeVK8(1, 0), 0x10000000U);
    EXPECT_EQ(sampleMemorySizeVK8(2, 1), 0x10000000U / 4);
    EXPECT_EQ(sampleMemorySizeVK8(0, 1), 0U);
    EXPECT_EQ(namesVK8(25), (std::pair<std::string, std::string>{"Corvane VK8 DIFF", "VK8D"}));
    EXPECT_EQ(namesVK8(31), (std::pair<std::string, std::string>{"NTR304104D", "NTR304104D"}));
    EXPECT_EQ(namesVK8(32), (std::pair<std::string, std::string>{"NTR302104D", "NTR302104D"}));
    // An unknown product id yields two empty names, not an exception.
    EXPECT_EQ(namesVK8(7), (std::pair<std::string, std::string>{}));
    EXPECT_EQ(scope.getDeviceInfo().serialNumber, 28001U);
    EXPECT_EQ(scope.getDeviceInfo().nameSuffix, "C");
}

// Missing channel containers are tolerated: construction succeeds, and the channels fall back to
// zero bandwidths and no resistance.
TEST(Vk8Construction, ChannelContainersOfTheTree) {
    Emulator::Vk8CalibrationOptions options;
    options.variant = Emulator::Vk8CalibrationVariant::NoChannels;
    Vk8Bench bench(options);
    for (const auto& channel : bench.build().getOscilloscopeInfo().channels) {
        EXPECT_EQ(channel->couplings, 3U);
        EXPECT_EQ(channel->bandwidths, (std::vector<double>{0, 0, 0, 0}));
        EXPECT_EQ(channel->ranges[kCouplingResistance], nullptr);
    }
}

// These variants differ from the missing parts tolerated above: each has to stop the construction
// with an exception. Every variant needs a new bench, because the calibration is fixed when the
// bench is made.
TEST(Vk8Construction, AnUnusableCalibrationFailsTheConstruction) {
    for (const auto variant : {Emulator::Vk8CalibrationVariant::PcbVersionThreeBytes,
                               Emulator::Vk8CalibrationVariant::ShortMaxSampleFrequencies,
                               Emulator::Vk8CalibrationVariant::ShortFineGains, Emulator::Vk8CalibrationVariant::NoOhm}) {
        Emulator::Vk8CalibrationOptions options;
        options.variant = variant;
        Vk8Bench bench(options);
        EXPECT_THROW(bench.build(), AbstractHardware::ENoCalibration) << static_cast<int>(variant);
    }
}

TEST(Vk8Construction, DeviceRequests) {
    Vk8Bench bench;
    // Only channel unit 1 gets a version of its own, which shows in the value pairs at the end
    // that the units keep their order.
    bench.channelUnit(1).setVersion({0x11, 2, 0, 2});
    Vk8Probe& scope = bench.build();
    std::uint32_t value = 0;
    std::uint32_t length = sizeof value;
    ASSERT_EQ(scope.hardwareIo(HW_IO_VERIFY_TYPE, nullptr, 0, &value, &length), IO_OK);
    EXPECT_EQ(value, 0x1009U);
    // The length goes in as the buffer's size and comes back as the size written, so it is set
    // again before each request.
    length = sizeof value;
    ASSERT_EQ(scope.hardwareIo(HW_IO_VALUE_PAIR_COUNT, nullptr, 0, &value, &length), IO_OK);
    EXPECT_EQ(value, 5U);
    length = sizeof value;
    ASSERT_EQ(scope.hardwareIo(HW_IO_FPGA_VERSION, nullptr, 0, &value, &length), IO_OK);
    EXPECT_EQ(value, 0x0801U << 16 | 0x0004U) << "registers 2 and 26 of the stand-in image";

    // 52 bytes are six doubles, 48 bytes, and a 32-bit count at offset 48. They are copied out
    // because a byte array is not aligned for either type.
    std::array<std::uint8_t, 52> data{};
    length = data.size();
    ASSERT_EQ(scope.hardwareIo(HW_IO_VERIFY_DATA, nullptr, 0, data.data(), &length), IO_OK);
    EXPECT_EQ(length, 52U);
    std::array<double, 6> limits{};
    std::memcpy(limits.data(), data.data(), sizeof limits);
    EXPECT_EQ(limits, (std::array<double, 6>{1e9, 5e8, 2e8, 5e8, 2e8, 1e8}));
    std::uint32_t memory = 0;
    std::memcpy(&memory, data.data() + 48, 4);
    EXPECT_EQ(memory, 256000000U);

    std::array<std::uint32_t, 10> pairs{};
    // Five pairs of two 32-bit words take 40 bytes. One byte less must be refused, not answered
    // with a shortened list.
    length = 39;
    EXPECT_NE(scope.hardwareIo(HW_IO_VALUE_PAIRS, nullptr, 0, pairs.data(), &length), IO_OK);
    length = 40;
    ASSERT_EQ(scope.hardwareIo(HW_IO_VALUE_PAIRS, nullptr, 0, pairs.data(), &length), IO_OK);
    // Each word holds two version numbers, the second in the upper half. {0x11, 2, 0, 2} of
    // channel unit 1 becomes 0x00020011 and 0x00020000, the third and fourth words.
    EXPECT_EQ(pairs, (std::array<std::uint32_t, 10>{0x00020000, 0x00020000, 0x00020011, 0x00020000, 0x00020000,
                                                   0x00020000, 0x00020000, 0x00020000, 0x00020000, 0x00010000}));
}

}  // namespace
}  // namespace Marlix::Testing
