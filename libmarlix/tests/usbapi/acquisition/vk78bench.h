#pragma once
// Three generic instruments, 50001, 50002 and 50003, cabled (by default in a row, line 1 to line 0)
// with two periods of the chain clock per cable and the chain ramp on channel 0 of each, standing in
// for the families a test gives them; listed by the library, whose chain scan combines them with the
// VK78 factory.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "api/library.h"
#include "core/combineddeviceitem.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "device_test_support.h"
#include "emulator/chain.h"
#include "emulator/instrumentclock.h"
#include "hardware/hardwareoscilloscopecombinedvk78.h"
#include "libmarlix.h"
#include "usb/measuringbench.h"
#include "usbapi/acquisition/combinedbench.h"
#include "watchdog.h"

namespace Marlix::Testing {

inline constexpr uint32_t kVk78FirstSerial = 50001;
inline constexpr uint32_t kVk78CombinedSerial = 10'050'001;
inline constexpr uint16_t kVk78Channels = 12;
inline constexpr uint64_t kVk78CableDelay = 2;

struct StandIn {
    uint8_t family = Emulator::Generic::kFamilyVK8;
    uint32_t granularity = 2;
};

class Vk78Bench : public testing::Test {
  protected:
    void TearDown() override { exitLibrary(); }

    // Everything the test holds let go, then the library ends; once.
    void exitLibrary() {
        clock.reset();
        if (handle != 0)
            ObjClose(handle);
        handle = 0;
        if (libraryRuns)
            LibExit();
        libraryRuns = false;
    }

    // Plugs the three in the order given and cables them, lists them and waits for the combined item;
    // the combined oscilloscope opened when the factory built one. The chain is paced in a tenth of
    // real time.
    void build(const std::array<StandIn, 3>& standIns, const std::vector<Emulator::Cable>& cables = cabledInARow(),
               const std::array<std::size_t, 3>& plugOrder = {0, 1, 2}) {
        census.reset();
        LibInit();
        libraryRuns = true;
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i] = genericInstrument();
            members[i]->setSource(0, std::make_shared<Emulator::RampSource>(kRampOffset));
            members[i]->setStandInFamily(standIns[i].family, standIns[i].granularity);
        }
        // One listed after the other, so that the list keeps the order; cabled once all three are
        // listed: a scan seeing only some would combine those first.
        for (uint32_t listed = 0; listed < plugOrder.size(); ++listed) {
            const std::size_t i = plugOrder[listed];
            devices[i] = plugGeneric(instruments, members[i], 512, serialOf(i));
            LstUpdate();
            ASSERT_TRUE(waitForListedItems(listed + 1));
        }
        // The list's worker tells changes after LstUpdate has returned, so a notification registered
        // later must not be handed the arrivals made here; and a scan of the last plugging may still
        // run once the cables lie and form the chain itself: its arrival is counted from before.
        std::atomic<int> combinedTold{0};
        LstSetCallbackDeviceAdded(&countCombinedArrival, &combinedTold);
        bool laid = true;
        for (const Emulator::Cable& cable : cables)
            laid = instruments.bus->cabling().lay(cable) && laid;
        chain = instruments.bus->cabling().chainOf(kVk78FirstSerial);
        if (chain)
            chain->setCableDelay(kVk78CableDelay);
        bool told = false;
        if (laid && chain) {
            LstUpdate();
            told = waitUntil([&] { return combinedTold.load() > 0; }, std::chrono::seconds(60));
        }
        LstSetCallbackDeviceAdded(nullptr, nullptr);
        ASSERT_TRUE(laid);
        ASSERT_NE(chain, nullptr);
        ASSERT_TRUE(told);
        item = combinedOfAllThree();
        ASSERT_TRUE(item);
        if (!item->oscilloscopeHardware())
            return;
        handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kVk78CombinedSerial);
        ASSERT_NE(handle, 0u);
        notifications.listenTo(handle);
        ScpSetAutoResolutionMode(handle, MARLIX_AUTORESOLUTION_DISABLED);
        ScpSetResolution(handle, 16);
        ScpSetSampleFrequency(handle, 1e6);
        ScpSetTriggerTimeOut(handle, -1);
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_BLOCK);
        ASSERT_EQ(ScpSetRecordLength(handle, kRecordLength), kRecordLength);
        ScpSetPreSampleRatio(handle, 0.25);
        ScpSetTriggerHoldOffCount(handle, kRecordLength / 4);
        for (uint16_t channel = 0; channel < kVk78Channels; ++channel)
            ScpChSetEnabled(handle, channel, channel % 4 == 0);
        clock.emplace(chain, 0.1);
    }

    // Any item but the members: the chain's, whether or not its factory built an oscilloscope.
    static void countCombinedArrival(void* counter, uint32_t /*types*/, uint32_t serialNumber) {
        if (serialNumber < serialOf(0) || serialNumber > serialOf(2))
            static_cast<std::atomic<int>*>(counter)->fetch_add(1);
    }

    static uint32_t serialOf(std::size_t index) { return kVk78FirstSerial + static_cast<uint32_t>(index); }

    // 50001 line 1 to 50002 line 0, 50002 line 1 to 50003 line 0.
    static std::vector<Emulator::Cable> cabledInARow() {
        return {Emulator::Cable{{serialOf(0), 1}, {serialOf(1), 0}}, Emulator::Cable{{serialOf(1), 1}, {serialOf(2), 0}}};
    }

    // The listed combined item of all three; null when there is none.
    static ObjectRef<AbstractDeviceListItem> combinedOfAllThree() {
        Api::DeviceListUse list;
        if (!list)
            return nullptr;
        std::lock_guard lock(list->mutex());
        for (const auto& listed : list->items()) {
            const auto* combined = dynamic_cast<const DeviceListItemCombinedOscilloscope*>(listed.get());
            if (combined != nullptr && combined->getMembers().size() == 3)
                return listed;
        }
        return nullptr;
    }

    // Only the member at this index triggers on its own, at memory position 600.
    void triggerBy(std::size_t index) {
        for (std::size_t i = 0; i < members.size(); ++i)
            i == index ? members[i]->triggerAt(600) : members[i]->triggerNever();
    }

    // One block measurement through the interface; false when the start failed.
    bool measure() {
        const int before = notifications.dataReady.load();
        if (ScpStart(handle) == 0)
            return false;
        return waitUntil([&] { return notifications.dataReady.load() > before; }, std::chrono::seconds(60));
    }

    // Combined channels 0, 4 and 8: channel 0 of each member.
    std::array<std::vector<uint16_t>, 3> readMembersChannel0() {
        std::array<std::vector<uint16_t>, 3> codes;
        std::vector<void*> buffers(kVk78Channels, nullptr);
        for (std::size_t i = 0; i < codes.size(); ++i) {
            codes[i].assign(kRecordLength, 0xEEEE);
            buffers[4 * i] = codes[i].data();
        }
        EXPECT_EQ(ScpGetDataRaw(handle, buffers.data(), kVk78Channels, 0, kRecordLength), kRecordLength);
        return codes;
    }

    // Each code of the first record this far above the same sample of the second.
    static bool above(const std::vector<uint16_t>& codes, const std::vector<uint16_t>& reference, int by) {
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (static_cast<uint16_t>(reference[i] + by) != codes[i])
                return false;
        }
        return isRamp(codes);
    }

    static constexpr uint64_t kRampOffset = 1000;
    static constexpr uint64_t kRecordLength = 1000;

    InstrumentBus instruments;
    std::array<std::shared_ptr<Emulator::GenericInstrument>, 3> members;
    std::array<std::shared_ptr<Emulator::EmulatedDevice>, 3> devices;
    std::shared_ptr<Emulator::Chain> chain;
    ObjectRef<AbstractDeviceListItem> item;
    std::optional<Emulator::InstrumentClock> clock;
    uint32_t handle = 0;
    bool libraryRuns = false;
    Notifications notifications;
};

}  // namespace Marlix::Testing
