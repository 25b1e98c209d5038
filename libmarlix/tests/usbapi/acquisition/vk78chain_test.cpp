// Chains of three cabled generic instruments standing in for the VK7 and VK8 families, combined by
// the VK78 factory and measured through the C interface: the alignment takes out the cables' delays
// and, after a synchronisation measurement, the members' record latencies.
#include <gtest/gtest.h>

#include <chrono>

#include "usbapi/acquisition/vk78bench.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

constexpr StandIn kVk7{Emulator::Generic::kFamilyVK7, 4};
constexpr StandIn kVk8{Emulator::Generic::kFamilyVK8, 2};
constexpr StandIn kNoFamily{0, 0};

using Vk78Chain = Vk78Bench;

// The middle member triggers, so each of the others receives the trigger over one cable, 2 periods
// late; the expected difference of 0 shows that delay taken out.
TEST_F(Vk78Chain, VK7StandInsAreAlignedByTheirStampsAlsoAcrossTheWrap) {
    build({kVk7, kVk7, kVk7});
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(ScpGetChannelCount(handle), kVk78Channels);
    withWatchdog("VK7 chain", 120s, [&] {
        triggerBy(1);
        ASSERT_TRUE(measure());
        auto codes = readMembersChannel0();
        EXPECT_TRUE(above(codes[0], codes[1], 0));
        EXPECT_TRUE(above(codes[2], codes[1], 0));

        // The master's stamp 65533, the others' 0.
        for (const auto& member : members)
            member->setStampStart(static_cast<uint16_t>(65535 - 602));
        // Counting from 65535 - 602 = 64933, the trigger at position 600 gets stamp 65533. The
        // others trigger just after the 16-bit wrap, so as plain numbers the stamps lie 65533
        // apart.
        ASSERT_TRUE(measure());
        EXPECT_EQ(members[1]->lastTriggerStamp(), 65533u);
        EXPECT_EQ(members[0]->lastTriggerStamp(), 0u);
        codes = readMembersChannel0();
        EXPECT_TRUE(above(codes[0], codes[1], 0));
        EXPECT_TRUE(above(codes[2], codes[1], 0));
    });
}

// Without a family there is no correction: both outer members receive the trigger 2 periods late,
// so their records sit 2 samples further up the ramp.
TEST_F(Vk78Chain, StandInsOfNeitherFamilyKeepTheCablesDelays) {
    build({kNoFamily, kNoFamily, kNoFamily});
    ASSERT_NE(handle, 0u);
    withWatchdog("chain of neither family", 120s, [&] {
        triggerBy(1);
        ASSERT_TRUE(measure());
        const auto codes = readMembersChannel0();
        EXPECT_TRUE(above(codes[0], codes[1], 2));
        EXPECT_TRUE(above(codes[2], codes[1], 2));
    });
}

TEST_F(Vk78Chain, VK8StandInsSynchroniseAwayTheirRecordLatencies) {
    build({kVk8, kVk8, kVk8});
    ASSERT_NE(handle, 0u);
    members[1]->setRecordLatency(3);
    members[2]->setRecordLatency(7);
    withWatchdog("VK8 chain", 120s, [&] {
        triggerBy(0);
        ASSERT_TRUE(measure());
        EXPECT_EQ(members[2]->setUpCount(), 1u) << "the first start does not synchronise";
        auto codes = readMembersChannel0();
        // The cables' 2 and 4 periods are already taken out here; what remains is the record
        // latency of 3 and 7 alone.
        EXPECT_TRUE(above(codes[0], codes[1], 3));
        EXPECT_TRUE(above(codes[0], codes[2], 7));

        for (const bool synchronises : {true, false}) {
            SCOPED_TRACE(synchronises);
            const uint64_t setUps = members[2]->setUpCount();
            ASSERT_TRUE(measure());
            // A synchronising start sets the member up twice, once for the synchronisation and
            // once for the measurement itself.
            EXPECT_EQ(members[2]->setUpCount() - setUps, synchronises ? 2u : 1u);
            codes = readMembersChannel0();
            EXPECT_TRUE(above(codes[1], codes[0], 0));
            EXPECT_TRUE(above(codes[2], codes[0], 0));
        }
        // The synchronisation's own measurement is not reported to the caller: members[2] was set
        // up 1 + 2 + 1 = 4 times, but only three measurements are told.
        EXPECT_EQ(notifications.dataReady.load(), 3);
        EXPECT_EQ(notifications.triggered.load(), 3);
    });
}

TEST_F(Vk78Chain, AMemberRefusingTheSynchronisationsSetUpFailsTheStart) {
    build({kVk8, kVk8, kVk8});
    ASSERT_NE(handle, 0u);
    withWatchdog("refused synchronisation", 120s, [&] {
        triggerBy(0);
        ASSERT_TRUE(measure());
        // The first start does not synchronise, so it had to be made before; the refusal now meets
        // the synchronisation's set-up in the second start.
        members[2]->refuseNextSetUp();
        EXPECT_EQ(ScpStart(handle), 0);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SYNCHRONIZATION_FAILED);
        ASSERT_TRUE(measure()) << "the next start synchronises again";
    });
}

TEST_F(Vk78Chain, VK7AtBothEndsOfAMixedChainLeavesAnItemWithoutOscilloscope) {
    build({kVk7, kVk8, kVk7});
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(LstGetCount(), 4u);
    // Index 3 is the combined item behind its three members; it offers no device type, and the
    // status gives the reason.
    EXPECT_EQ(LstDevGetTypes(MARLIX_IDKIND_INDEX, 3), 0u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VK78_COMBINED_DEVICE);
    for (std::size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, serialOf(i), MARLIX_DEVICETYPE_OSCILLOSCOPE), 0) << i;
    // The failed item stands for the chain: no second one is formed.
    LstUpdate();
    EXPECT_EQ(LstGetCount(), 4u);
}

}  // namespace
}  // namespace Marlix::Testing
