// A member unplugged while the combined instrument waits for its trigger: the combined handle
// reports the object gone, the combined item leaves the list, and the other member opens alone.
#include <gtest/gtest.h>

#include <chrono>

#include "usbapi/acquisition/combinedbench.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

using CombinedUnplug = CombinedBench;

TEST_F(CombinedUnplug, TheMasterLeavingDuringABlockMeasurement) {
    withWatchdog("unplug during a combined block measurement", 120s, [&] {
        enableChannels({0, 4});
        setBlock(1000, 0.25);
        first->triggerNever();
        master->triggerNever();
        ASSERT_NE(ScpStart(handle), 0);
        EXPECT_FALSE(chain->step()) << "nothing triggers";

        instruments.bus->unplug(masterDevice);
        ASSERT_TRUE(waitUntil([&] { return ObjIsRemoved(handle) != 0; }, 60s));
        EXPECT_TRUE(combinedHardware->isRemoved());
        EXPECT_EQ(DevGetSerialNumber(handle), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_OBJECT_GONE);
        // No member's data-ready event is on its way; the stop does not wait for one.
        EXPECT_FALSE(combinedHardware->stop());
        combinedHardware = nullptr;
        ASSERT_TRUE(waitUntil([] { return LstGetCount() == 1; }, 60s));
        EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), kFirstSerial);

        ObjClose(handle);
        handle = 0;
        ASSERT_TRUE(waitUntil(
            [] { return LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, kFirstSerial, MARLIX_DEVICETYPE_OSCILLOSCOPE) != 0; },
            60s));
        const uint32_t alone = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kFirstSerial);
        ASSERT_NE(alone, 0u);
        EXPECT_EQ(ScpGetChannelCount(alone), 4);
        ObjClose(alone);
        EXPECT_EQ(notifications.dataReady.load(), 0);
    });
    exitLibrary();
    EXPECT_TRUE(census.waitAllDestroyed());
    EXPECT_EQ(census.transports.made, 2);
    EXPECT_EQ(census.transports.destroyed, 2);
    EXPECT_EQ(census.hardware.made, 6);
    EXPECT_EQ(census.hardware.destroyed, 6);
}

}  // namespace
}  // namespace Marlix::Testing
