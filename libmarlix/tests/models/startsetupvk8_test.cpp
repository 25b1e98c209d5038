// The VK8 set-up block without the board: phase routing per converter mode with the stream's slot
// order, trigger records with their clamped thresholds, flags and time conditions, the lengths, and
// the start commands.
#include "models/vk8/startsetupvk8.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardware/oscilloscopeinfo.h"
#include "hardware/triggersettings.h"

namespace Marlix::Testing::startsetupvk8 {
namespace {

using Eight = std::array<std::uint8_t, 8>;
using Channels = std::vector<std::uint32_t>;

// Checks how the eight phase entries are shared out. In each case there are as many non-zero masks
// as the total decimation, and together they cover every entry exactly once.
TEST(StartSetUpVK8, PhaseRoutingPerMode) {
    struct Case {
        std::string name;
        std::uint32_t mode;
        double frequency;
        Channels active;
        bool stream;
        std::uint32_t totalDecimation, smallest;
        std::uint8_t larger;
        // A mask selects entries of phases by position. With four channels 0x55 takes entries 0,
        // 2, 4 and 6, which hold phases 0, 2, 4 and 6. Streamed, those phases stand next to each
        // other, so the mask is 0x0F. With channels 0, 1 and 3 streamed, the idle channel's phase
        // 4 moves to the end and 0x47 picks entries 0, 1, 2 and 6.
        Eight phases, masks, lanes;
    };
    const Case cases[] = {
        {"14 bits, four channels at 1 MHz", 5, 1e6, {0, 1, 2, 3}, false, 2, 100, 0,
         {0, 0, 2, 2, 4, 4, 6, 6}, {0x55, 0xAA}, {}},
        {"the same streamed", 5, 1e6, {0, 1, 2, 3}, true, 2, 100, 0,
         {0, 2, 4, 6, 0, 2, 4, 6}, {0x0F, 0xF0}, {}},
        {"three channels streamed", 5, 1e6, {0, 1, 3}, true, 2, 100, 0,
         {0, 2, 6, 0, 2, 6, 4, 4}, {0x47, 0xB8}, {}},
        {"8 bits, one channel at 1 GHz", 0, 1e9, {0}, false, 1, 1, 0,
         {0, 1, 2, 3, 4, 5, 6, 7}, {0xFF}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"8 bits, channel 1 alone in the four-channel mode", 2, 2e8 / 3, {1}, false, 8, 1, 0xAA,
         {2, 3, 2, 3, 2, 3, 2, 3}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, {0, 4, 0, 4, 0, 4, 0, 4}},
        {"8 bits, channels 0 and 2 in the four-channel mode", 2, 2e8, {0, 2}, false, 2, 1, 0,
         {0, 1, 0, 1, 4, 5, 4, 5}, {0x33, 0xCC}, {0, 4, 0, 4, 0, 4, 0, 4}},
        {"12 bits, one channel in the two-channel mode", 4, 1.5e8, {1}, false, 2, 1, 0,
         {0, 1, 2, 3, 0, 1, 2, 3}, {0x0F, 0xF0}, {0, 2, 4, 6, 0, 2, 4, 6}},
        {"12 bits, two channels", 4, 2e8, {0, 1}, false, 1, 1, 0,
         {0, 1, 2, 3, 4, 5, 6, 7}, {0xFF}, {0, 2, 4, 6, 0, 2, 4, 6}},
        {"8 bits, one channel at 250 MHz: divider 4", 0, 2.5e8, {0}, false, 4, 1, 0,
         {0, 4, 0, 4, 0, 4, 0, 4}, {0x11, 0x22, 0x44, 0x88}, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhaseRoutingVK8 r = phaseRoutingVK8({c.mode, c.frequency, c.active, c.stream});
        EXPECT_EQ(r.totalDecimation, c.totalDecimation);
        EXPECT_EQ(r.smallestPhaseCount, c.smallest);
        EXPECT_EQ(r.largerPhases, c.larger);
        EXPECT_EQ(r.phases, c.phases);
        EXPECT_EQ(r.masks, c.masks);
        EXPECT_EQ(r.lanes, c.lanes);
    }
    // Zero, NaN and a mode past 5 must throw instead of reaching the division or the tables with a
    // meaningless value.
    EXPECT_THROW(phaseRoutingVK8({5, 0.0, Channels{0}, false}), std::out_of_range);
    EXPECT_THROW(phaseRoutingVK8({5, std::numeric_limits<double>::quiet_NaN(), Channels{0}, false}), std::out_of_range);
    EXPECT_THROW(phaseRoutingVK8({6, 1e6, Channels{0}, false}), std::out_of_range);
}

TEST(StartSetUpVK8, PhaseRoutingBytes) {
    const auto bytes = phaseRoutingBytesVK8(phaseRoutingVK8({5, 1e6, Channels{0, 1, 2, 3}, false}));
    // Counts are stored less one: 100 becomes 0x63 and the decimation 2 becomes 1. The eight
    // phases are packed two to a byte as 00 22 44 66, the masks take a byte each, and the lanes
    // fill the last four bytes.
    const std::array<std::uint8_t, kPhaseRoutingSizeVK8> expected{0x63, 0, 0, 0, 1, 0, 0x00, 0x22, 0x44, 0x66, 0x55,
                                                                  0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
}

// Gives both levels and both hystereses the same value, so a trigger kind that reads the second
// pair sees the same thresholds. The request keeps only a pointer to the result, so callers store
// it in a variable that outlives the write.
OscilloscopeChannelSettings trigger(std::uint32_t kind, double level, double hysteresis, std::uint32_t condition = 0) {
    OscilloscopeChannelSettings c;
    c.enabled = true;
    c.triggerEnabled = true;
    c.triggerKind = kind;
    c.triggerLevels[0] = level;
    c.triggerLevels[1] = level;
    c.triggerHystereses[0] = hysteresis;
    c.triggerHystereses[1] = hysteresis;
    c.triggerCondition = condition;
    return c;
}

std::uint16_t word(const SetUpBlockVK8& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::uint32_t dword(const SetUpBlockVK8& b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

// A 14-bit block start whose channels count a full Z codes to full scale.
TriggerSetUpRequestVK8 armedRequest(const Channels& active, double timeOut = 0.1) {
    // With the full scale count equal to the zero code, a level maps straight to its share of
    // 65536: 0.75 gives 49152.
    TriggerSetUpRequestVK8 r;
    r.active = active;
    r.zeroCode = 8192;
    r.sampleFrequency = 1e6;
    r.granularity = granularityVK8(active.size());
    r.timeOut = timeOut;
    // Zero alone disarms; the negative time-out that waits for ever counts as armed.
    r.armed = timeOut != 0;
    for (auto& c : r.channels)
        c.fullScaleCount = 8192;
    return r;
}

// The expected codes fit 4 * (Z + (2 * level - 1) * U), held within 0 and 65535. For -0.08 the
// factor is -1.16: U = 7100 gives 8192 - 8236, below zero, while U = 7000 gives 8192 - 8120 = 72
// and so 288. At level 0.5 the factor is 0 and U has no influence. NaN ends at 0.
TEST(StartSetUpVK8, ThresholdsClampAtTheConverterSpan) {
    // The reset threshold of a rising edge at 0.02 with hysteresis 0.1 lies at -0.08: below code 0.
    EXPECT_EQ(triggerThresholdCodeVK8(-0.08, 8192, 8192), 0);
    EXPECT_EQ(triggerThresholdCodeVK8(-0.08, 7100, 8192), 0) << "U above 0.86 Z leaves the range";
    EXPECT_GT(triggerThresholdCodeVK8(-0.08, 7000, 8192), 0) << "below it the threshold stays inside";
    EXPECT_EQ(triggerThresholdCodeVK8(1.08, 8192, 8192), 65535);
    EXPECT_EQ(triggerThresholdCodeVK8(1.0, 8192, 8192), 65535);
    EXPECT_EQ(triggerThresholdCodeVK8(0.5, 5000, 8192), 32768);
    EXPECT_EQ(triggerThresholdCodeVK8(0.75, 8192, 8192), 49152);
    EXPECT_EQ(triggerThresholdCodeVK8(std::numeric_limits<double>::quiet_NaN(), 8192, 8192), 0);

    const Channels one{0};
    TriggerSetUpRequestVK8 request = armedRequest(one);
    const OscilloscopeChannelSettings rising = trigger(0, 0.02, 0.1);
    request.channels[0].settings = &rising;
    SetUpBlockVK8 block{};
    writeTriggerSetUpVK8(request, block);
    EXPECT_EQ(block[52], 13);
    EXPECT_EQ(word(block, 55), 0) << "T1";
    EXPECT_EQ(word(block, 57), 0) << "T2";
    // 0.02 * 65536 = 1310.7, rounded to 1311.
    EXPECT_EQ(word(block, 59), 1311) << "T3 at the level";
}

// Two active channels share the four 11-byte slots from byte 52, two slots each in the order of
// the active list. Behind them, at bytes 96 and 103, follow two 7-byte time conditions.
TEST(StartSetUpVK8, RecordsFlagsAndSlots) {
    const Channels two{1, 3};
    TriggerSetUpRequestVK8 request = armedRequest(two);
    const OscilloscopeChannelSettings edge = trigger(1, 0.5, 0.25);
    OscilloscopeChannelSettings pulse = trigger(7, 0.5, 0.25, 4);
    // At 1e6 samples/s these are 0.001 and 1e9 samples, one below and one above what the counter
    // accepts, so both limits are tried.
    pulse.triggerTimes[0] = 1e-9;
    pulse.triggerTimes[1] = 1e3;
    request.channels[1].settings = &edge;
    request.channels[3].settings = &pulse;
    SetUpBlockVK8 block{};
    writeTriggerSetUpVK8(request, block);
    EXPECT_EQ(dword(block, 47), 25000U) << "0.1 s in granules of 4 samples";
    // 6 for two channels, 0x20 for the time-out; condition 4 of kind 7 turns 0x04 off and 0x10 on.
    EXPECT_EQ(block[51], 0x32);
    // Slots 0 and 1 the first channel's falling edge, 2 and 3 the second's pulse.
    const std::array<std::uint8_t, 3> edgeHead{13, 5, 33};
    const std::array<std::uint8_t, 3> pulseHead{1, 129, 1};
    for (std::size_t slot = 0; slot < 4; ++slot) {
        const std::size_t at = 52 + 11 * slot;
        const auto& head = slot < 2 ? edgeHead : pulseHead;
        EXPECT_EQ((std::array<std::uint8_t, 3>{block[at], block[at + 1], block[at + 2]}), head) << slot;
    }
    EXPECT_EQ(word(block, 52 + 3), 49152) << "a falling edge resets above the level";
    EXPECT_EQ(word(block, 52 + 22 + 3), 49152);
    EXPECT_EQ(word(block, 52 + 22 + 5), 32768);
    EXPECT_EQ(block[96], 2) << "n for two channels";
    EXPECT_EQ(block[103], 8 | 2);
    EXPECT_EQ((std::array<std::uint8_t, 4>{block[97], block[98], block[104], block[105]}),
              (std::array<std::uint8_t, 4>{128, 2, 128, 2}));
    EXPECT_EQ(dword(block, 99), 8U) << "times clamp at 8 samples";
    EXPECT_EQ(dword(block, 106), 0x3FFFFFFU) << "and at the counter's top";
}

TEST(StartSetUpVK8, TriggerEdgeCases) {
    const Channels four{0, 1, 2, 3};
    const OscilloscopeChannelSettings rising = trigger(0, 0.5, 0.05);
    {
        SCOPED_TRACE("a time-out of 0 arms nothing");
        TriggerSetUpRequestVK8 request = armedRequest(four, 0.0);
        request.channels[0].settings = &rising;
        SetUpBlockVK8 block{};
        writeTriggerSetUpVK8(request, block);
        EXPECT_EQ(block[51], 0x27);
        // The range spans the time-out count, the flags, the four slots and both time conditions,
        // so a configured edge must leave no trace in any of them.
        for (std::size_t at = 47; at < 110; ++at)
            EXPECT_EQ(block[at], at == 51 ? 0x27 : 0) << at;
    }
    {
        SCOPED_TRACE("waiting for ever uses no time-out");
        TriggerSetUpRequestVK8 request = armedRequest(four, -1.0);
        request.channels[0].settings = &rising;
        SetUpBlockVK8 block{};
        writeTriggerSetUpVK8(request, block);
        EXPECT_EQ(block[51], 7);
        EXPECT_EQ(dword(block, 47), 0U);
        // With four channels each has one slot, so channel 1's begins at 52 + 11 = 63.
        EXPECT_EQ(block[52], 13) << "slot 0 holds channel 0";
        EXPECT_EQ(block[63], 0) << "channel 1 does not trigger";
    }
    {
        SCOPED_TRACE("a connection test uses the time-out bit with no samples");
        TriggerSetUpRequestVK8 request = armedRequest(four, -1.0);
        // The time-out is still -1, which sets no time-out bit in the case above; the bit 0x20
        // expected here therefore comes from the connection test.
        request.connectionTest = true;
        request.armed = false;
        SetUpBlockVK8 block{};
        writeTriggerSetUpVK8(request, block);
        EXPECT_EQ(block[51], 0x27);
        EXPECT_EQ(dword(block, 47), 0U);
    }
    const struct {
        std::uint32_t kind, condition;
        const char* message;
    } refused[] = {
        {9, 0, "Trigger kind not supported!"},
        {2, 1, "Should not happen! tkInsideWindow"},
        {3, 3, "Should not happen! tkOutsideWindow"},
        {5, 3, "Should not happen!"},
        {8, 0, "Should not happen!"},
    };
    // Each row must throw with its own message. The settings live for one pass of the loop, as
    // long as the request that points to them.
    for (const auto& r : refused) {
        TriggerSetUpRequestVK8 request = armedRequest(four);
        const OscilloscopeChannelSettings c = trigger(r.kind, 0.5, 0.05, r.condition);
        request.channels[2].settings = &c;
        SetUpBlockVK8 block{};
        try {
            writeTriggerSetUpVK8(request, block);
            ADD_FAILURE() << r.kind << " " << r.condition << " was taken";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), r.message);
        }
    }
}

TEST(StartSetUpVK8, InputsOutputsAndStartCommands) {
    TriggerInputSettings ext1{true, 0};
    TriggerInputSettings ext2{true, 1};
    TriggerOutputSettings out1{false, 4};
    TriggerOutputSettings out2{true, 3};
    // The position in the list picks the bit: the first input sets 0x01 and the second 0x02. A
    // second member of 0 adds the matching bit of the upper half, here 0x10, and 1 does not.
    EXPECT_EQ(triggerInputByteVK8({&ext1}), 0x11);
    EXPECT_EQ(triggerInputByteVK8({&ext1, &ext2}), 0x13);
    // The first output is disabled, so neither its low bit nor the upper bit that its 4 brings may
    // appear. Once enabled it adds 0x11 to the second's 0x02.
    EXPECT_EQ(triggerOutputByteVK8({&out1, &out2}), 0x02);
    out1.enabled = true;
    EXPECT_EQ(triggerOutputByteVK8({&out1, &out2}), 0x13);
    EXPECT_EQ(triggerInputByteVK8({}), 0);

    using Command = std::array<std::uint8_t, kStartCommandSizeVK8>;
    Command block{0x77, 0x18, 1, 0, 0, 0x77, 0x19, 4, 1, 0, 0, 0, 0, 0x77, 0x18, 1, 0, 0x02};
    EXPECT_EQ(startCommandVK8(false, false, false), block);
    // Three commands of 5 bytes fill only 15 of the 18, and the rest stay zero. The last flag byte
    // is therefore at index 14 here and at 17 in the block form; the second argument adds 0x10 to
    // it and the third 0x20.
    Command stream{0x77, 0x13, 1, 0, 0x02, 0x77, 0x13, 1, 0, 0x82, 0x77, 0x18, 1, 0, 0x0A};
    EXPECT_EQ(startCommandVK8(true, false, false), stream);
    EXPECT_EQ(startCommandVK8(false, true, true)[17], 0x32);
    EXPECT_EQ(startCommandVK8(true, true, false)[14], 0x1A);
}

TEST(StartSetUpVK8, CountsAndLengths) {
    OscilloscopeSettings s;
    s.measureMode = kMeasureModeBlock;
    s.recordLength = 10000;
    s.preSampleRatio = 0.25;
    s.triggerHoldOffCount = std::numeric_limits<std::uint64_t>::max();
    s.triggerDelay = 0.001;
    CountsVK8 c = countsVK8(s, 1e6);
    EXPECT_EQ(c.preSamples, 2500U);
    EXPECT_EQ(c.delaySamples, 1000);
    EXPECT_EQ(c.holdOff, 1500U) << "hold-off of all pre-samples less the delay";
    s.triggerDelay = 0.003;
    EXPECT_EQ(countsVK8(s, 1e6).holdOff, 0U) << "a delay past the pre-samples leaves no hold-off";
    s.triggerHoldOffCount = 77;
    EXPECT_EQ(countsVK8(s, 1e6).holdOff, 77U);
    // The connection test overrides everything set so far, including the explicit hold-off of 77
    // and the record length of 10000.
    s.connectionTest = true;
    c = countsVK8(s, 1e6);
    EXPECT_EQ(c.recordLength, 75000U);
    EXPECT_EQ(c.preSamples + c.holdOff, 0U);
    EXPECT_EQ(c.delaySamples, 0);

    EXPECT_EQ(resolutionCodeVK8(5, 16), 14);
    // In mode 5 the 14-bit and 12-bit requests share a code; only 16 bits differ.
    EXPECT_EQ(resolutionCodeVK8(5, 14), 6);
    EXPECT_EQ(resolutionCodeVK8(5, 12), 6);
    EXPECT_EQ(resolutionCodeVK8(4, 12), 3);
    EXPECT_EQ(resolutionCodeVK8(2, 8), 0);

    OscilloscopeSettings m;
    m.measureMode = kMeasureModeBlock;
    // The long wait needs block mode, the second argument true and a record that lasts long
    // enough: 10000 samples take 10 ms at 1e6. Each of the following checks takes away one of
    // these conditions.
    EXPECT_EQ(measureFlagsVK8(m, true, 1e6, 10000), kMeasureFlagsLongWaitVK8);
    EXPECT_EQ(measureFlagsVK8(m, true, 1e9, 10000), kMeasureFlagsBlockVK8) << "10 us is no long wait";
    EXPECT_EQ(measureFlagsVK8(m, false, 1e6, 10000), kMeasureFlagsBlockVK8);
    m.measureMode = kMeasureModeStream;
    EXPECT_EQ(measureFlagsVK8(m, true, 1e6, 10000), kMeasureFlagsStreamVK8);
}

}  // namespace
}  // namespace Marlix::Testing::startsetupvk8
