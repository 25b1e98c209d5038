// The VK7's per-segment record from its trigger registers: where in the memory the trigger lies,
// which source fired, and the latency each source needs taken off.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "models/vk7/measurementrecordvk7.h"

namespace Marlix {
namespace {

// 4096 samples of memory on two channels, trigger address 100, 1000 granules, stamp 500.
SegmentRegistersVK7 registersAt(uint32_t address) {
    // Worked position for address 100 on two channels: each has 2048 samples, one address covers
    // 4, and the count runs back from the end by five addresses more, 2048 - 4 x 105 = 1628. The
    // time is 1000 granules x 4 = 4000 samples.
    SegmentRegistersVK7 registers;
    registers.triggerAddress = address;
    registers.triggerGranules = 1000;
    registers.stamp = 500;
    return registers;
}

// The memory length is shared, so two channels get 2048 samples each, with 4 samples to a granule.
// ignoreHoldOff is left at its default, which the first test treats as no awaited trigger.
AcquisitionLayoutVK7 twoChannels() {
    AcquisitionLayoutVK7 layout;
    layout.memoryLength = 4096;
    layout.clockMode = 3;
    layout.channelEnabled = {true, true};
    return layout;
}

// With interleave the one channel owns all 4096 samples and a granule holds 8, so address 100
// gives 4096 - 8 x 105 = 3256 and 1000 granules give a time of 8000.
AcquisitionLayoutVK7 singleChannel(uint32_t clockMode) {
    AcquisitionLayoutVK7 layout;
    layout.memoryLength = 4096;
    layout.singleChannelInterleave = true;
    layout.clockMode = clockMode;
    layout.channelEnabled = {true, false};
    return layout;
}

TEST(MeasurementRecordVK7, PositionCountsBackFromTheMemoryEndAndWrapsIntoIt) {
    struct Case {
        const char* what;
        AcquisitionLayoutVK7 layout;
        SegmentRegistersVK7 registers;
        uint32_t position;
        uint32_t time;
        uint16_t stamp;
    };
    AcquisitionLayoutVK7 offset = twoChannels();
    offset.triggerOffset = 10;
    // A set channel phase moves position and stamp back by two granules, 8 samples, and leaves the
    // time alone: 1628 becomes 1620 and 500 becomes 492. A stamp of 5 would become -3 and wraps to
    // 0xFFFD in its 16 bits.
    SegmentRegistersVK7 byChannel = registersAt(100);
    byChannel.channelPhases = 0x01;
    SegmentRegistersVK7 stampWraps = byChannel;
    stampWraps.stamp = 5;
    const std::vector<Case> cases{
        {"plain", twoChannels(), registersAt(100), 1628, 4000, 500},
        {"wrapped memory", twoChannels(), registersAt(100 | 1U << 24), 1628, 4000, 500},
        {"just below the end", twoChannels(), registersAt(510), 2036, 4000, 500},
        {"trigger offset", offset, registersAt(100), 1638, 4000, 500},
        {"channel trigger two granules on", twoChannels(), byChannel, 1620, 4000, 492},
        {"stamp below zero", twoChannels(), stampWraps, 1620, 4000, 0xFFFD},
        {"single channel in units of 8", singleChannel(0), registersAt(100), 3256, 8000, 500},
        {"single channel below the end", singleChannel(0), registersAt(511), 4064, 8000, 500},
    };
    for (const Case& c : cases) {
        const MeasurementRecord record = measurementRecordVK7(c.registers, c.layout);
        // Near the memory end the subtraction goes below zero and must wrap: address 510 gives
        // 2048 - 4 x 515 = -12, hence 2036. Bit 24 set in the address must not change the
        // position.
        EXPECT_EQ(record.triggerPosition, c.position) << c.what;
        EXPECT_EQ(record.triggerTime, c.time) << c.what;
        EXPECT_EQ(record.triggerStamp, c.stamp) << c.what;
        EXPECT_EQ(record.channelTriggered, (std::array<uint8_t, 2>{})) << c.what << ": no awaited trigger";
    }
}

TEST(MeasurementRecordVK7, ChannelPhaseSearchMarksTheChannelThatSawTheTriggerFirst) {
    struct Case {
        const char* what;
        uint32_t clockMode;
        uint32_t divider;
        bool single;
        std::array<bool, 2> enabled;
        // With both channels on, the low four bits belong to channel 0 and the high four to
        // channel 1; interleaved, all eight belong to the one channel. 0x24 is phase 2 on channel
        // 0 and phase 1 on channel 1, so channel 1 is marked and the shift is 1 plus a delay of 4:
        // 1625. With only channel 1 enabled its phases are in the low bits.
        uint8_t phases;
        std::array<uint8_t, 2> triggered;
        uint32_t time;
        uint32_t position;
        uint16_t stamp;
    };
    // Two channels: unshifted position 1620, time 4000, stamp 492. One: 3240, 8000, 484. The phase
    // that met the condition moves all three by its samples, the comparators' delay all three too.
    const std::vector<Case> cases{
        {"channel 0 phase 2", 3, 1, false, {true, true}, 0x04, {1, 0}, 4006, 1626, 498},
        {"channel 1 earlier", 3, 1, false, {true, true}, 0x24, {0, 1}, 4005, 1625, 497},
        {"channel 1 later", 3, 1, false, {true, true}, 0x42, {1, 1}, 4005, 1625, 497},
        {"same phase", 3, 1, false, {true, true}, 0x11, {1, 1}, 4004, 1624, 496},
        {"channel 1 alone", 3, 1, false, {true, true}, 0x30, {0, 1}, 4004, 1624, 496},
        {"only channel 1 enabled", 3, 1, false, {false, true}, 0x02, {0, 1}, 4005, 1625, 497},
        {"upper bits unsearched with one channel", 3, 1, false, {false, true}, 0x20, {0, 0}, 4004, 1624, 496},
        {"mode 1 undivided", 1, 1, false, {true, true}, 0x01, {1, 0}, 4000, 1620, 492},
        {"mode 1 divided", 1, 2, false, {true, true}, 0x01, {1, 0}, 4004, 1624, 496},
        {"mode 0 last phase", 0, 1, true, {true, false}, 0x80, {1, 0}, 8007, 3247, 491},
        {"mode 1 single undivided", 1, 1, true, {true, false}, 0x01, {1, 0}, 8008, 3248, 492},
        {"mode 1 single divided", 1, 3, true, {true, false}, 0x01, {1, 0}, 8008, 3248, 492},
    };
    for (const Case& c : cases) {
        AcquisitionLayoutVK7 layout = c.single ? singleChannel(c.clockMode) : twoChannels();
        // The clock mode is set again because twoChannels() always starts with mode 3. The delay
        // depends on it: in mode 1 with two channels it is 0 undivided and 4 divided, while
        // interleaved it is 8 either way.
        layout.clockMode = c.clockMode;
        layout.clockDivider = c.divider;
        layout.channelEnabled = c.enabled;
        // Sources are marked only while a trigger is awaited, and this flag is what makes it so;
        // left false, the marks would stay zero as in the test above.
        layout.ignoreHoldOff = true;
        SegmentRegistersVK7 registers = registersAt(100);
        registers.channelPhases = c.phases;
        registers.generatorInputs = 0x08;  // a channel trigger takes precedence
        const MeasurementRecord record = measurementRecordVK7(registers, layout);
        EXPECT_EQ(record.channelTriggered, c.triggered) << c.what;
        EXPECT_EQ(record.triggerTime, c.time) << c.what;
        EXPECT_EQ(record.triggerPosition, c.position) << c.what;
        EXPECT_EQ(record.triggerStamp, c.stamp) << c.what;
        EXPECT_EQ(record.triggerInputTriggered[kGeneratorStartVK7], 0) << c.what;
    }
}

TEST(MeasurementRecordVK7, TriggerInputLatencyByClockModeDividerAndLayout) {
    using enum TriggerInputGroupVK7;
    struct Case {
        TriggerInputGroupVK7 group;
        uint32_t clockMode;
        bool single;
        uint32_t divider;
        uint8_t phase;
        // The table puts dividers on both sides of the places where the latency rule changes, such
        // as 40 and 41 or 19 and 20, so a bound moved by one fails. There the value can rise with
        // the divider: 33 at 40, 34 at 41. In mode 1 the phase adds directly, 30 at phase 3 and 33
        // at phase 6.
        int64_t latency;
    };
    const std::vector<Case> cases{
        {Generator, 0, true, 1, 0, 179},  {Generator, 0, true, 3, 0, 91},   {Generator, 1, true, 1, 0, 103},
        {Generator, 1, true, 2, 0, 49},   {Generator, 1, false, 1, 0, 89},  {Generator, 1, false, 3, 0, 38},
        {Generator, 1, true, 5, 7, 46},   {Generator, 1, true, 5, 0x0A, 49}, {Generator, 1, false, 5, 3, 30},
        {Generator, 1, false, 5, 6, 33},  {Generator, 3, true, 1, 0, 95},   {Generator, 3, true, 2, 0, 53},
        {Generator, 3, true, 4, 0, 42},   {Generator, 3, true, 8, 0, 37},   {Generator, 3, true, 10, 0, 36},
        {Generator, 3, true, 40, 0, 33},  {Generator, 3, true, 41, 0, 34},  {Generator, 3, true, 3, 5, 57},
        {Generator, 3, false, 1, 0, 80},  {Generator, 3, false, 2, 1, 38},  {Generator, 3, false, 4, 0, 26},
        {Generator, 3, false, 8, 0, 21},  {Generator, 3, false, 9, 0, 23},  {Generator, 3, false, 19, 0, 17},
        {Generator, 3, false, 20, 0, 18}, {Generator, 3, false, 100, 0, 16}, {Generator, 3, false, 101, 0, 17},
        {Ext, 0, true, 1, 0, 176},        {Ext, 1, true, 1, 0, 102},        {Ext, 1, false, 1, 0, 87},
        {Ext, 1, false, 4, 0, 33},        {Ext, 1, true, 5, 1, 48},         {Ext, 1, false, 5, 2, 33},
        {Ext, 3, true, 1, 0, 93},         {Ext, 3, true, 2, 0, 52},         {Ext, 3, true, 4, 0, 41},
        {Ext, 3, true, 8, 0, 35},         {Ext, 3, true, 40, 0, 30},        {Ext, 3, true, 41, 0, 31},
        {Ext, 3, false, 2, 0, 36},        {Ext, 3, false, 2, 3, 35},        {Ext, 3, false, 4, 0, 25},
        {Ext, 3, false, 8, 0, 19},        {Ext, 3, false, 10, 0, 18},       {Ext, 3, false, 40, 0, 14},
        {Ext, 3, false, 41, 0, 15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(triggerInputLatencyVK7(c.group, c.clockMode, c.single, c.divider, c.phase), c.latency)
            << (c.group == Generator ? "generator" : "EXT") << " mode " << c.clockMode
            << (c.single ? " single" : " two") << " divider " << c.divider << " phase " << int{c.phase};
    }
}

TEST(MeasurementRecordVK7, UnlistedLatencyCombinationsShouldNotHappen) {
    using enum TriggerInputGroupVK7;
    struct Case {
        uint32_t clockMode;
        bool single;
        uint32_t divider;
    };
    for (const auto group : {Generator, Ext}) {
        // Mode 0 exists only with a single channel, modes 2 and 4 have no latency at all, and a
        // divider of 0 is refused even in a valid mode. Both input groups must agree on this.
        for (const Case c : {Case{0, false, 1}, Case{2, true, 1}, Case{2, false, 1}, Case{4, true, 1},
                             Case{3, false, 0}}) {
            try {
                triggerInputLatencyVK7(group, c.clockMode, c.single, c.divider, 0);
                ADD_FAILURE() << "mode " << c.clockMode << " single " << c.single << " divider " << c.divider;
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Should not happen!");
            }
        }
    }
    AcquisitionLayoutVK7 layout = twoChannels();
    layout.clockMode = 0;
    layout.ignoreHoldOff = true;
    SegmentRegistersVK7 registers = registersAt(100);
    // The input bit makes the record look up a latency, and mode 0 with two channels has none, so
    // the exception must pass through measurementRecordVK7. Without an awaited trigger the lookup
    // is skipped and the same registers give a record.
    registers.extInputs = 0x08;
    EXPECT_THROW(measurementRecordVK7(registers, layout), std::runtime_error);
    layout.ignoreHoldOff = false;
    EXPECT_NO_THROW(measurementRecordVK7(registers, layout)) << "no source is looked at without an awaited trigger";
}

TEST(MeasurementRecordVK7, SourcesOtherThanChannelsAndTheirFlags) {
    struct Case {
        const char* what;
        bool awaited;
        bool combiMode;
        // The low bits of this and the generator register carry a phase and the bits from 0x08 up
        // name the source. 0x11 is EXT 2 with phase 1, so the latency is 25 + 1 = 26 and the
        // position 1628 + 26 = 1654. A generator value of 0x03 is a phase without a source and
        // marks nothing.
        uint8_t ext;
        uint8_t generator;
        uint8_t special;
        // The three EXT inputs come first, then generator start, stop and new period, so 0x28
        // marks entries 3 and 5.
        std::array<uint8_t, kTriggerInputCountVK7> inputs;
        uint32_t position;
        uint16_t stamp;
        uint8_t timeOut, forced, combi;
    };
    // Mode 3, two channels, divider 4 (generator latency 26 with phase 0, EXT 25 + phase); unshifted
    // position 1628, stamp 500, time 4000.
    const std::vector<Case> cases{
        {"generator start and new period", true, false, 0x08, 0x28, 0, {0, 0, 0, 1, 0, 1}, 1654, 526, 0, 0, 0},
        {"EXT 2 with phase 1", true, false, 0x11, 0x03, 0, {0, 1, 0, 0, 0, 0}, 1654, 526, 0, 0, 0},
        {"forced", true, false, 0, 0, 0x01, {}, 1632, 504, 0, 1, 0},
        {"timed out", true, false, 0, 0, 0x02, {}, 1632, 504, 1, 0, 0},
        {"combination outside combi mode", true, false, 0, 0, 0x04, {}, 1628, 500, 0, 0, 0},
        {"combination in combi mode", true, true, 0, 0, 0x04, {}, 1628, 500, 0, 0, 1},
        {"nothing awaited", false, false, 0x08, 0x28, 0x03, {}, 1628, 500, 1, 1, 0},
    };
    for (const Case& c : cases) {
        AcquisitionLayoutVK7 layout = twoChannels();
        layout.clockDivider = 4;
        layout.ignoreHoldOff = c.awaited;
        layout.combiMode = c.combiMode;
        SegmentRegistersVK7 registers = registersAt(100);
        registers.extInputs = c.ext;
        registers.generatorInputs = c.generator;
        registers.specialSources = c.special;
        const MeasurementRecord record = measurementRecordVK7(registers, layout);
        EXPECT_EQ(record.triggerInputTriggered, c.inputs) << c.what;
        EXPECT_EQ(record.triggerPosition, c.position) << c.what;
        EXPECT_EQ(record.triggerStamp, c.stamp) << c.what;
        EXPECT_EQ(record.triggerTime, 4000U) << c.what << ": input latency leaves the time";
        // Forced and timed-out triggers shift position and stamp by 4 when awaited. Without an
        // awaited trigger the two flags are still reported, but nothing is shifted. The
        // combination flag needs combination mode and never shifts anything.
        EXPECT_EQ(record.timeOutTriggered, c.timeOut) << c.what;
        EXPECT_EQ(record.forceTriggered, c.forced) << c.what;
        EXPECT_EQ(record.combiTriggered, c.combi) << c.what;
    }
}

TEST(MeasurementRecordVK7, ValidPreSamplesNeedABoundThatIsNotZero) {
    struct Case {
        bool awaited;
        // This bound counts when a trigger is awaited, and the hold-off count counts otherwise.
        // The bound only switches the result on: with 100 or 50 the full 1628 - 24 = 1604 samples
        // are valid, and with 0 none are.
        uint64_t preSamples;
        uint64_t holdOff;
        uint32_t valid;
    };
    // Position 1628 before the start latency of 24.
    for (const Case c : {Case{true, 100, 0, 1604}, Case{true, 0, 50, 0}, Case{false, 100, 0, 0},
                         Case{false, 0, 50, 1604}}) {
        AcquisitionLayoutVK7 layout = twoChannels();
        layout.ignoreHoldOff = c.awaited;
        layout.preSampleCount = c.preSamples;
        layout.holdOffCount = c.holdOff;
        EXPECT_EQ(measurementRecordVK7(registersAt(100), layout).validPreSampleCount, c.valid)
            << "awaited " << c.awaited << " pre " << c.preSamples << " hold-off " << c.holdOff;
    }
}

TEST(MeasurementRecordVK7, TriggerMovesTheShorterWayRound) {
    // The valid count moves with the trigger by the shorter way round a memory of 10204 samples.
    // From 10200 to 5 is 4 + 5 = 9 forward, so 30 becomes 39, and the way back makes it 21. Half
    // the memory is 5102: that distance adds, while 5103 is taken as 5101 backwards and ends at 0.
    struct Case {
        uint32_t from;
        uint32_t valid;
        uint32_t to;
        uint32_t validAfter;
    };
    const std::vector<Case> cases{
        {10200, 30, 5, 39},  // over the end forwards
        {5, 30, 10200, 21},  // over the start backwards
        {100, 5, 90, 0},     // never below zero
        {100, 5, 200, 105},
        {0, 10, 5102, 5112},  // half the memory still counts as forward
        {0, 10, 5103, 0},
    };
    for (const Case& c : cases) {
        MeasurementRecord record;
        record.triggerPosition = c.from;
        record.validPreSampleCount = c.valid;
        moveTriggerPositionVK7(record, c.to, 10204);
        EXPECT_EQ(record.triggerPosition, c.to);
        EXPECT_EQ(record.validPreSampleCount, c.validAfter) << c.from << " -> " << c.to;
    }
}

}  // namespace
}  // namespace Marlix
