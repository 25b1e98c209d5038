// The VK8 of vk8.ini opened and closed through the C interface round after round while the emulated
// board raises safe-ground events (code 8) on the event thread and, every other round, is unplugged
// in the middle: the oscilloscope each round built is destroyed exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stop_token>
#include <thread>

#include "core/handletable.h"
#include "core/oscilloscope.h"
#include "emulator/vk8/vk8board.h"
#include "scenarioapi.h"
#include "stressrounds.h"
#include "watchdog.h"

namespace modelapi::vk8factoryrace {
namespace {

void countDestruction(void* data, Marlix::AbstractRefCountObject* /*sender*/) noexcept {
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

void ignoreEvent(void* /*data*/, uint32_t /*id*/, uint32_t /*value*/) {}

class Vk8FactoryRace : public ScenarioApi {
  protected:
    // Counts the destruction of the hardware behind the open oscilloscope.
    void watchHardware(std::atomic<int>& destroyed) {
        Marlix::ObjectRef<Marlix::AbstractRefCountObject> object;
        ASSERT_TRUE(Marlix::HandleTable::instance().lookup(scope, object));
        auto* front = dynamic_cast<Marlix::Oscilloscope*>(object.get());
        ASSERT_NE(front, nullptr);
        front->hardwareOscilloscope().destroyCallbacks().add(&countDestruction, static_cast<void*>(&destroyed));
    }
};

TEST_F(Vk8FactoryRace, OpenedAndClosedWhileSafeGroundEventsComeAndTheInstrumentLeaves) {
    withWatchdog("VK8 factory race", std::chrono::seconds(600), [&] {
        const int rounds = stressRounds(4);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE(round);
            const auto board = plug<Emulator::Vk8Board>(Marlix::Testing::shippedScenario("vk8.ini"));
            ASSERT_NE(board, nullptr);
            ASSERT_NE(openOscilloscope(), 0u);
            std::atomic<int> destroyed{0};
            watchHardware(destroyed);
            ObjSetEventCallback(scope, &ignoreEvent, nullptr);
            ScpChSetSafeGroundEnabled(scope, 2, 1);
            {
                // Stopped and joined however the round ends.
                std::jthread events([&board](std::stop_token stop) {
                    while (!stop.stop_requested()) {
                        board->raiseEvent(Emulator::kVk8SafeGroundEvent);
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (round % 2 == 0) {
                    const auto devices = served->bus->devices();
                    ASSERT_EQ(devices.size(), 1u);
                    served->bus->unplug(devices[0]);
                }
                LstUpdate();
                // The removal reaches the list by its own notice, not by the scan.
                EXPECT_TRUE(waitUntil([&] { return LstGetCount() == (round % 2 == 0 ? 0u : 1u); }));
                ObjClose(scope);
                scope = 0;
            }
            unplug();
            // The last holder may let go a moment later, on another thread.
            EXPECT_TRUE(waitUntil([&] { return destroyed.load() > 0; }));
            EXPECT_EQ(destroyed.load(), 1);
        }
    });
}

}  // namespace
}  // namespace modelapi::vk8factoryrace
