/*
 * Checks byte for byte how a channel's trigger settings become a register block and a condition
 * code. A helper builds the channel from a few numbers, and the block function turns it into
 * bytes, given whether the instrument is armed and the sample frequency. Further tests cover the
 * idle block, the settings that are refused with an exception, thresholds converted for resistance
 * measurement, and the bit masks of the trigger inputs.
 */
#include "models/vk7/triggerblockvk7.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "hardware/triggersettings.h"

using namespace Marlix;

namespace {

using Block = std::array<std::uint8_t, kTriggerBlockSizeVK7>;

// Only the first trigger time is set; fields not assigned here keep their defaults.
OscilloscopeChannelSettings trigger(std::uint32_t kind, std::uint32_t condition, double level0, double level1,
                                    double hysteresis0, double hysteresis1, double time0 = 0.0) {
    OscilloscopeChannelSettings c;
    c.enabled = true;
    c.triggerEnabled = true;
    c.triggerKind = kind;
    c.triggerCondition = condition;
    c.triggerLevels[0] = level0;
    c.triggerLevels[1] = level1;
    c.triggerHystereses[0] = hysteresis0;
    c.triggerHystereses[1] = hysteresis1;
    c.triggerTimes[0] = time0;
    return c;
}

// Arms the block so that the settings are really checked. An exception of a type other than
// runtime_error escapes and fails the test.
std::string thrown(const OscilloscopeChannelSettings& c) {
    try {
        triggerBlockVK7(c, {true, false, 1e6, {}});
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "nothing";
}

// Levels 0.5 / 0.25 make 32768 / 16384; hystereses 0.05 / 0.2 make 3277 / 13107.
TEST(TriggerBlockVK7, KindsAndConditionsToComparatorCodes) {
    // Thresholds are 16-bit words, low byte first: a rising edge arms at 32768 - 3277 = 29491,
    // bytes 0x33 0x73, and a falling one at 32768 + 3277 = 36045. Window levels come out lower
    // first whichever way they are given. In the exit window row both thresholds meet, as 32768 -
    // 3277 and 16384 + 13107 are both 29491. A time of 1e-4 s at 1e6 is 100 samples, sent as 100
    // for shorter and 99 for longer; the extremes stop at 8 and 0x03FFFFFF.
    const struct {
        const char* what;
        OscilloscopeChannelSettings channel;
        bool single;
        // Bytes a row leaves out are zero, so the comparison covers the tail of the block too.
        Block bytes;
        std::uint8_t code;
    } cases[] = {
        {"rising edge", trigger(0, 0, 0.5, 0, 0.05, 0), false,
         {0x0D, 0x21, 0xF0, 0x33, 0x73, 0x33, 0x73, 0x00, 0x80, 0x00, 0x80}, 0},
        {"falling edge, one channel interleaved", trigger(1, 3, 0.5, 0, 0.05, 0), true,
         {0x0F, 0x21, 0x0F, 0xCD, 0x8C, 0xCD, 0x8C, 0x00, 0x80, 0x00, 0x80}, 0},
        {"inside window, shorter than", trigger(2, 2, 0.5, 0.25, 0, 0, 1e-4), false,
         {0x09, 0, 0x30, 0x00, 0x40, 0x00, 0x80, 0x00, 0x40, 0x00, 0x80, 0, 0x22, 100, 0, 0, 0}, 0x83},
        {"outside window, longer than", trigger(3, 1, 0.25, 0.5, 0, 0, 1e-4), false,
         {0x05, 0, 0xC0, 0x00, 0x40, 0x00, 0x80, 0x00, 0x40, 0x00, 0x80, 0, 0, 99, 0, 0, 0}, 0},
        {"any edge", trigger(4, 0, 0.5, 0, 0.05, 0.2), false,
         {0x0D, 0x21, 0x3C, 0xCD, 0x4C, 0xCD, 0x8C, 0x00, 0x80, 0x00, 0x80}, 0},
        {"enter window after time", trigger(5, 1, 0.25, 0.5, 0.05, 0.2, 1e-4), false,
         {0x09, 0, 0x24, 0xCD, 0x0C, 0xCD, 0x8C, 0x00, 0x40, 0x00, 0x80, 0, 0x88, 99, 0, 0, 0}, 0x45},
        {"exit window", trigger(6, 2, 0.25, 0.5, 0.05, 0.2, 1e-4), false,
         {0x0D, 0x21, 0x81, 0x33, 0x73, 0x33, 0x73, 0x00, 0x40, 0x00, 0x80, 0, 0x22, 100, 0, 0, 0}, 0x03},
        {"pulse high, shortest time", trigger(7, 2, 0.5, 0, 0.05, 0, 0.0), false,
         {0x01, 0x01, 0x01, 0xCD, 0x8C, 0x00, 0x80, 0x00, 0x80, 0xCD, 0x8C, 0x22, 0xA0, 8, 0, 0, 0}, 0x01},
        {"pulse low, longest time", trigger(8, 2, 0.5, 0, 0.05, 0, 1e3), false,
         {0x01, 0x11, 0x20, 0x33, 0x73, 0x00, 0x80, 0x00, 0x80, 0x33, 0x73, 0x22, 0x04, 0xFF, 0xFF, 0xFF, 0x03}, 0x01},
        {"levels clamped both ways", trigger(0, 0, 0.02, 0, 0.05, 0), false,
         {0x0D, 0x21, 0xF0, 0, 0, 0, 0, 0x1F, 0x05, 0x1F, 0x05}, 0},
        {"above the range", trigger(1, 0, 1.5, 0, 0.05, 0), false,
         {0x0D, 0x21, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto block = triggerBlockVK7(c.channel, {true, c.single, 1e6, {}});
        EXPECT_EQ(block.bytes, c.bytes);
        EXPECT_EQ(block.conditionCode, c.code);
    }
}

TEST(TriggerBlockVK7, NotArmedOrNotTriggeringGivesAnIdleBlock) {
    // The four threshold words stand at 65535, and the rest of the block is zero.
    const Block idle{0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(idleTriggerBlockVK7().bytes, idle);
    auto channel = trigger(9, 0, 0.5, 0, 0.05, 0);  // not even checked when idle
    EXPECT_EQ(triggerBlockVK7(channel, {false, false, 1e6, {}}).bytes, idle);
    // Armed this time, yet kind 9 still does not throw: a channel that does not trigger returns
    // before its kind is looked at.
    channel.triggerEnabled = false;
    EXPECT_EQ(triggerBlockVK7(channel, {true, false, 1e6, {}}).bytes, idle);
}

TEST(TriggerBlockVK7, ConditionsAndKindsOutsideTheTable) {
    // Kinds 5, 7 and 8 accept only some conditions, while kind 2 takes even condition 4 without an
    // exception. Kinds from 9 on have a message of their own.
    EXPECT_EQ(thrown(trigger(7, 0, 0.5, 0, 0, 0)), "Should not happen!");
    EXPECT_EQ(thrown(trigger(8, 3, 0.5, 0, 0, 0)), "Should not happen!");
    EXPECT_EQ(thrown(trigger(5, 3, 0.5, 0, 0, 0)), "Should not happen!");
    EXPECT_EQ(thrown(trigger(9, 0, 0.5, 0, 0, 0)), "Trigger kind not supported!");
    EXPECT_EQ(thrown(trigger(12, 1, 0.5, 0, 0, 0)), "Trigger kind not supported!");
    EXPECT_EQ(thrown(trigger(2, 4, 0.5, 0, 0, 0)), "nothing");
}

TEST(TriggerBlockVK7, ResistanceThresholdsGoThroughTheDivider) {
    // Level 2 on 1 kΩ (2 V range, source 1): 1 kΩ series, 1 MΩ parallel, 5 V source.
    const OhmDividerVK7 divider{1000.0, 2.0, 5.0, 1000.0, 1e6};
    // Half of 1 kΩ is 500 Ω, which with the parallel resistor makes about 1.666 V of the 5 V, or
    // 0.833 of the range: 32767 + 27297 = 60064.
    const auto block = triggerBlockVK7(trigger(0, 0, 0.5, 0, 0.05, 0), {true, false, 1e6, divider});
    // 29491 -> 58182, 32768 -> 60064
    const Block expected{0x0D, 0x21, 0xF0, 0x46, 0xE3, 0x46, 0xE3, 0xA0, 0xEA, 0xA0, 0xEA};
    EXPECT_EQ(block.bytes, expected);
    // Converted before the clamp: a threshold below 0 is an open circuit, mid-scale.
    const auto low = triggerBlockVK7(trigger(0, 0, 0.0, 0, 0.05, 0), {true, false, 1e6, divider});
    EXPECT_EQ(low.bytes[3] | low.bytes[4] << 8, 32767);
}

TEST(TriggerInputMasksVK7, ExtAndGeneratorInputsToTheirBits) {
    // The position in the list decides the bit, but not one for one: positions 0, 2, 4 and 5 go to
    // bits 0, 2, 6 and 7.
    TriggerInputSettings ext1{true, 0}, ext3{true, 1}, ext2{false, 0}, start{false, 0}, stop{true, 0}, period{true, 1};
    const std::vector<TriggerInputSettings*> inputs{&ext1, &ext2, &ext3, &start, &stop, &period};
    const auto masks = triggerInputMasksVK7(inputs);
    EXPECT_EQ(masks.enabled, 0x01 | 0x04 | 0x40 | 0x80);
    // The second external input and the start input are of kind 0 as well, but being disabled they
    // stay out of this mask.
    EXPECT_EQ(masks.kind0, 0x01 | 0x40);
    EXPECT_EQ(triggerInputMasksVK7({}).enabled, 0);
}

}  // namespace
