// The RN4's front-end words and trigger levels: the range codes, the six bit-reversed trim groups
// and the comparator levels of each trigger kind.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "models/rn4/frontendrn4.h"
#include "models/rn4/setuppacketrn4.h"

namespace Marlix {
namespace {

using Bytes = std::vector<uint8_t>;

// The second argument is the coupling, 0 for DC and 1 for AC. The table holds the AC codes and DC
// adds bit 0, so range 3 gives 0xC6 for AC and 0xC7 for DC.
TEST(Rn4FrontEnd, RangeCodesSetBitZeroForDcCoupling) {
    const std::array<uint8_t, 12> ac{0x36, 0x76, 0xB6, 0xC6, 0xD6, 0xE6, 0xCA, 0xDA, 0xEA, 0xCC, 0xDC, 0xEC};
    for (uint32_t range = 0; range < ac.size(); ++range) {
        EXPECT_EQ(rangeCodeRN4(range, 1), ac[range]) << range;
        EXPECT_EQ(rangeCodeRN4(range, 0), ac[range] | 1) << range;
    }
    EXPECT_EQ(rangeCodeRN4(3, 0), 0xC7);
    EXPECT_EQ(rangeCodeRN4(3, 1), 0xC6);
    // Ranges run from 0 to 11, so 12 is the first index that must throw.
    EXPECT_THROW(rangeCodeRN4(12, 0), std::out_of_range);
}

// Groups {4, 2, rev(address), rev(value)}: offset coarse 1 and 5, inverted fine 3; gain coarse 0
// and 4, fine 2.
TEST(Rn4FrontEnd, TrimGroupsAreBitReversedPairs) {
    // The coarse step is the high byte less one, held within 0 to 253, and goes out twice, first
    // with 2 added. For gain 0x2134 that is 0x22 and 0x20, bit-reversed to 0x44 and 0x04, and the
    // fine byte 0x34 becomes 0x2C.
    struct Case {
        uint16_t offset;
        uint16_t gain;
        Bytes groups;
    } cases[] = {
        // Coarse steps below the first clamp to 0.
        {0x0000, 0x0000, {0x04, 0x02, 0x80, 0x40, 0x04, 0x02, 0xA0, 0x00, 0x04, 0x02, 0xC0, 0xFF,
                          0x04, 0x02, 0x00, 0x40, 0x04, 0x02, 0x20, 0x00, 0x04, 0x02, 0x40, 0x00}},
        // 0x8012: coarse 0x7F, so 0x81 and 0x7F; fine NOT 0x12 = 0xED. 0x2134: coarse 0x20, fine 0x34.
        {0x8012, 0x2134, {0x04, 0x02, 0x80, 0x81, 0x04, 0x02, 0xA0, 0xFE, 0x04, 0x02, 0xC0, 0xB7,
                          0x04, 0x02, 0x00, 0x44, 0x04, 0x02, 0x20, 0x04, 0x04, 0x02, 0x40, 0x2C}},
        // The top coarse step is 253, sent as 255 and 253.
        {0xFFFF, 0xFF00, {0x04, 0x02, 0x80, 0xFF, 0x04, 0x02, 0xA0, 0xBF, 0x04, 0x02, 0xC0, 0x00,
                          0x04, 0x02, 0x00, 0xFF, 0x04, 0x02, 0x20, 0xBF, 0x04, 0x02, 0x40, 0x00}},
    };
    for (const Case& c : cases) {
        const auto packet = frontEndPacketRN4(c.offset, c.gain);
        // The first byte stands before the groups; the other 24 bytes are the six groups of four.
        EXPECT_EQ(packet[0], 0x24);
        EXPECT_EQ(Bytes(packet.begin() + 1, packet.end()), c.groups) << std::hex << c.offset << " " << c.gain;
    }
}

OscilloscopeChannelSettings trigger(uint32_t kind, double level1, double level2, double hysteresis) {
    OscilloscopeChannelSettings channel;
    channel.triggerKind = kind;
    channel.triggerLevels[0] = level1;
    channel.triggerLevels[1] = level2;
    channel.triggerHystereses[0] = hysteresis;
    // The second hysteresis is not the instrument's.
    channel.triggerHystereses[1] = 0.3;
    return channel;
}

// Levels are fractions of 65535. For the edge kinds B is the level and A lies one hysteresis below
// it (rising) or above it (falling); the window kinds send the lower and the upper level and leave
// the hysteresis out. The level is rounded before the hysteresis is applied: 0.5 gives 32768, and
// 0.05 more gives 36045, where rounding 0.55 once would give 36044.
TEST(Rn4FrontEnd, TriggerLevelsPerKind) {
    struct Case {
        const char* name;
        OscilloscopeChannelSettings channel;
        TriggerLevelsRN4 expected;
    } cases[] = {
        {"rising, A clamped at 0", trigger(0, 0.1, 0, 0.2), {0, 0, 6554}},
        {"rising, half rounded away from zero", trigger(0, 0.5, 0, 0.05), {0, 29491, 32768}},
        {"falling", trigger(1, 0.5, 0, 0.05), {1, 36045, 32768}},
        {"falling, A clamped at the top", trigger(1, 0.9, 0, 0.2), {1, 65535, 58982}},
        {"inside window, levels ordered", trigger(2, 0.75, 0.25, 0.1), {2, 16384, 49151}},
        {"outside window", trigger(3, 0.25, 0.75, 0.1), {3, 16384, 49151}},
        {"levels beyond the span", trigger(3, -0.5, 1.5, 0), {3, 0, 65535}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TriggerLevelsRN4 got = triggerLevelsRN4(c.channel);
        EXPECT_EQ(got.kindCode, c.expected.kindCode);
        EXPECT_EQ(got.levelA, c.expected.levelA);
        EXPECT_EQ(got.levelB, c.expected.levelB);
    }
    // Kinds above 3 must be refused with exactly this text. ADD_FAILURE, unlike FAIL, lets the
    // loop go on to the remaining kinds.
    for (const uint32_t kind : {4u, 8u, 12u, 13u}) {
        try {
            triggerLevelsRN4(trigger(kind, 0.5, 0.5, 0));
            ADD_FAILURE() << kind;
        } catch (const std::runtime_error& refused) {
            EXPECT_STREQ(refused.what(), "Trigger kind not supported!");
        }
    }
}

// The divider is the clock over the frequency, less one: 1 MHz gives 99, and 3 MHz gives 32 from
// 33.3. A frequency above the clock stays at 0, and the lowest one, the clock over 2^30, gives
// 2^30 - 1.
TEST(Rn4FrontEnd, DividerOfTheHundredMegahertzClock) {
    const struct {
        double frequency;
        uint32_t divider;
    } cases[] = {{100e6, 0}, {50e6, 1}, {1e6, 99}, {3e6, 32}, {100e6 / 1073741824.0, 1073741823}, {200e6, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(sampleDividerRN4(c.frequency), c.divider) << c.frequency;
}

}  // namespace
}  // namespace Marlix
