// The interface over the fake device source: instruments named by the setting, plugged, opened,
// measured and pulled in the same process.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api_test_support.h"
#include "core/generator.h"
#include "core/handletable.h"
#include "core/i2chost.h"
#include "core/oscilloscope.h"
#include "device_test_support.h"
#include "fakeinstrument.h"
#include "fakeinstrumentfixture.h"
#include "passthroughblockmode.h"
#include "watchdog.h"

using namespace api_test;
using namespace Marlix;
using Marlix::Fakes::FakeInstrumentEntry;

namespace {

// Drives the exported list and object calls against fake instruments that live in the test
// process. The setting parser is checked on its own; the other tests go through the fixture's
// start, which plugs the entries, starts the library and scans. They then open types by index or
// serial number and look behind the handles at the objects that were built. Handles passed through
// kept are closed when the test ends. The fake source can also fail a build, pull an instrument or
// raise a hardware event on demand.
TEST(FakeInstrumentSetting, EntriesThatParseAndEntriesLeftOut) {
    struct Case {
        const char* setting;
        std::vector<std::string> instruments;  // "model product serial stream"
    };
    // An entry is model:serial with an optional :stream, and a bad entry is dropped without
    // harming its neighbours: "VK7:1,,VK1:2" still gives two instruments. Serial number 0 is
    // refused, and so is 4294967296, which is one more than 32 bits can hold.
    const Case cases[] = {
        {"", {}},
        {"VK7:27001", {"VK7 22 27001 0"}},
        {"VK1:5:stream", {"VK1 13 5 1"}},
        {"VK7:1,LQ930:2,VK8D:3", {"VK7 22 1 0", "LQ930 19 2 0", "VK8D 25 3 0"}},
        {"VK7:0", {}},
        {"VK9:1", {}},
        {"vk7:1", {}},
        {"VK7:12x", {}},
        {"VK7:4294967296", {}},
        {"VK7:1:block", {}},
        {"VK7", {}},
        {"VK7:1:stream:2", {}},
        {"VK7:1,,VK1:2", {"VK7 22 1 0", "VK1 13 2 0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parsed;
        // All four fields go into one string, so a single comparison covers them: "VK1:5:stream"
        // becomes "VK1 13 5 1", where the product id 13 comes from the model.
        for (const FakeInstrumentEntry& offered : Fakes::parseFakeInstruments(c.setting))
            parsed.push_back(offered.model + " " + std::to_string(offered.productId) + " " +
                             std::to_string(offered.serialNumber) + " " + (offered.streamOnly ? "1" : "0"));
        EXPECT_EQ(parsed, c.instruments) << c.setting;
    }
}

TEST_F(FakeInstruments, EachIsFoundUnderItsModelsProductId) {
    start({{"VK1", 13, 27002, false}, {"VK7", 22, 27001, false}});
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_PRODUCT_ID, 22), 27001u);
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_PRODUCT_ID, 13), 27002u);
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_SERIAL_NUMBER, 27001), 22u);
    // Index 1 is the VK7, the second one plugged. The 7 is 1 + 2 + 4, one bit for each of its
    // three types.
    EXPECT_EQ(LstDevGetTypes(MARLIX_IDKIND_INDEX, 1), 7u);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    char name[32] = {};
    // The result counts the characters of "Corvane VK7" without a terminator.
    EXPECT_EQ(LstDevGetName(MARLIX_IDKIND_INDEX, 1, name, sizeof name), 11u);
    EXPECT_STREQ(name, "Corvane VK7");
    // The list keeps the instruments it has; a second scan adds none.
    LstUpdate();
    EXPECT_EQ(LstGetCount(), 2u);
}

// Each of its three types, with the front object built on it and its interfaces.
TEST_F(FakeInstruments, EveryTypeOpensOnTheInstrumentsHardware) {
    start({{"VK7", 22, 27001, false}});
    const ObjectRef<Fakes::FakeInstrument> instrument = source().instrument(27001);
    ASSERT_TRUE(instrument);
    const uint32_t scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0));
    const uint32_t generator = kept(LstOpenGenerator(MARLIX_IDKIND_INDEX, 0));
    const uint32_t i2cHost = kept(LstOpenI2CHost(MARLIX_IDKIND_INDEX, 0));
    ASSERT_TRUE(objectOf<Oscilloscope>(scope));
    // Comparing addresses shows that the front object works on the instrument's own hardware
    // object and not on another one.
    EXPECT_EQ(&objectOf<Oscilloscope>(scope)->hardwareOscilloscope(), instrument->oscilloscope());
    EXPECT_EQ(objectOf<Oscilloscope>(scope)->getChannelCount(), 2u);
    EXPECT_TRUE(objectOf<Generator>(generator));
    EXPECT_TRUE(objectOf<I2CHost>(i2cHost));
    // Bit 1 is common to all three objects and the second bit tells them apart: 3 is 1 + 2, 5 is 1
    // + 4 and 9 is 1 + 8.
    EXPECT_EQ(ObjGetInterfaces(scope), 3u);
    EXPECT_EQ(ObjGetInterfaces(generator), 5u);
    EXPECT_EQ(ObjGetInterfaces(i2cHost), 9u);
}

// A started block measurement ends on the instrument's event thread with the known record, also
// when the instrument streams only and the wrapper adds block mode.
TEST_F(FakeInstruments, AMeasurementCompletesWithTheKnownRecord) {
    start({{"VK7", 22, 27001, false}, {"LQ930", 19, 27002, true}});
    for (const uint32_t serialNumber : {27001u, 27002u}) {
        SCOPED_TRACE(serialNumber);
        const ObjectRef<Fakes::FakeInstrument> instrument = source().instrument(serialNumber);
        ASSERT_TRUE(instrument);
        const ObjectRef<Oscilloscope> scope =
            objectOf<Oscilloscope>(kept(LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serialNumber)));
        ASSERT_TRUE(scope);
        // The cast gives null for the VK7, whose hardware is used directly, and the wrapper for
        // the LQ930, which was plugged as streaming only.
        const auto* wrapper = dynamic_cast<const Fakes::PassThroughBlockMode*>(&scope->hardwareOscilloscope());
        EXPECT_EQ(wrapper != nullptr, instrument->entry().streamOnly);
        if (wrapper != nullptr) {
            EXPECT_EQ(&wrapper->wrapped(), instrument->oscilloscope());
            EXPECT_EQ(instrument->oscilloscope()->getOscilloscopeInfo().measureModes, 1u);
        }
        // Both instruments report 3 at this level. The streaming one has only mode bit 1 itself,
        // so the other bit comes from the wrapper.
        EXPECT_EQ(scope->getMeasureModes(), 3u);
        scope->setMeasureMode(kMeasureModeBlock);
        scope->startMeasurement();
        // The record arrives from another thread, so the test polls. The deadline turns a
        // measurement that never ends into a failed assertion instead of an endless loop.
        const auto deadline = std::chrono::steady_clock::now() + kHangLimit;
        while (!scope->isDataReady() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(scope->isDataReady());

        // Each buffer must hold the full record, because getData is asked for that many samples
        // per channel from offset 0.
        std::vector<uint16_t> channel0(Fakes::kFakeRecordLength);
        std::vector<uint16_t> channel1(Fakes::kFakeRecordLength);
        void* buffers[] = {channel0.data(), channel1.data()};
        ASSERT_EQ(scope->hardwareOscilloscope().getData(buffers, 2, 0, Fakes::kFakeRecordLength),
                  Fakes::kFakeRecordLength);
        for (const uint32_t i : {0u, 1u, 4095u, Fakes::kFakeRecordLength - 1}) {
            EXPECT_EQ(channel0[i], Fakes::fakeRecordSample(0, i)) << i;
            EXPECT_EQ(channel1[i], Fakes::fakeRecordSample(1, i)) << i;
        }
        // These two guard the checks above: a record of equal samples, or two channels with the
        // same content, would make a mix-up impossible to notice.
        EXPECT_NE(channel0[1], channel0[0]);
        EXPECT_NE(channel1[0], channel0[0]);
    }
}

// The build fails after the type was counted open: the count must come back.
TEST_F(FakeInstruments, AFailedBuildLeavesTheTypeOpenable) {
    start({{"VK7", 22, 27001, false}, {"LQ930", 19, 27002, true}});
    struct Case {
        uint32_t serialNumber;
        uint32_t deviceType;
    };
    const Case cases[] = {
        {27001, MARLIX_DEVICETYPE_OSCILLOSCOPE},
        {27001, MARLIX_DEVICETYPE_GENERATOR},
        {27001, MARLIX_DEVICETYPE_I2CHOST},
        {27002, MARLIX_DEVICETYPE_OSCILLOSCOPE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.serialNumber) + " type " + std::to_string(c.deviceType));
        // Only the next build fails. The first open below uses that up, so the second one goes
        // through on the same instrument and type.
        source().failNextBuild();
        EXPECT_EQ(LstOpenDevice(MARLIX_IDKIND_SERIAL_NUMBER, c.serialNumber, c.deviceType), 0u);
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_UNSUCCESSFUL);
        // A count left behind by the failed open would make this 0.
        EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, c.serialNumber, c.deviceType), 1);
        EXPECT_NE(kept(LstOpenDevice(MARLIX_IDKIND_SERIAL_NUMBER, c.serialNumber, c.deviceType)), 0u);
        // With the handle kept open the type is taken, which shows that the 1 above was not just a
        // fixed answer.
        EXPECT_EQ(LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, c.serialNumber, c.deviceType), 0);
    }
}

// A list-level notice of instrument 27001 with all three types.
void expectNotice(const std::optional<PostedMessageRecord>& notice, uint32_t message) {
    // Stops before an empty notice is dereferenced. It leaves only this helper; the calling test
    // carries on.
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->message, message);
    EXPECT_EQ(notice->wParam, 7u);
    EXPECT_EQ(notice->lParam, 27001u);
}

// While the library watches for devices, plugging is an arrival and unplugging takes every type of
// the instrument away.
TEST_F(FakeInstruments, PlugAndUnplugWhileRunning) {
    // Starts with an empty list, so the instrument below can only get in as an arrival, with no
    // LstUpdate to find it.
    start({});
    device_test::CallerSocket socket;
    LstSetMessageDeviceAdded(socket.window());
    LstSetMessageDeviceRemoved(socket.window());
    withWatchdog("plug and unplug", kHangLimit, [&] {
        ASSERT_TRUE(source().plug({"VK7", 22, 27001, false}));
        // A serial number already plugged is refused, even under another model.
        EXPECT_FALSE(source().plug({"VK1", 13, 27001, false}));
        // The notice is awaited before the list is counted, because the arrival is handled outside
        // this thread's calls.
        expectNotice(socket.next(), WM_DEVICE_ADDED);
        EXPECT_EQ(LstGetCount(), 1u);

        const uint32_t scope = kept(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0));
        const uint32_t generator = kept(LstOpenGenerator(MARLIX_IDKIND_INDEX, 0));
        ASSERT_NE(scope, 0u);
        ASSERT_NE(generator, 0u);
        ASSERT_TRUE(source().unplug(27001));
        // One notice covers the whole instrument, although two of its types are open. Their
        // handles stay usable for asking whether the object was removed.
        expectNotice(socket.next(), WM_DEVICE_REMOVED);
        EXPECT_EQ(LstGetCount(), 0u);
        EXPECT_EQ(ObjIsRemoved(scope), 1);
        EXPECT_EQ(ObjIsRemoved(generator), 1);
        // Once the instrument is gone, a second unplug and a raised event find nothing to act on
        // and return false.
        EXPECT_FALSE(source().unplug(27001));
        EXPECT_FALSE(source().raise(27001, kHardwareEventDataReady));
    });
    // Taken back while the socket still exists. A failed ASSERT in the lambda above returns from
    // the lambda only, so these lines run in that case too.
    LstSetMessageDeviceAdded(0);
    LstSetMessageDeviceRemoved(0);
}

// A raised hardware event reaches the open oscilloscope's own channel, from the event thread.
TEST_F(FakeInstruments, RaisedEventsReachTheOpenOscilloscope) {
    start({{"VK7", 22, 27001, false}});
    const ObjectRef<Oscilloscope> scope = objectOf<Oscilloscope>(kept(LstOpenOscilloscope(MARLIX_IDKIND_INDEX, 0)));
    ASSERT_TRUE(scope);
    device_test::CallerEventFd event;
    scope->setEventHandle(event.event());
    // Triggered counts only while a measurement runs; a safe ground error always reaches the caller.
    ASSERT_TRUE(source().raise(27001, kHardwareEventTriggered));
    ASSERT_TRUE(source().raise(27001, kHardwareEventSafeGroundError, 1));
    pollfd ready{event.event(), POLLIN, 0};
    // Waits up to 10 seconds, as the event is delivered from another thread; 1 means the
    // descriptor became readable.
    ASSERT_EQ(::poll(&ready, 1, 10000), 1);
    uint32_t eventId = 0;
    uint32_t value = 0;
    ASSERT_TRUE(scope->popEvent(eventId, value));
    EXPECT_EQ(eventId, EVENT_SCP_SAFE_GROUND_ERROR);
    EXPECT_EQ(value, 1u);
    // The queue is empty after one event, so the trigger was dropped and not merely queued behind
    // the error.
    EXPECT_FALSE(scope->popEvent(eventId, value));
    // The event object was declared after scope and is destroyed first, so its handle is withdrawn
    // while it is still valid.
    scope->setEventHandle(0);
}

}  // namespace
