// The combined handle against the events of two members on one paced chain clock: starts, stops and
// reads against data-ready, triggered and overflow events in block and stream mode, and a member
// unplugged while blocks are delivered.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "stressrounds.h"
#include "usbapi/acquisition/combinedbench.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

using CombinedChainRace = CombinedBench;

// Holds back a member's data-ready events while closed, as a busy event thread would: the one that
// finds it closed has reached the combined instrument, those behind it wait in the driver.
class HeldEvents {
  public:
    explicit HeldEvents(AbstractHardware& member) : member_(member) { member_.addListener({&pass, this}); }
    ~HeldEvents() {
        open();
        member_.removeListener({&pass, this});
    }
    HeldEvents(const HeldEvents&) = delete;
    HeldEvents& operator=(const HeldEvents&) = delete;

    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            closed_ = false;
        }
        opened_.notify_all();
    }

  private:
    static void pass(void* user, AbstractHardware*, uint32_t eventId, uint32_t) {
        if (eventId != kHardwareEventDataReady)
            return;
        auto* self = static_cast<HeldEvents*>(user);
        std::unique_lock lock(self->mutex_);
        self->opened_.wait(lock, [self] { return !self->closed_; });
    }

    AbstractHardware& member_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool closed_ = false;
};

TEST_F(CombinedChainRace, OneNotificationPerBlockOfBothMembers) {
    withWatchdog("combined block rounds", 120s, [&] {
        enableChannels({0, 4});
        setBlock(1000, 0.25);
        first->triggerNever();
        master->triggerAt(600);
        clock.emplace(chain, 1.0);
        const int rounds = stressRounds(40);
        for (int round = 1; round <= rounds; ++round) {
            ASSERT_NE(ScpStart(handle), 0);
            ASSERT_TRUE(waitUntil([&] { return notifications.dataReady.load() >= round && notifications.triggered.load() >= round; }, 60s)) << round;
            const auto codes = readChannels0And4(1000);
            ASSERT_EQ(codes[0], codes[1]) << round;
            ASSERT_EQ(notifications.dataReady.load(), round);
            ASSERT_EQ(notifications.triggered.load(), round);
        }
    });
}

// Reads as the notifications come, then a stop while blocks are still on their way.
TEST_F(CombinedChainRace, StreamReadAndStoppedWhileBlocksArrive) {
    withWatchdog("combined stream", 120s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        enableChannels({0, 4});
        const uint64_t length = ScpSetRecordLength(handle, 1000);
        clock.emplace(chain, 10.0);
        ASSERT_NE(ScpStart(handle), 0);
        const int blocks = stressRounds(24);
        for (int block = 1; block <= blocks; ++block) {
            ASSERT_TRUE(waitUntil([&] { return notifications.dataReady.load() >= block; }, 60s));
            const auto codes = readChannels0And4(length);
            ASSERT_EQ(codes[0], codes[1]) << block;
        }
        EXPECT_NE(ScpStop(handle), 0);
    });
}

// Stopped and started again while the chain writes blocks: events of a stopped stream may arrive
// after the next start. Each stream's reads hold its sets in order, the same samples on both members.
// A reader that falls a ring's worth of blocks behind (on a busy machine) ends its stream in an
// overflow, the only thing that may cut a read short.
TEST_F(CombinedChainRace, StreamStoppedAndStartedWhileBlocksArrive) {
    withWatchdog("combined stream restarts", 120s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        enableChannels({0, 4});
        const uint64_t length = ScpSetRecordLength(handle, 1000);
        clock.emplace(chain, 2.0);
        const auto overflowed = [&] { return ScpIsDataOverflow(handle) != 0; };
        const int rounds = stressRounds(40);
        for (int round = 1; round <= rounds; ++round) {
            ASSERT_NE(ScpStart(handle), 0);
            for (uint64_t set = 0; set < 2; ++set) {
                ASSERT_TRUE(waitUntil([&] { return ScpIsDataReady(handle) != 0 || overflowed(); }, 60s)) << round;
                std::vector<std::vector<uint16_t>> codes;
                if (tryReadChannels0And4(length, codes) != length) {
                    ASSERT_TRUE(waitUntil(overflowed, 60s)) << round;
                    break;
                }
                ASSERT_EQ(codes[0], codes[1]) << round;
                ASSERT_EQ(codes[0].front(), static_cast<uint16_t>(kRampOffset + set * length)) << round;
                ASSERT_TRUE(isRamp(codes[0])) << round;
            }
            ScpStop(handle);
        }
    });
}

// Stopped and started many times, the chain stepped by the test: each stream's last blocks, which
// its reader never takes, and their events are still on their way at the next start. Every read
// pairs full blocks of the same moment from both members, in order from the stream's start.
TEST_F(CombinedChainRace, StreamStoppedAndStartedManyRoundsPairsFullBlocks) {
    withWatchdog("combined stream stepped restarts", 600s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        enableChannels({0, 4});
        const uint64_t length = ScpSetRecordLength(handle, 1000);
        const int rounds = stressRounds(200);
        for (int round = 1; round <= rounds; ++round) {
            ASSERT_NE(ScpStart(handle), 0) << round;
            for (uint64_t set = 0; set < 2; ++set) {
                ASSERT_TRUE(chain->step()) << round;
                ASSERT_TRUE(waitUntil([&] { return ScpIsDataReady(handle) != 0; }, 60s)) << round;
                std::vector<std::vector<uint16_t>> codes;
                ASSERT_EQ(tryReadChannels0And4(length, codes), length) << round;
                ASSERT_EQ(codes[0], codes[1]) << round;
                ASSERT_EQ(codes[0].front(), static_cast<uint16_t>(kRampOffset + set * length)) << round;
                ASSERT_TRUE(isRamp(codes[0])) << round;
            }
            for (int unread = 0; unread < round % 3; ++unread)
                ASSERT_TRUE(chain->step()) << round;
            ScpStop(handle);
        }
        EXPECT_EQ(notifications.overflow.load(), 0);
    });
}

// The members' events of a stopped stream's last sets come after the next start and complete a set
// before the new stream has filled one: the read waits for the new stream's first set. Once the
// third set is being made, the second set's events wait behind the held ones.
TEST_F(CombinedChainRace, EventsOfAStoppedStreamCompleteNoSetOfTheNext) {
    std::vector<std::unique_ptr<HeldEvents>> held;
    for (const auto& member : combinedHardware->getMembers())
        held.push_back(std::make_unique<HeldEvents>(*member));
    withWatchdog("combined stream with late events", 120s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        enableChannels({0, 4});
        const uint64_t length = ScpSetRecordLength(handle, 1000);
        // A block every 20 ms: the late events come well before the next stream's first block.
        clock.emplace(chain, 20.0);
        const int rounds = stressRounds(4);
        for (int round = 1; round <= rounds; ++round) {
            for (const auto& member : held)
                member->close();
            ASSERT_NE(ScpStart(handle), 0);
            ASSERT_TRUE(waitUntil([&] { return chain->clock().sample >= 3 * length; }, 60s)) << round;
            ScpStop(handle);
            ASSERT_NE(ScpStart(handle), 0);
            for (const auto& member : held)
                member->open();
            for (uint64_t set = 0; set < 2; ++set) {
                ASSERT_TRUE(waitUntil([&] { return ScpIsDataReady(handle) != 0; }, 60s)) << round;
                const auto codes = readChannels0And4(length);
                ASSERT_EQ(codes[0], codes[1]) << round;
                ASSERT_EQ(codes[0].front(), static_cast<uint16_t>(kRampOffset + set * length)) << round;
            }
            ScpStop(handle);
        }
    });
    clock.reset();
    held.clear();
}

// Nobody reads: both members' rings fill and overflow in one step of the chain.
TEST_F(CombinedChainRace, OverflowsOfBothMembersGiveOneNotification) {
    constexpr uint32_t kOverflowEvent = 3;
    std::vector<std::unique_ptr<ScopeEvents>> heard;
    for (const auto& member : combinedHardware->getMembers()) {
        heard.push_back(std::make_unique<ScopeEvents>());
        heard.back()->listenTo(*member, nullptr);
    }
    withWatchdog("combined overflow", 120s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        enableChannels({0, 4});
        ScpSetRecordLength(handle, 1000);
        clock.emplace(chain, 0.05);
        ASSERT_NE(ScpStart(handle), 0);
        for (const auto& member : heard)
            ASSERT_TRUE(member->waitForSequence(0, {kOverflowEvent}));
        ASSERT_TRUE(waitUntil([&] { return notifications.overflow.load() >= 1; }, 60s));
        EXPECT_EQ(notifications.overflow.load(), 1);
        EXPECT_NE(ScpIsDataOverflow(handle), 0);
        ScpStop(handle);
    });
    clock.reset();
    for (std::size_t i = 0; i < heard.size(); ++i)
        heard[i]->stopListening(*combinedHardware->getMembers()[i]);
}

TEST_F(CombinedChainRace, AMemberUnpluggedWhileBlocksAreDelivered) {
    withWatchdog("unplug during combined delivery", 120s, [&] {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_STREAM);
        enableChannels({0, 4});
        const uint64_t length = ScpSetRecordLength(handle, 500);
        clock.emplace(chain, 2.0);
        ASSERT_NE(ScpStart(handle), 0);
        ASSERT_TRUE(waitUntil([&] { return notifications.dataReady.load() >= 2; }, 60s));
        std::thread unplug([&] { instruments.bus->unplug(masterDevice); });
        // Reads go on until the handle reports the object gone.
        std::vector<uint16_t> codes(length);
        void* buffers[1] = {codes.data()};
        while (ObjIsRemoved(handle) == 0) {
            ScpGetDataRaw(handle, buffers, 1, 0, length);
            std::this_thread::sleep_for(1ms);
        }
        unplug.join();
        EXPECT_EQ(DevGetSerialNumber(handle), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
    });
    exitLibrary();
    EXPECT_TRUE(census.waitAllDestroyed());
    EXPECT_EQ(census.hardware.made, 6);
    EXPECT_EQ(census.hardware.destroyed, 6);
}

}  // namespace
}  // namespace Marlix::Testing
