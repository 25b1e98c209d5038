/*
 * Checks how a transport passes device events to its listeners and hands out stream blocks. Each
 * test plugs an emulated device into a bench and opens a transport on it. Events pushed into the
 * device come back on the transport's own event thread, where listeners store them in a shared
 * EventRecorder, and the test thread waits on that recorder before it looks at results. Stream
 * blocks are filled directly in the device and then locked and released on the test thread.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "usb/eventrecorder.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx2.h"
#include "usb/usbiosimpledriverfx3.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// Passed as the user pointer of hearEvent, so that one function can serve several listeners and
// the recorder can tell them apart. It must stay alive while the transport can still deliver
// events.
struct Listener {
    EventRecorder* recorder;
    int id;
};

void hearEvent(void* user, uint8_t event) {
    const auto* listener = static_cast<Listener*>(user);
    listener->recorder->record(listener->id, event);
}

// Gives each test its own device and transport. Members are destroyed in reverse order of
// declaration, so the recorder, declared first, goes last.
class Events : public testing::Test {
  protected:
    void SetUp() override {
        device = bench.plug();
        transport = createUSBIOSimpleDriverFX3(bench.open(*device));
    }
    // The event thread may still hold the transport when a test lets go of it; its closing requests
    // belong to this test's bus.
    void TearDown() override { releaseTransport(transport); }
    void push(std::vector<uint8_t> events) { device->pushEvents(events); }

    EventRecorder recorder;  // outlives the transport whose listeners it serves
    UsbBench bench;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    ObjectRef<AbstractUSBIO> transport;
};

TEST_F(Events, BurstReachesEveryListenerInOrderThroughTwoReads) {
    Listener first{&recorder, 1};
    Listener second{&recorder, 2};
    transport->listeners().add(hearEvent, &first);
    // A null callback must not take a place in the list: the count below expects two calls for
    // each event, not three.
    transport->listeners().add(nullptr, &first);
    transport->listeners().add(hearEvent, &second);
    std::vector<uint8_t> burst(1500);
    // Event 5 reports an overflow and would stop the stream, so 4 takes its place. The values
    // otherwise run from 0 to 250 and start again, which makes lost or swapped events visible.
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<uint8_t>(i % 251 == 5 ? 4 : i % 251);  // no overflow byte in the burst
    withWatchdog("1500 events", kHangLimit, [&] {
        push(burst);
        ASSERT_TRUE(recorder.waitFor(2 * burst.size()));
    });
    const auto heard = recorder.all();
    // The ASSERT inside the lambda returns from the lambda alone, so the size is asserted again
    // before the loop indexes into the list.
    ASSERT_EQ(heard.size(), 2 * burst.size());
    for (std::size_t i = 0; i < burst.size(); ++i) {
        // Both listeners hear one event before the next is delivered, so the calls alternate 1, 2,
        // 1, 2 in the order the listeners were added.
        EXPECT_EQ(heard[2 * i].listener, 1);
        EXPECT_EQ(heard[2 * i + 1].listener, 2);
        EXPECT_EQ(heard[2 * i].event, burst[i]);
        EXPECT_EQ(heard[2 * i + 1].event, burst[i]);
    }
    std::vector<uint32_t> reads;
    for (const auto& request : device->requestLog()) {
        // Reads that brought no data are left out. With a 1024-byte buffer, 1500 events need one
        // full read and one of 476.
        if (request.code == 0x22202C && request.returned > 0) {
            EXPECT_EQ(request.outputLength, 1024u);
            reads.push_back(request.returned);
        }
    }
    EXPECT_THAT(reads, testing::ElementsAre(1024u, 476u));
}

// What the two callbacks saw on the event thread. The flags start with the values that would fail
// the test, so a callback that does not run cannot pass. The thread id is a plain field: the state
// callback writes it before the listener takes the recorder's lock, and the test reads it after
// waiting on that lock.
struct OverflowWitness {
    Emulator::EmulatedDevice* device = nullptr;
    AbstractUSBIO* transport = nullptr;
    EventRecorder* recorder = nullptr;
    std::atomic<bool> stoppedBeforeHeard{false};
    std::atomic<bool> streamingWhenHeard{true};
    std::atomic<int> stateChanges{0};
    std::thread::id stateThread;
};

TEST_F(Events, OverflowStopsTheStreamBeforeAnyListenerHearsIt) {
    OverflowWitness witness;
    witness.device = device.get();
    witness.transport = transport.get();
    witness.recorder = &recorder;
    ASSERT_TRUE(transport->startStreamBuffer(4096, 4, 512));
    transport->setStreamStateCallback(
        [](void* user) {
            auto* seen = static_cast<OverflowWitness*>(user);
            seen->stateThread = std::this_thread::get_id();
            seen->stateChanges.fetch_add(1);
        },
        static_cast<void*>(&witness));
    transport->listeners().add(
        [](void* user, uint8_t event) {
            auto* seen = static_cast<OverflowWitness*>(user);
            const std::vector<uint32_t> codes = UsbBench::codes(*seen->device);
            // The log is searched from inside the listener, because looking after the wait could
            // not show that the stop request came first.
            seen->stoppedBeforeHeard = std::find(codes.begin(), codes.end(), 0x22201C) != codes.end();
            seen->streamingWhenHeard = seen->transport->isStreaming();
            seen->recorder->record(0, event);
        },
        static_cast<void*>(&witness));
    withWatchdog("overflow", kHangLimit, [&] {
        push({5});
        ASSERT_TRUE(recorder.waitFor(1));
    });
    EXPECT_TRUE(witness.stoppedBeforeHeard);
    EXPECT_FALSE(witness.streamingWhenHeard);
    EXPECT_EQ(witness.stateChanges.load(), 1);
    // The state callback and the listener run on the same thread, which is not the test's own.
    EXPECT_EQ(witness.stateThread, recorder.all().front().thread);
    EXPECT_NE(witness.stateThread, std::this_thread::get_id());
    // The witness is a local, while the transport lives on until TearDown.
    transport->clearStreamStateCallback();
}

TEST_F(Events, ThrowingListenerDoesNotSilenceTheOthers) {
    Listener after{&recorder, 2};
    // Added first, so its exception comes before the second listener's turn for each event.
    transport->listeners().add([](void*, uint8_t) { throw std::runtime_error("listener failed"); }, nullptr);
    transport->listeners().add(hearEvent, &after);
    withWatchdog("throwing listener", kHangLimit, [&] {
        push({4, 6});
        ASSERT_TRUE(recorder.waitFor(2));
        // A second push shows that the event thread is still running after the earlier exceptions.
        push({7});
        ASSERT_TRUE(recorder.waitFor(3));
    });
    std::vector<uint8_t> events;
    for (const auto& heard : recorder.all())
        events.push_back(heard.event);
    EXPECT_THAT(events, testing::ElementsAre(4, 6, 7));
}

TEST_F(Events, LockedBlocksAreHandedOutOnceAndOutliveAStop) {
    ASSERT_TRUE(transport->startStreamBuffer(1024, 4, 512));
    std::vector<uint8_t> first(1024, 0x11);
    std::vector<uint8_t> second(700, 0x22);
    ASSERT_TRUE(device->fillStreamBlock(first));
    ASSERT_TRUE(device->fillStreamBlock(second));

    uint8_t* block = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(transport->lockStreamBlock(&block, &size));
    EXPECT_EQ(size, 1024u);
    EXPECT_EQ(std::vector<uint8_t>(block, block + size), first);
    EXPECT_TRUE(transport->releaseStreamBlock());
    // The size pointer may be null when the caller has no use for the length.
    ASSERT_TRUE(transport->lockStreamBlock(&block, nullptr));
    EXPECT_EQ(block[0], 0x22);
    EXPECT_TRUE(transport->releaseStreamBlock());
    // Both filled blocks have been handed out and released, so nothing is left to lock.
    EXPECT_FALSE(transport->lockStreamBlock(&block, &size));  // each block once
    EXPECT_FALSE(transport->lockStreamBlock(nullptr, &size));

    std::vector<uint8_t> third(1024);
    for (std::size_t i = 0; i < third.size(); ++i)
        third[i] = static_cast<uint8_t>(i);
    ASSERT_TRUE(device->fillStreamBlock(third));
    ASSERT_TRUE(transport->lockStreamBlock(&block, &size));
    // The stream stops while the block is still locked; the pointer has to stay valid until
    // releaseStreamBlock.
    ASSERT_TRUE(transport->stopStreamBuffer());
    // Still readable (asan would see freed memory) until released.
    EXPECT_EQ(std::vector<uint8_t>(block, block + size), third);
    EXPECT_TRUE(transport->releaseStreamBlock());
}

}  // namespace
