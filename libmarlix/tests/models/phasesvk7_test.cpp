/*
 * Checks two calculations for the VK7: the sampling phases that belong to a clock mode and
 * frequency, and the memory layout of a record. Both are called as plain functions on a request,
 * so the rows are independent and can be reordered. The phase table compares the whole result,
 * from divider to nibbles, and the layout table covers when a single channel takes the interleaved
 * form and how long its memory then is.
 */
#include "models/vk7/countsvk7.h"
#include "models/vk7/phasesvk7.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

using namespace Marlix;

namespace {

using Bytes4 = std::array<std::uint8_t, 4>;

TEST(PhaseSetupVK7, DividerRowsAndNibblesPerLayout) {
    const struct {
        const char* what;
        PhaseRequestVK7 request;
        // The slowest row asks for 200e6 / 1e-3 = 2e11, which does not fit 32 bits, so the divider
        // stops at 0xFFFFFFFF. In mode 1, 251 = 4 x 62 + 3 gives periodsMinusOne 61 and mask 0x0E;
        // in mode 3, 5 = 2 x 2 + 1 gives 1 and mask 0xAA.
        std::uint32_t divider, periodsMinusOne;
        std::uint8_t countMinusOne;
        // The head holds the first four one-byte rows and the tail the next four, the fifth in its
        // lowest byte. With countMinusOne + 1 rows in use, they set each of the eight bits exactly
        // once, as 0x0F and 0xF0 do for two rows.
        Bytes4 head;
        std::uint32_t tail;
        std::uint8_t mask;
        Bytes4 nibbles;
    } cases[] = {
        {"one channel at 500e6", {0, 500e6, true, false}, 1, 0, 0, {0xFF, 0, 0, 0}, 0, 0, {0x10, 0x32, 0x54, 0x76}},
        {"mode 0 at D 3: a phase of no period", {0, 250e6 / 3, true, false}, 3, 0, 3, {0x11, 0x22, 0x44, 0x88}, 0,
         0x0E, {0x30, 0x16, 0x74, 0x52}},
        {"mode 0 at D 8: eight phases", {0, 250e6 / 8, true, false}, 8, 0, 7, {1, 2, 4, 8}, 0x80402010, 0,
         {0x00, 0x00, 0x00, 0x00}},
        {"two channels 200e6/251", {1, 200e6 / 251, false, false}, 251, 61, 3, {0x11, 0x22, 0x44, 0x88}, 0, 0x0E,
         {0x30, 0x12, 0x74, 0x56}},
        {"two channels 200e6", {1, 200e6, false, false}, 1, 0, 0, {0xFF, 0, 0, 0}, 0, 0, {0x10, 0x32, 0x54, 0x76}},
        {"mode 1 channel 1 alone", {1, 200e6 / 3, true, true}, 3, 0, 7, {1, 2, 4, 8}, 0x80402010, 0xEE,
         {0x74, 0x56, 0x74, 0x56}},
        {"mode 1 channel 0 alone", {1, 200e6, true, false}, 1, 0, 1, {0x0F, 0xF0, 0, 0}, 0, 0,
         {0x10, 0x32, 0x10, 0x32}},
        {"two channels 1e6", {3, 1e6, false, false}, 200, 99, 3, {0x11, 0x22, 0x44, 0x88}, 0, 0,
         {0x00, 0x00, 0x44, 0x44}},
        {"mode 3 one channel at D 5", {3, 40e6, true, false}, 5, 1, 7, {1, 2, 4, 8}, 0x80402010, 0xAA,
         {0x10, 0x10, 0x10, 0x10}},
        {"mode 3 one channel at D 1", {3, 200e6, true, true}, 1, 0, 3, {0x03, 0x0C, 0x30, 0xC0}, 0, 0,
         {0x54, 0x54, 0x54, 0x54}},
        {"slowest divider", {3, 1e-3, false, false}, 0xFFFFFFFF, 0x7FFFFFFE, 3, {0x11, 0x22, 0x44, 0x88}, 0, 0xAA,
         {0x10, 0x10, 0x54, 0x54}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto phases = phaseSetupVK7(c.request);
        EXPECT_EQ(phases.divider, c.divider);
        EXPECT_EQ(phases.periodsMinusOne, c.periodsMinusOne);
        EXPECT_EQ(phases.interleaveCountMinusOne, c.countMinusOne);
        EXPECT_EQ(phases.rowHead, c.head);
        EXPECT_EQ(phases.rowTail, c.tail);
        EXPECT_EQ(phases.phaseMask, c.mask);
        EXPECT_EQ(phases.nibbles, c.nibbles);
    }
}

TEST(PhaseSetupVK7, ClockModesWithoutPhaseTablesAreRefused) {
    // The rest of the request equals the two-channel 1 MHz row accepted above in mode 3, so the
    // mode alone causes the throw.
    for (std::uint32_t mode : {2u, 4u})
        EXPECT_THROW(phaseSetupVK7({mode, 1e6, false, false}), std::runtime_error) << mode;
}

// Without single-channel interleave the length is twice the samples plus the last request field,
// even for one channel: 2 x 1000 + 248 = 2248. With it the samples count once, giving 1248. The
// short record needs only 2 x 100 + 398 = 598 and is raised to 1024.
TEST(MemoryLayoutVK7, InterleavesOneChannelOnlyWhereItMust) {
    const struct {
        const char* what;
        MemoryRequestVK7 request;
        bool single;
        std::uint32_t memoryLength;
    } cases[] = {
        {"two channels", {10080, 2, 1, true, 3, 248}, false, 20408},
        {"one channel at mode 0", {1000, 1, 1, true, 0, 248}, true, 1248},
        {"one channel, small, mode 3", {1000, 1, 1, true, 3, 248}, false, 2248},
        {"one channel in stream mode", {1000, 1, 1, false, 3, 248}, true, 1248},
        {"short record padded", {100, 2, 1, true, 1, 398}, false, 1024},
        {"segments beyond the two-channel memory", {0x100000, 1, 32, true, 1, 248}, true, 0x100000 + 248},
        // 2^26 samples in 64 segments make 2^32, which a 32-bit product would take for 0.
        {"product past 32 bits", {67108616, 1, 64, true, 3, 248}, true, 67108864},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto layout = memoryLayoutVK7(c.request);
        EXPECT_EQ(layout.singleChannelInterleave, c.single);
        EXPECT_EQ(layout.memoryLength, c.memoryLength);
        EXPECT_EQ(layout.granule, c.single ? 8u : 4u);
    }
}

}  // namespace
