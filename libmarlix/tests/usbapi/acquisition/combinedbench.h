#pragma once
// Two generic instruments, 50001 and 50002, joined by one cable with channel 0 of each on the chain
// ramp, listed by the library and combined by the routine with the test factory; the combined
// oscilloscope opened by handle. 50002, member index 1, is the master.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "api/library.h"
#include "core/combineddeviceitem.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "device_test_support.h"
#include "emulator/chain.h"
#include "hardware/hardwareoscilloscopecombined.h"
#include "libmarlix.h"
#include "usb/measuringbench.h"
#include "watchdog.h"

namespace Marlix::Testing {

// The base combined instrument with every hook as it is.
class CabledCombined final : public AbstractHardwareOscilloscopeCombined {
  public:
    explicit CabledCombined(MemberList members) : AbstractHardwareOscilloscopeCombined(std::move(members)) {}
};

inline ObjectRef<AbstractDeviceListItem> cabledCombinedItem(const CombinedMemberList& members) {
    return ObjectRef<AbstractDeviceListItem>(new DeviceListItemCombinedOscilloscope(
        members,
        [](const CombinedMemberList& hardware) -> ObjectRef<AbstractHardwareOscilloscopeCombined> {
            return buildCombined<CabledCombined>(hardware);
        },
        true));
}

// Waits until the library lists this many items, each already naming its serial number (the list's
// worker opens the items).
inline bool waitForListedItems(uint32_t count) {
    return waitUntil(
        [count] {
            if (LstGetCount() != count)
                return false;
            for (uint32_t i = 0; i < count; ++i) {
                if (LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, i) == 0)
                    return false;
            }
            return true;
        },
        std::chrono::seconds(60));
}

// The listed items' oscilloscopes, in the order of the serial numbers given, combined by the routine
// into an item of the library's list; null when the list is gone.
inline ObjectRef<AbstractDeviceListItem> combineListed(const std::vector<uint32_t>& serialNumbers,
                                                       const CombinedItemBuilder& build) {
    CombinedMemberList members;
    {
        Api::DeviceListUse list;
        if (!list)
            return {};
        for (const uint32_t serial : serialNumbers) {
            for (const auto& item : list->items()) {
                if (item->serialNumber() == serial)
                    members.push_back(item->oscilloscopeHardware());
            }
        }
    }
    EXPECT_EQ(members.size(), serialNumbers.size());
    return addCombinedDeviceItem(members, build, [](const auto& body) {
        Api::DeviceListUse list;
        if (!list)
            return false;
        body(*list);
        return true;
    });
}

inline constexpr uint32_t kFirstSerial = 50001;
inline constexpr uint32_t kMasterSerial = 50002;
inline constexpr uint32_t kCombinedSerial = 10'050'001;
inline constexpr uint16_t kCombinedChannels = 8;

// Counts a handle's notifications.
struct Notifications {
    static void count(void* counter) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }
    void listenTo(uint32_t handle) {
        ScpSetCallbackDataReady(handle, &count, &dataReady);
        ScpSetCallbackTriggered(handle, &count, &triggered);
        ScpSetCallbackDataOverflow(handle, &count, &overflow);
    }
    std::atomic<int> dataReady{0};
    std::atomic<int> triggered{0};
    std::atomic<int> overflow{0};
};

class CombinedBench : public testing::Test {
  protected:
    void SetUp() override {
        census.reset();
        // Combined by the routine with the test factory: the chain scan must not find them first.
        instruments.genericCombiExpander = false;
        LibInit();
        libraryRuns = true;
        for (auto* generic : {first.get(), master.get()})
            generic->setSource(0, std::make_shared<Emulator::RampSource>(kRampOffset));
        plugGeneric(instruments, first, 512, kFirstSerial);
        masterDevice = plugGeneric(instruments, master, 512, kMasterSerial);
        ASSERT_TRUE(instruments.bus->cabling().lay(kCable));
        chain = instruments.bus->cabling().chainOf(kMasterSerial);
        ASSERT_NE(chain, nullptr);
        LstUpdate();
        ASSERT_TRUE(waitForListedItems(2));
        combine();
    }
    void TearDown() override { exitLibrary(); }

    // Everything the test holds let go, then the library ends; once.
    void exitLibrary() {
        clock.reset();
        if (handle != 0)
            ObjClose(handle);
        handle = 0;
        combinedHardware = nullptr;
        if (libraryRuns)
            LibExit();
        libraryRuns = false;
    }

    // Members in serial-number order, combined by the routine; the combined oscilloscope opened.
    void combine() {
        const auto item = combineListed({kFirstSerial, kMasterSerial}, &cabledCombinedItem);
        ASSERT_TRUE(item);
        combinedHardware = ObjectRef<AbstractHardwareOscilloscopeCombined>(
            dynamic_cast<AbstractHardwareOscilloscopeCombined*>(item->oscilloscopeHardware().get()));
        ASSERT_TRUE(combinedHardware);
        handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kCombinedSerial);
        ASSERT_NE(handle, 0u);
        notifications.listenTo(handle);
        ScpSetAutoResolutionMode(handle, MARLIX_AUTORESOLUTION_DISABLED);
        ScpSetResolution(handle, 16);
        ScpSetSampleFrequency(handle, 1e6);
        ScpSetTriggerTimeOut(handle, -1);
    }

    // The listed combined channels on, the others off.
    void enableChannels(std::initializer_list<uint16_t> enabled) {
        for (uint16_t channel = 0; channel < kCombinedChannels; ++channel)
            ScpChSetEnabled(handle, channel, std::find(enabled.begin(), enabled.end(), channel) != enabled.end());
    }

    void setBlock(uint64_t recordLength, double preSampleRatio) {
        ScpSetMeasureMode(handle, MARLIX_MEASUREMODE_BLOCK);
        ASSERT_EQ(ScpSetRecordLength(handle, recordLength), recordLength);
        ScpSetPreSampleRatio(handle, preSampleRatio);
        // Every pre-sample counts once the trigger has come.
        ScpSetTriggerHoldOffCount(handle, static_cast<uint64_t>(static_cast<double>(recordLength) * preSampleRatio));
    }

    // Combined channels 0 and 4 of the record.
    std::vector<std::vector<uint16_t>> readChannels0And4(uint64_t count) {
        std::vector<std::vector<uint16_t>> codes;
        EXPECT_EQ(tryReadChannels0And4(count, codes), count);
        return codes;
    }
    // The same, for a read that may come short; the samples read.
    uint64_t tryReadChannels0And4(uint64_t count, std::vector<std::vector<uint16_t>>& codes) {
        codes.assign(2, std::vector<uint16_t>(count, 0xEEEE));
        std::vector<void*> buffers(5, nullptr);
        buffers[0] = codes[0].data();
        buffers[4] = codes[1].data();
        return ScpGetDataRaw(handle, buffers.data(), 5, 0, count);
    }

    static constexpr uint64_t kRampOffset = 1000;
    const Emulator::Cable kCable{{kFirstSerial, 1}, {kMasterSerial, 0}};

    InstrumentBus instruments;
    std::shared_ptr<Emulator::GenericInstrument> first = genericInstrument();
    std::shared_ptr<Emulator::GenericInstrument> master = genericInstrument();
    std::shared_ptr<Emulator::EmulatedDevice> masterDevice;
    std::shared_ptr<Emulator::Chain> chain;
    std::optional<Emulator::InstrumentClock> clock;
    ObjectRef<AbstractHardwareOscilloscopeCombined> combinedHardware;
    uint32_t handle = 0;
    bool libraryRuns = false;
    Notifications notifications;
};

// Each code one above the one before, modulo 65536.
inline bool isRamp(const std::vector<uint16_t>& codes) {
    for (std::size_t i = 1; i < codes.size(); ++i) {
        if (static_cast<uint16_t>(codes[i - 1] + 1) != codes[i])
            return false;
    }
    return true;
}

}  // namespace Marlix::Testing
