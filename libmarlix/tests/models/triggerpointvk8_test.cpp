// Where a VK8 measurement triggered: the flags of register 13, the correction of the address and
// stamp by the trigger's source, and the address and stamp from registers 9 and 15.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "models/vk8/triggerpointvk8.h"

namespace Marlix::Testing::triggerpointvk8 {
namespace {

// Exactly one of the two external inputs is set, with no other source, so the correction cannot
// come from the time-out.
TriggerFlagsVK8 external(bool first) {
    TriggerFlagsVK8 flags;
    flags.inputs[first ? 0 : 1] = true;
    return flags;
}

TEST(TriggerPointVK8, ChannelFlagsByActiveCount) {
    struct Case {
        std::vector<std::uint32_t> active;
        std::uint8_t bits;
        std::array<bool, 4> expected;
    };
    // The share of the bits depends on how many channels are active. One channel owns all eight;
    // two own a nibble each, by their place in the list, so 0x10 with channels 1 and 3 means
    // channel 3. With three or four, each channel number has a fixed pair of bits: 0xC0 is channel
    // 3, and 0x10 falls on channel 2 and is dropped when that is off.
    const Case cases[] = {
        {{2}, 0x80, {false, false, true, false}},
        {{1, 3}, 0x10, {false, false, false, true}},
        {{1, 3}, 0x08, {false, true, false, false}},
        {{0, 1, 3}, 0xC0, {false, false, false, true}},
        {{0, 1, 3}, 0x10, {false, false, false, false}},  // channel 2 is off
        {{0, 1, 3}, 0x04, {false, true, false, false}},
        {{0, 1, 2, 3}, 0x11, {true, false, true, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triggerFlagsVK8(c.bits, 0, c.active).channels, c.expected) << int{c.bits};
    // The second register value has five flag bits, and all of them together set the five sources;
    // 0x08 alone must not set the second input.
    const TriggerFlagsVK8 all = triggerFlagsVK8(0, 0x1F, std::vector<std::uint32_t>{0});
    EXPECT_TRUE(all.forced && all.timeOut && all.combined && all.inputs[0] && all.inputs[1]);
    EXPECT_FALSE(triggerFlagsVK8(0, 0x08, std::vector<std::uint32_t>{0}).inputs[1]);
}

TEST(TriggerPointVK8, CorrectionBySource) {
    TriggerFlagsVK8 timeOut;
    timeOut.timeOut = true;
    struct Case {
        const char* what;
        TriggerCorrectionRequestVK8 request;
        std::int64_t expected;
    };
    // Channel bits win over the time-out and count by the position of a low bit: 0x48 for two
    // channels has index 3 in one nibble and 2 in the other, so 2. An external input starts from
    // 48, 24 or 12 for one, two, or more channels, to which the phase and latency parts are added;
    // latency 0x10 is bit 4 and adds 4.
    const Case cases[] = {
        {"one channel: its lowest bit", {0x04, {}, 1}, 2},
        {"two: the low nibble empty", {0x20, {}, 2}, 1},
        {"two: the smaller nibble index", {0x48, {}, 2}, 2},
        {"four: no group's low bit", {0x02, {}, 4}, 1},
        {"four: a group's low bit", {0x04, {}, 4}, 0},
        {"channel bits before the time-out", {0x01, timeOut, 1}, 0},
        {"time-out, one channel", {0, timeOut, 1}, 40},
        {"time-out, two", {0, timeOut, 2}, 20},
        {"time-out, three", {0, timeOut, 3}, 10},
        // 14 bits, four channels at 1e6: decimation 2, 100 clocks a phase; l = 100 floors 15 / 100.
        {"mode 5, four", {0, external(true), 4, 5, 2, 100, 0x05, 0}, 12},
        {"mode 5, four, latency masked to 3", {0, external(true), 4, 5, 2, 100, 0x03, 0}, 13},
        {"mode 5, four, lowest latency bit", {0, external(true), 4, 5, 2, 100, 0x03, 1}, 12},
        // 8 bits, one channel at 1e9: l = 1 ceils 127, the latency unmasked.
        {"mode 0, one", {0, external(false), 1, 0, 1, 1, 0x80, 0}, 48 + 127 + 7},
        {"mode 2, two, decimation 4", {0, external(true), 2, 2, 4, 5, 0, 0}, 24 + 3},
        {"mode 2, two, decimation 2", {0, external(true), 2, 2, 2, 5, 0, 0}, 24 + 7},
        {"no phases: no fraction", {0, external(true), 1, 5, 1, 1, 0, 0}, 48},
        {"no phases, with latency", {0, external(true), 1, 5, 1, 0, 0x10, 1}, 48 + 4},
        {"another mode: no offset", {0, external(true), 3, 6, 2, 3, 0, 0}, 12},
        {"no source", {0, {}, 4}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(triggerCorrectionVK8(c.request), c.expected) << c.what;
}

TEST(TriggerPointVK8, AddressAndStampFromTheRegisters) {
    struct Case {
        std::uint32_t address;
        std::uint16_t stamp;
        std::uint32_t active;
        std::int64_t correction;
        std::int64_t delay;
        TriggerPointVK8 expected;
    };
    // The factor k is 8 for up to one channel, 4 for two and 2 for three or four. The address is
    // (address - 8) * k + correction + delay, and the stamp is stamp - 8 * k + correction, without
    // the delay. With two channels that gives 100 * 4 + 1 = 401 and 1000 - 32 + 1 = 969. In the
    // last row 10 - 64 = -54 becomes 65482.
    const Case cases[] = {
        {108, 1000, 4, 12, 0, {996, 212}},
        {108, 1000, 3, 12, 5, {996, 217}},
        {108, 1000, 2, 1, 0, {969, 401}},
        {108, 1000, 1, 2, 0, {938, 802}},
        {108, 1000, 0, 0, 0, {936, 800}},
        // The stamp counts round in 16 bits.
        {8, 10, 1, 0, 0, {65482, 0}},
    };
    for (const Case& c : cases) {
        const TriggerPointVK8 point = triggerPointVK8(c.address, c.stamp, c.active, c.correction, c.delay);
        EXPECT_EQ(point.stamp, c.expected.stamp) << c.active;
        EXPECT_EQ(point.address, c.expected.address) << c.active;
    }
}

}  // namespace
}  // namespace Marlix::Testing::triggerpointvk8
