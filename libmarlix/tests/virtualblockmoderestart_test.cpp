// The block mode emulated over a stream, restarted by a listener from inside its data-ready
// notification; a lock taken again there would hang, hence the watchdog.
#include "hardware/hardwareoscilloscopevirtualblockmode.h"

#include "stressrounds.h"
#include "virtualblockmodebench.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace Marlix;
using namespace Marlix::TestBench;

namespace {

using Stream = std::vector<std::int16_t>;

// A rising edge at 500 of every 1000 samples.
Stream risingAt500Wave(std::size_t length) {
    Stream s(length);
    for (std::size_t i = 0; i < length; ++i) {
        s[i] = i % 1000 < 500 ? -10000 : 10000;
    }
    return s;
}

}  // namespace

// A listener that starts the next measurement from inside the data-ready notification: every one
// of those measurements must complete.
TEST(VirtualBlockMode, StartFromInsideDataReadyRuns) {
    struct Restarter {
        VirtualBlockBench* bench;
        int completed = 0;
        static void onEvent(void* self, AbstractHardware*, std::uint32_t eventId, std::uint32_t) {
            auto* r = static_cast<Restarter*>(self);
            if (eventId == kHardwareEventDataReady) {
                ++r->completed;
                r->bench->wrapper->start(&r->bench->settings, false);
            }
        }
    };
    VirtualBlockBench bench;
    bench.settings.recordLength = 1500;
    Restarter restarter{&bench};
    bench.wrapper->addListener(HardwareListener{&Restarter::onEvent, &restarter});
    const int rounds = stressRounds(50);
    withWatchdog("restarting block measurements", std::chrono::seconds(60), [&] {
        const Stream edges = risingAt500Wave(1000);  // an edge in every block
        ASSERT_TRUE(bench.wrapper->start(&bench.settings, false));
        for (int block = 0; block < 4 * rounds && restarter.completed < rounds; ++block) {
            bench.deliver({edges}, 0, 1000);
        }
    });
    bench.wrapper->removeListener(HardwareListener{&Restarter::onEvent, &restarter});
    EXPECT_EQ(restarter.completed, rounds);
}
