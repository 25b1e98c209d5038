// The chain scan through the C interface: generic instruments with the VK7's combination lines,
// cabled on the emulated bus, are found and combined by LstUpdate and by the device list's worker,
// and their combined items leave when the cabling breaks or a member is unplugged.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "api/library.h"
#include "api/production/usbdevicesource.h"
#include "core/devicelistitemcombinedoscilloscope.h"
#include "usbapi/acquisition/vk78bench.h"

namespace Marlix::Testing::chainscan {
namespace {

using namespace std::chrono_literals;

constexpr StandIn kVk7{Emulator::Generic::kFamilyVK7, 4};
constexpr StandIn kVk8{Emulator::Generic::kFamilyVK8, 2};
constexpr uint32_t kA = 50001;
constexpr uint32_t kB = 50002;
constexpr uint32_t kC = 50003;
// Listed as B, C, A.
constexpr std::array<std::size_t, 3> kBThenCThenA{1, 2, 0};

uint64_t chainScans() {
    return dynamic_cast<Api::UsbDeviceSource&>(Api::deviceSource()).chainScanCount();
}

std::vector<uint32_t> containedSerials(uint32_t combinedSerial) {
    std::vector<uint32_t> serials(4, 0);
    serials.resize(LstDevGetContainedSerialNumbers(MARLIX_IDKIND_SERIAL_NUMBER, combinedSerial, serials.data(), 4));
    return serials;
}

std::vector<uint32_t> listedSerials() {
    std::vector<uint32_t> serials;
    for (uint32_t i = 0; i < LstGetCount(); ++i)
        serials.push_back(LstDevGetSerialNumber(MARLIX_IDKIND_INDEX, i));
    return serials;
}

// The member lists of the combined items in the list, read at one moment.
std::vector<CombinedMemberList> combinedChains() {
    std::vector<CombinedMemberList> chains;
    Api::DeviceListUse list;
    if (!list)
        return chains;
    std::lock_guard lock(list->mutex());
    for (const auto& item : list->items()) {
        if (const auto* combined = dynamic_cast<const DeviceListItemCombinedOscilloscope*>(item.get()))
            chains.push_back(combined->getMembers());
    }
    return chains;
}

std::vector<uint32_t> serialsOf(const CombinedMemberList& members) {
    std::vector<uint32_t> serials;
    for (const auto& member : members)
        serials.push_back(member->getDeviceInfo().serialNumber);
    return serials;
}

// The serial numbers of every combined item's members, in list order.
std::vector<std::vector<uint32_t>> combinedSerials() {
    std::vector<std::vector<uint32_t>> serials;
    for (const CombinedMemberList& chain : combinedChains())
        serials.push_back(serialsOf(chain));
    return serials;
}

TEST(ChainScanLines, AnInstrumentWithoutLinesGivesTheOtherNoPartnerToLookFor) {
    census.reset();
    InstrumentBus instruments;
    const auto withLines = genericInstrument();
    plugGeneric(instruments, withLines, 512, kA);
    instruments.genericCombiExpander = false;
    plugGeneric(instruments, genericInstrument(), 512, kB);
    ASSERT_TRUE(instruments.bus->cabling().lay(Emulator::Cable{{kA, 1}, {kB, 0}}));
    LibInit();
    withWatchdog("one instrument with lines", 120s, [&] {
        LstUpdate();
        ASSERT_TRUE(waitForListedItems(2));
        const uint64_t scans = chainScans();
        LstUpdate();
        EXPECT_GT(chainScans(), scans);
        EXPECT_EQ(LstGetCount(), 2u);
        // Only what the line access wrote when it was made: polarity, configuration, output.
        std::vector<uint8_t> written;
        for (const auto& write : withLines->combiExpander()->log())
            written.push_back(write.reg);
        EXPECT_EQ(written, (std::vector<uint8_t>{4, 6, 2}));
    });
    LibExit();
}

// B, cabled between A and C, was unplugged while a scan drove one of its lines high: the release
// never reached it, and it holds the line while it has power. A line high before the trace drives
// any tells of no cable, and hides none on the other line.
TEST(ChainScanLines, ALineHeldHighByAnUnpluggedInstrumentJoinsNothing) {
    struct Case {
        const char* cabling;
        std::vector<Emulator::Cable> cables;
        uint8_t heldLine;
        // The scan starts from the first listed: the one whose neighbour holds a line drives.
        std::array<uint32_t, 3> plugOrder;
        std::vector<std::vector<uint32_t>> chains;
    };
    const std::vector<Emulator::Cable> inARow{{{kA, 1}, {kB, 0}}, {{kB, 1}, {kC, 0}}};
    const Case cases[] = {
        {"held towards C", inARow, 1, {kA, kB, kC}, {}},
        {"held towards A", inARow, 0, {kC, kB, kA}, {}},
        {"held on C's other line", {{{kA, 1}, {kC, 0}}, {{kB, 0}, {kC, 1}}}, 0, {kA, kB, kC}, {{kA, kC}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cabling);
        census.reset();
        InstrumentBus instruments;
        const auto b = genericInstrument();
        std::shared_ptr<Emulator::EmulatedDevice> bDevice;
        for (const uint32_t serial : c.plugOrder) {
            const auto device = plugGeneric(instruments, serial == kB ? b : genericInstrument(), 512, serial);
            if (serial == kB)
                bDevice = device;
        }
        for (const Emulator::Cable& cable : c.cables)
            ASSERT_TRUE(instruments.bus->cabling().lay(cable));
        const auto writeB = [&](uint8_t reg, uint16_t value) {
            const std::array<uint8_t, 3> bytes{reg, static_cast<uint8_t>(value),
                                               static_cast<uint8_t>(value >> 8)};
            return b->combiExpander()->write(bytes);
        };
        // The expander's configuration (the pin an output) and output port (driven high).
        const uint16_t bit = Emulator::kCombinationLineBits[c.heldLine];
        ASSERT_EQ(writeB(6, static_cast<uint16_t>(~bit)), Emulator::kI2cAcknowledged);
        ASSERT_EQ(writeB(2, bit), Emulator::kI2cAcknowledged);
        instruments.bus->unplug(bDevice);
        LibInit();
        withWatchdog(c.cabling, 120s, [&] {
            LstUpdate();
            EXPECT_EQ(listedSerials().size(), 2 + c.chains.size());
            EXPECT_EQ(combinedSerials(), c.chains);
        });
        LibExit();
    }
}

using ChainDetection = Vk78Bench;

// A caller whose removal callback takes its time: the removal it is told of goes on meanwhile.
void slowOnRemoval(void*, uint32_t eventId, uint32_t) {
    if (eventId == EVENT_DEV_REMOVED)
        std::this_thread::sleep_for(200ms);
}

// Cabled line 1 to line 0 along the row, or line 0 to line 1.
class ChainDetectionOrder : public Vk78Bench, public testing::WithParamInterface<int> {
  protected:
    static std::vector<Emulator::Cable> cables(int fromLine) {
        const auto from = static_cast<uint8_t>(fromLine);
        const auto to = static_cast<uint8_t>(1 - fromLine);
        return {Emulator::Cable{{kA, from}, {kB, to}}, Emulator::Cable{{kB, from}, {kC, to}}};
    }
};

TEST_P(ChainDetectionOrder, AChainListedOutOfOrderIsCombinedOnceInSerialOrder) {
    build({kVk7, kVk7, kVk7}, cables(GetParam()), kBThenCThenA);
    withWatchdog("chain listed out of order", 120s, [&] {
        EXPECT_EQ(listedSerials(), (std::vector<uint32_t>{kB, kC, kA, kVk78CombinedSerial}));
        EXPECT_EQ(containedSerials(kVk78CombinedSerial), (std::vector<uint32_t>{kA, kB, kC}));
        EXPECT_EQ(ScpGetChannelCount(handle), kVk78Channels);

        const uint64_t scans = chainScans();
        LstUpdate();
        EXPECT_GT(chainScans(), scans);
        EXPECT_EQ(LstGetCount(), 4u);
        EXPECT_EQ(combinedChains().size(), 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(Cabling, ChainDetectionOrder, testing::Values(1, 0));

TEST_F(ChainDetection, ACutCableReplacesTheChainByWhatStillHangsTogether) {
    build({kVk7, kVk7, kVk7});
    device_test::CallerSocket socket;
    withWatchdog("cut cable", 120s, [&] {
        item = nullptr;
        ObjClose(handle);
        handle = 0;
        LstSetMessageDeviceRemoved(socket.window());
        LstSetMessageDeviceAdded(socket.window());
        ASSERT_TRUE(instruments.bus->cabling().cut(cabledInARow()[1]));
        LstUpdate();

        std::vector<device_test::PostedMessageRecord> notices;
        while (notices.size() < 2) {
            const auto record = socket.next();
            ASSERT_TRUE(record);
            notices.push_back(*record);
        }
        for (const uint32_t message : {WM_DEVICE_REMOVED, WM_DEVICE_ADDED}) {
            EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const auto& notice) {
                return notice.message == message && notice.lParam == kVk78CombinedSerial;
            })) << message;
        }
        ASSERT_EQ(combinedChains().size(), 1u);
        EXPECT_EQ(serialsOf(combinedChains().front()), (std::vector<uint32_t>{kA, kB}));
        EXPECT_EQ(containedSerials(kVk78CombinedSerial), (std::vector<uint32_t>{kA, kB}));
        EXPECT_NE(LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, kC, MARLIX_DEVICETYPE_OSCILLOSCOPE), 0);
        LstSetMessageDeviceRemoved(0);
        LstSetMessageDeviceAdded(0);
    });
}

TEST_F(ChainDetection, AMemberUnpluggedWhileTheChainMeasuresTakesTheChainAlong) {
    build({kVk7, kVk7, kVk7});
    ASSERT_NE(handle, 0u);
    device_test::CallerSocket socket;
    withWatchdog("member unplugged", 120s, [&] {
        item = nullptr;
        LstSetMessageDeviceRemoved(socket.window());
        DevSetMessageRemoved(handle, socket.window(), 0, 0);
        ObjSetEventCallback(handle, &slowOnRemoval, nullptr);
        for (const auto& member : members)
            member->triggerNever();
        ASSERT_NE(ScpStart(handle), 0);

        instruments.bus->unplug(devices[1]);
        ASSERT_TRUE(waitUntil([&] { return ObjIsRemoved(handle) != 0; }, 60s));
        // B's removal rescans: A and C, no longer cabled to each other, form nothing.
        ASSERT_TRUE(waitUntil([] { return LstGetCount() == 2; }, 60s)) << testing::PrintToString(listedSerials());
        const uint64_t scans = chainScans();
        LstUpdate();
        EXPECT_GT(chainScans(), scans);
        EXPECT_EQ(listedSerials(), (std::vector<uint32_t>{kA, kC}));
        EXPECT_TRUE(combinedChains().empty());

        // The handle reports its object gone before the list reports the combined item gone.
        std::vector<uint32_t> messages;
        while (std::find(messages.begin(), messages.end(), WM_DEVICE_REMOVED) == messages.end()) {
            const auto record = socket.next(60000);
            ASSERT_TRUE(record);
            if (record->message == WM_DEV_REMOVED || record->lParam == kVk78CombinedSerial)
                messages.push_back(record->message);
        }
        EXPECT_EQ(messages, (std::vector<uint32_t>{WM_DEV_REMOVED, WM_DEVICE_REMOVED}));

        ObjClose(handle);
        handle = 0;
        for (const uint32_t serial : {kA, kC}) {
            ASSERT_TRUE(waitUntil(
                [serial] { return LstDevCanOpen(MARLIX_IDKIND_SERIAL_NUMBER, serial, MARLIX_DEVICETYPE_OSCILLOSCOPE) != 0; },
                60s));
            const uint32_t alone = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, serial);
            ASSERT_NE(alone, 0u) << serial;
            EXPECT_EQ(ScpGetChannelCount(alone), 4);
            ObjClose(alone);
        }
        LstSetMessageDeviceRemoved(0);
    });
    clock.reset();
    exitLibrary();
    EXPECT_TRUE(census.waitAllDestroyed());
    EXPECT_EQ(census.transports.made.load(), census.transports.destroyed.load());
    EXPECT_EQ(census.hardware.made.load(), census.hardware.destroyed.load());
}

TEST(ChainScanOnRemoval, OnlyAnInstrumentWithAnOscilloscopeOtherThanACombinedOneRescans) {
    LibInit();
    struct Case {
        uint32_t productId;
        uint32_t types;
        uint64_t scans;
    };
    const Case cases[] = {
        {22, MARLIX_DEVICETYPE_OSCILLOSCOPE | MARLIX_DEVICETYPE_GENERATOR, 1},
        {PRODUCT_ID_COMBINED, MARLIX_DEVICETYPE_OSCILLOSCOPE, 0},
        {22, MARLIX_DEVICETYPE_GENERATOR | MARLIX_DEVICETYPE_I2CHOST, 0},
    };
    // Nothing is plugged: the list's worker has nothing to process and scans nothing meanwhile.
    for (const Case& c : cases) {
        const uint64_t before = chainScans();
        Api::scanCombinationsOnRemoved(27001, c.types, c.productId);
        EXPECT_EQ(chainScans() - before, c.scans) << c.productId << " " << c.types;
    }
    LibExit();
}

// No instrument is a member of two combined items.
bool noMemberShared(const std::vector<std::vector<uint32_t>>& chains) {
    std::vector<uint32_t> seen;
    for (const auto& chain : chains) {
        for (const uint32_t serial : chain) {
            if (std::find(seen.begin(), seen.end(), serial) != seen.end())
                return false;
            seen.push_back(serial);
        }
    }
    return true;
}

void updateFromCallback(void* updates) {
    LstUpdate();
    static_cast<std::atomic<int>*>(updates)->fetch_add(1);
}

// A caller's removal callback that updates the list, reached from the scan that combines its
// instrument, runs without waiting for that scan.
TEST(ChainScanReentry, AnUpdateFromACallbackOfTheScanReturns) {
    census.reset();
    InstrumentBus instruments;
    plugGeneric(instruments, genericInstrument(), 512, kA);
    plugGeneric(instruments, genericInstrument(), 512, kB);
    LibInit();
    std::atomic<int> updates{0};
    withWatchdog("update from the scan's callback", 120s, [&] {
        LstUpdate();
        ASSERT_TRUE(waitForListedItems(2));
        const uint32_t handle = LstOpenOscilloscope(MARLIX_IDKIND_SERIAL_NUMBER, kA);
        ASSERT_NE(handle, 0u);
        DevSetCallbackRemoved(handle, &updateFromCallback, &updates);
        ASSERT_TRUE(instruments.bus->cabling().lay(Emulator::Cable{{kA, 1}, {kB, 0}}));
        LstUpdate();
        ASSERT_TRUE(waitUntil([&] { return updates.load() == 1; }, 60s));
        EXPECT_EQ(combinedSerials(), (std::vector<std::vector<uint32_t>>{{kA, kB}}));
        ObjClose(handle);
    });
    LibExit();
}

// LstUpdate over and over while the list's worker scans on its own and the instrument at the end of
// the chain is unplugged and plugged again: each round ends with the chain the cables give, and no
// instrument is ever in two combined items.
using ChainScanRace = Vk78Bench;

TEST_F(ChainScanRace, UpdatesWorkerScansAndPluggingNeverCombineOneInstrumentTwice) {
    build({kVk8, kVk8, kVk8});
    clock.reset();
    ObjClose(handle);
    handle = 0;
    item = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<bool> shared{false};
    std::atomic<int> updates{0};
    std::thread updater([&] {
        while (!stop.load()) {
            LstUpdate();
            updates.fetch_add(1);
            if (!noMemberShared(combinedSerials()))
                shared.store(true);
        }
    });
    withWatchdog("chain scan race", 240s, [&] {
        constexpr int kRounds = 6;
        for (int round = 0; round < kRounds; ++round) {
            SCOPED_TRACE(round);
            instruments.bus->unplug(devices[2]);
            ASSERT_TRUE(waitUntil(
                [] { return LstGetCount() == 3 && combinedSerials() == std::vector<std::vector<uint32_t>>{{kA, kB}}; },
                60s));
            devices[2] = plugGeneric(instruments, members[2], 512, kC);
            ASSERT_TRUE(waitUntil(
                [] { return LstGetCount() == 4 && combinedSerials() == std::vector<std::vector<uint32_t>>{{kA, kB, kC}}; },
                60s));
        }
        const int before = updates.load();
        ASSERT_TRUE(waitUntil([&] { return updates.load() > before; }, 60s)) << "the updates ran along";
    });
    stop.store(true);
    updater.join();
    EXPECT_FALSE(shared.load());
}

// Stops every thread that passes it until it is opened; none waits longer than a minute.
class Gate {
  public:
    Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;
    ~Gate() {
        open();
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, std::chrono::steady_clock::now() + kHangLimit, [this] { return inside_ == 0; });
    }

    void pass() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        ++inside_;
        changed_.notify_all();
        changed_.wait_until(lock, std::chrono::steady_clock::now() + 60s, [this] { return opened_; });
        --inside_;
        changed_.notify_all();
    }

    bool waitReached() {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, std::chrono::steady_clock::now() + 60s, [this] { return reached_; });
    }

    void open() {
        {
            std::lock_guard lock(mutex_);
            opened_ = true;
        }
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool opened_ = false;
    int inside_ = 0;
};

std::atomic<Gate*> workerGate{nullptr};

// A before-scan callback of the list's own: registered after the library's, it stops the worker
// once that one's scan is over.
void stopWorkerAtGate() {
    if (Gate* gate = workerGate.load())
        gate->pass();
}

// Put first on a combined instrument's removed callbacks, it stops the walk that marks it removed
// before that walk reaches the item: the item stays listed while its instrument is already gone.
void holdRemovalWalk(void* gate, AbstractRefCountObject*) noexcept {
    static_cast<Gate*>(gate)->pass();
}

// The instrument at the end of the chain is unplugged, and the walk that takes the chain's item out
// of the list is held before it does, the list's worker stopped meanwhile: a scan lists nothing
// beside the leaving item, and what still hangs together is formed once it has left.
TEST_F(ChainScanRace, AChainStillLeavingKeepsItsInstrumentsOutOfANewOne) {
    census.reset();
    LibInit();
    libraryRuns = true;
    Gate worker;
    Gate walk;
    withWatchdog("chain leaving", 120s, [&] {
        for (std::size_t i = 0; i < members.size(); ++i) {
            members[i] = genericInstrument();
            devices[i] = plugGeneric(instruments, members[i], 512, serialOf(i));
        }
        LstUpdate();
        ASSERT_TRUE(waitForListedItems(3));
        workerGate.store(&worker);
        {
            Api::DeviceListUse list;
            ASSERT_TRUE(list);
            list->addBeforeScanCallback(&stopWorkerAtGate);
        }
        const auto factory = [&walk](const CombinedMemberList& chain) {
            ObjectRef<AbstractHardwareOscilloscopeCombined> hardware = createVK78Hardware(chain);
            hardware->removedCallbacks().add(&holdRemovalWalk, static_cast<void*>(&walk));
            return hardware;
        };
        ASSERT_TRUE(combineListed({kA, kB, kC}, [&](const CombinedMemberList& chain) {
            return ObjectRef<AbstractDeviceListItem>(new DeviceListItemCombinedOscilloscope(chain, factory, false));
        }));
        ASSERT_TRUE(worker.waitReached());
        for (const Emulator::Cable& cable : cabledInARow())
            ASSERT_TRUE(instruments.bus->cabling().lay(cable));

        instruments.bus->unplug(devices[2]);
        ASSERT_TRUE(walk.waitReached());
        const uint64_t scans = chainScans();
        Api::scanCombinationsBeforeScan();
        EXPECT_GT(chainScans(), scans);
        EXPECT_EQ(combinedSerials(), (std::vector<std::vector<uint32_t>>{{kA, kB, kC}}));

        walk.open();
        worker.open();
        ASSERT_TRUE(waitUntil(
            [] { return LstGetCount() == 3 && combinedSerials() == std::vector<std::vector<uint32_t>>{{kA, kB}}; }, 60s))
            << testing::PrintToString(combinedSerials());
    });
    walk.open();
    worker.open();
    workerGate.store(nullptr);
    exitLibrary();
}

}  // namespace
}  // namespace Marlix::Testing::chainscan
