// Safe ground on the emulated VK8 board: the monitor sees a channel's common-mode voltage above the
// threshold of its unit and raises event code 8, the oscilloscope reads the monitor on that event and
// reports each error once per switching, and the front object turns the channel's safe ground off.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"
#include "hardware/hardware.h"
#include "libmarlix.h"
#include "models/vk8bench.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

// The values of one event id, heard from the hardware's listeners or from a front object.
class HeardValues {
  public:
    explicit HeardValues(std::uint32_t eventId) : eventId_(eventId) {}

    static void hearHardware(void* user, AbstractHardware*, std::uint32_t eventId, std::uint32_t value) {
        static_cast<HeardValues*>(user)->hear(eventId, value);
    }
    static void hearObject(void* user, std::uint32_t eventId, std::uint32_t value) {
        static_cast<HeardValues*>(user)->hear(eventId, value);
    }
    // What was heard once at least count values are in, or the limit has passed.
    std::vector<std::uint32_t> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 20s, [&] { return values_.size() >= count; });
        return values_;
    }

  private:
    void hear(std::uint32_t eventId, std::uint32_t value) {
        if (eventId != eventId_)
            return;
        std::lock_guard lock(mutex_);
        values_.push_back(value);
        changed_.notify_all();
    }

    const std::uint32_t eventId_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::uint32_t> values_;
};

Emulator::Vk8BoardKnobs commonModes(std::vector<double> volts) {
    Emulator::Vk8BoardKnobs knobs;
    knobs.commonModes = std::move(volts);
    return knobs;
}

TEST(Vk8SafeGround, ErrorsOfEventEightAreReportedOncePerSwitching) {
    withWatchdog("VK8 safe ground", kHangLimit, [] {
        Vk8Bench bench;
        Vk8Probe& scope = bench.build();
        HeardValues heard(kHardwareEventSafeGroundError);
        scope.addListener(HardwareListener{&HeardValues::hearHardware, &heard});
        ASSERT_TRUE(scope.setSafeGroundEnabled(0, true));
        ASSERT_TRUE(scope.setSafeGroundEnabled(2, true));
        bench.board->setCommonMode(2, 0.5);
        EXPECT_EQ(heard.waitFor(1), (std::vector<std::uint32_t>{2}));
        // Reported already: another look at the monitor while it still shows channel 2, and then
        // an error on channel 0, make only the new one heard.
        bench.board->raiseEvent(Emulator::kVk8SafeGroundEvent);
        bench.board->setCommonMode(0, -0.5);
        EXPECT_EQ(heard.waitFor(2), (std::vector<std::uint32_t>{2, 0}));
        // Switching channel 2's safe ground makes its error heard again.
        ASSERT_TRUE(scope.setSafeGroundEnabled(2, false));
        EXPECT_FALSE(bench.channelUnit(2).safeGroundOn());
        EXPECT_EQ(bench.board->safeGroundErrors(), 0x01);
        ASSERT_TRUE(scope.setSafeGroundEnabled(2, true));
        EXPECT_EQ(heard.waitFor(3), (std::vector<std::uint32_t>{2, 0, 2}));
        scope.removeListener(HardwareListener{&HeardValues::hearHardware, &heard});
    });
}

// Another thread looking at the monitor all the while (as the event thread does for a late event)
// never hears an error twice within one switching.
TEST(Vk8SafeGround, LooksAtTheMonitorDuringTheSwitchingReportNothingTwice) {
    withWatchdog("VK8 safe ground looked at while switched", kHangLimit, [] {
        constexpr std::size_t kSwitchings = 20;
        Vk8Bench bench;
        Vk8Probe& scope = bench.build();
        HeardValues heard(kHardwareEventSafeGroundError);
        scope.addListener(HardwareListener{&HeardValues::hearHardware, &heard});
        ASSERT_TRUE(scope.setSafeGroundEnabled(2, true));
        bench.board->setCommonMode(2, 0.5);
        ASSERT_EQ(heard.waitFor(1).size(), 1u);
        // Stopped and joined also when an assertion leaves the loop early.
        std::jthread looking([&](const std::stop_token& stop) {
            while (!stop.stop_requested())
                scope.checkSafeGround();
        });
        for (std::size_t i = 0; i < kSwitchings; ++i) {
            ASSERT_TRUE(scope.setSafeGroundEnabled(2, false));
            ASSERT_TRUE(scope.setSafeGroundEnabled(2, true));
            heard.waitFor(i + 2);
        }
        looking.request_stop();
        looking.join();
        EXPECT_EQ(heard.waitFor(kSwitchings + 1), std::vector<std::uint32_t>(kSwitchings + 1, 2));
        scope.removeListener(HardwareListener{&HeardValues::hearHardware, &heard});
    });
}

TEST(Vk8SafeGround, FrontObjectReportsTheChannelWhoseCommonModeExceedsItsThreshold) {
    withWatchdog("VK8 safe ground front object", kHangLimit, [] {
        Vk8Bench bench({}, commonModes({0.0, 0.0, 0.5, 0.05}));
        bench.build();
        ObjectRef<Oscilloscope> scope(new Oscilloscope(ObjectRef<AbstractHardwareOscilloscope>(bench.scope), false));
        HeardValues heard(EVENT_SCP_SAFE_GROUND_ERROR);
        scope->setEventCallback(&HeardValues::hearObject, &heard);
        OscilloscopeChannel& one = *scope->getChannel(1);
        OscilloscopeChannel& two = *scope->getChannel(2);
        OscilloscopeChannel& three = *scope->getChannel(3);

        // No common mode on channel 1, and 0.05 V under channel 3's 0.1 V: no error.
        one.setSafeGroundEnabled(true);
        three.setSafeGroundThreshold(0.1);
        three.setSafeGroundEnabled(true);
        EXPECT_EQ(bench.board->safeGroundErrors(), 0);
        EXPECT_EQ(bench.board->safeGroundEventsQueued(), 0U);
        bench.device->clearRequestLog();
        two.setSafeGroundThreshold(0.03);
        two.setSafeGroundEnabled(true);
        EXPECT_EQ(bench.board->safeGroundErrors(), 0x04) << "0.5 V above 0.03 V";
        EXPECT_EQ(bench.board->safeGroundEventsQueued(), 1U);
        EXPECT_EQ(heard.waitFor(1), (std::vector<std::uint32_t>{2}));
        EXPECT_FALSE(two.getSafeGroundEnabled());
        EXPECT_TRUE(one.getSafeGroundEnabled());
        EXPECT_TRUE(three.getSafeGroundEnabled());
        const auto trace = bench.trace();
        const auto look = std::find(trace.begin(), trace.end(), "i2c 11: 03");
        ASSERT_NE(look, trace.end()) << "the monitor's register 3 is read on event 8";
        ASSERT_NE(look + 1, trace.end());
        EXPECT_EQ(look[1], "i2c read 11");

        // One more error, on channel 3, is heard after channel 2's and alone.
        bench.board->setCommonMode(3, 0.2);
        EXPECT_EQ(heard.waitFor(2), (std::vector<std::uint32_t>{2, 3}));
        EXPECT_FALSE(three.getSafeGroundEnabled());
        scope->setEventCallback(nullptr, nullptr);
        // The event thread may hold the object a moment after its last event.
        for (int wait = 0; wait < 5000 && scope->refCount() > 1; ++wait)
            std::this_thread::sleep_for(1ms);
        scope = nullptr;
    });
}

}  // namespace
}  // namespace Marlix::Testing
