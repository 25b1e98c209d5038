// The emulated VK8 of the shipped scenarios found, given its firmware, updated and opened through
// the C interface, and its safe ground against the common-mode voltages of vk8.ini: 0.5 V on
// channel index 2, 0.05 V on channel index 3, none on the others.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "emulator/vk8/vk8board.h"
#include "scenarioapi.h"
#include "watchdog.h"

namespace modelapi::vk8api {
namespace {

constexpr uint32_t kVerifyType = 79;
constexpr uint32_t kValuePairCount = 0x40003;

class Vk8Api : public ScenarioApi {
  protected:
    void plugVk8(const char* file) {
        board = plug<Emulator::Vk8Board>(Marlix::Testing::shippedScenario(file));
        ASSERT_NE(board, nullptr);
    }

    bool erased(std::size_t unitIndex) const {
        for (const auto& event : board->programmingUnit(unitIndex).log()) {
            if (event.what == "erase")
                return true;
        }
        return false;
    }

    std::shared_ptr<Emulator::Vk8Board> board;
};

struct EventRecord {
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> events;

    static void record(void* data, uint32_t id, uint32_t value) {
        auto* self = static_cast<EventRecord*>(data);
        std::lock_guard lock(self->mutex);
        self->events.emplace_back(id, value);
    }
    std::vector<std::pair<uint32_t, uint32_t>> taken() {
        std::lock_guard lock(mutex);
        return events;
    }
};

TEST_F(Vk8Api, FoundAndOpenedWithItsCapabilities) {
    plugVk8("vk8.ini");
    EXPECT_EQ(deviceName(), "Corvane VK8 DIFF");
    char shortName[32] = {};
    LstDevGetNameShort(MARLIX_IDKIND_INDEX, 0, shortName, sizeof shortName);
    EXPECT_STREQ(shortName, "VK8D");
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_INDEX, 0), 25u);
    EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), 25001u);
    ASSERT_NE(openOscilloscope(), 0u);
    std::vector<uint8_t> resolutions(ScpGetResolutions(scope, nullptr, 0));
    ScpGetResolutions(scope, resolutions.data(), static_cast<uint32_t>(resolutions.size()));
    EXPECT_EQ(resolutions, (std::vector<uint8_t>{8, 12, 14, 16}));
    EXPECT_EQ(ScpChGetImpedance(scope, 0), 2e6);
    uint32_t value = 0;
    uint32_t length = sizeof value;
    ASSERT_EQ(ObjIO(scope, kVerifyType, nullptr, 0, &value, &length), 1) << LibGetLastStatusStr();
    EXPECT_EQ(value, 0x1009u);
    length = sizeof value;
    ASSERT_EQ(ObjIO(scope, kValuePairCount, nullptr, 0, &value, &length), 1) << LibGetLastStatusStr();
    EXPECT_EQ(value, 5u) << "the four channel units' versions and the main unit's";
    for (std::size_t unit = 0; unit < Emulator::kVk8Units; ++unit)
        EXPECT_FALSE(erased(unit)) << "unit " << unit + 1;
}

TEST_F(Vk8Api, OtherNameFromItsProductId) {
    plugVk8("ntr304.ini");
    EXPECT_EQ(deviceName(), "NTR304104D");
    EXPECT_EQ(LstDevGetProductId(MARLIX_IDKIND_INDEX, 0), 31u);
    EXPECT_NE(openOscilloscope(), 0u);
}

TEST_F(Vk8Api, ControllerWithoutOrWithOldFirmwareIsGivenItsFirmwareAndListedOnce) {
    for (const char* file : {"vk8-blank.ini", "vk8-old-fx3.ini"}) {
        SCOPED_TRACE(file);
        withWatchdog(file, kHangLimit, [&] {
            plugVk8(file);
            EXPECT_EQ(LstDevGetFirmwareVersion(MARLIX_IDKIND_INDEX, 0), 0x0001000100030000u);
            EXPECT_EQ(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, 0), 25001u);
            EXPECT_NE(openOscilloscope(), 0u);
        });
        unplug();
    }
}

// Two whole units programmed with the pauses the loader keeps: some seconds.
TEST_F(Vk8Api, UnitsOfAnOldOrUnreadableVersionAreReprogrammed) {
    plugVk8("vk8-units.ini");
    ASSERT_NE(openOscilloscope(), 0u);
    for (std::size_t unit = 0; unit < Emulator::kVk8Units; ++unit)
        EXPECT_EQ(erased(unit), unit == 1 || unit == 4) << "unit " << unit + 1;
    EXPECT_EQ(board->channelUnit(1).version(), Emulator::kVk8ChannelUnitVersion);
    EXPECT_EQ(board->mainUnit().version(), Emulator::kVk8MainUnitVersion);
}

TEST_F(Vk8Api, SafeGroundGoesOffOnceWhereTheCommonModeLiesAboveTheThreshold) {
    plugVk8("vk8.ini");
    ASSERT_NE(openOscilloscope(), 0u);
    EventRecord record;
    ObjSetEventCallback(scope, &EventRecord::record, &record);
    struct Case {
        uint16_t channel;
        double threshold;
        bool trips;
    };
    for (const Case c : {Case{1, 0.03, false}, Case{3, 0.1, false}, Case{2, 0.03, true}}) {
        SCOPED_TRACE(c.channel);
        const uint32_t queued = board->safeGroundEventsQueued();
        ScpChSetSafeGroundThreshold(scope, c.channel, c.threshold);
        // Where it trips, the error's event may switch it off again before the call returns.
        const uint8_t enabled = ScpChSetSafeGroundEnabled(scope, c.channel, 1);
        if (!c.trips) {
            EXPECT_EQ(enabled, 1) << LibGetLastStatusStr();
        }
        EXPECT_EQ(board->safeGroundEventsQueued(), queued + (c.trips ? 1 : 0)) << "the monitor saw it at once";
        if (c.trips) {
            EXPECT_TRUE(waitUntil([&] { return !record.taken().empty(); }));
            EXPECT_TRUE(waitUntil([&] { return ScpChGetSafeGroundEnabled(scope, c.channel) == 0; }));
        } else {
            EXPECT_EQ(ScpChGetSafeGroundEnabled(scope, c.channel), 1);
        }
    }
    // Time for a second event to arrive, were one sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<std::pair<uint32_t, uint32_t>> expected{{EVENT_SCP_SAFE_GROUND_ERROR, 2}};
    EXPECT_EQ(record.taken(), expected);
    ObjSetEventCallback(scope, nullptr, nullptr);
}

}  // namespace
}  // namespace modelapi::vk8api
