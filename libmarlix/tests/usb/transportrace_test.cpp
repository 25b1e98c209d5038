// Threads meeting on one transport: callers' threads against its event thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/driverioctl.h"
#include "usb/eventrecorder.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx3.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;
using namespace std::chrono_literals;

namespace {

class TransportRace : public testing::Test {
  protected:
    void SetUp() override {
        device = bench.plug();
        handle = bench.open(*device);
        transport = createUSBIOSimpleDriverFX3(handle);
    }

    EventRecorder recorder;  // outlives the transport whose listeners it serves
    UsbBench bench;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    DriverHandle handle = kInvalidDriverHandle;
    ObjectRef<AbstractUSBIO> transport;
};

// Listener data that knows when it has been removed: a call after that is a late call.
struct Transient {
    std::atomic<bool> removed{false};
    std::atomic<int>* lateCalls = nullptr;
};

void checkNotRemoved(void* user, uint8_t) {
    auto* transient = static_cast<Transient*>(user);
    if (transient->removed.load())
        transient->lateCalls->fetch_add(1);
}

TEST_F(TransportRace, ListenersComeAndGoWhileEventsArrive) {
    constexpr std::size_t kEvents = 10000;
    transport->listeners().add([](void* user, uint8_t event) { static_cast<EventRecorder*>(user)->record(0, event); },
                               static_cast<void*>(&recorder));
    std::atomic<int> lateCalls{0};
    withWatchdog("listeners during 10^4 events", kHangLimit, [&] {
        std::thread pusher([&] {
            const std::vector<uint8_t> chunk(100, 4);
            for (std::size_t sent = 0; sent < kEvents; sent += chunk.size()) {
                device->pushEvents(chunk);
                std::this_thread::yield();
            }
        });
        while (recorder.count() < kEvents) {
            auto transient = std::make_unique<Transient>();
            transient->lateCalls = &lateCalls;
            transport->listeners().add(checkNotRemoved, transient.get());
            std::this_thread::yield();
            ASSERT_TRUE(transport->listeners().remove(checkNotRemoved, transient.get()));
            transient->removed.store(true);
            // Freed at once: under asan a late call is a use after free.
        }
        pusher.join();
        ASSERT_TRUE(recorder.waitFor(kEvents));
    });
    EXPECT_EQ(lateCalls.load(), 0);
    EXPECT_EQ(transport->listeners().size(), 1u);
}

TEST_F(TransportRace, OverflowStopMeetsACallersStop) {
    struct Changes {
        std::atomic<int> count{0};
    } changes;
    transport->setStreamStateCallback([](void* user) { static_cast<Changes*>(user)->count.fetch_add(1); },
                                      static_cast<void*>(&changes));
    withWatchdog("overflow against stop", kHangLimit, [&] {
        for (std::size_t round = 1; round <= 200; ++round) {
            ASSERT_TRUE(transport->startStreamBuffer(512, 2, 512));
            std::thread caller([&] { transport->stopStreamBuffer(); });
            device->pushEvents(std::vector<uint8_t>{5});
            caller.join();
            // Whichever stop reached the driver first, the caller's returns with the stream ended.
            ASSERT_FALSE(transport->isStreaming());
            // One change up, one change down, however the two stops met (a caller's stop that came
            // first drops the overflow with its stream). An overflow stop that came first may still
            // be announcing its change.
            const int expected = static_cast<int>(2 * round);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (changes.count.load() < expected && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(100us);
            ASSERT_EQ(changes.count.load(), expected);
        }
    });
    transport->clearStreamStateCallback();
}

// The overflow stop reaches the driver first and waits there; the caller's stop, begun meanwhile,
// may return only once the stream has ended, as the generator's controllability reads that.
TEST_F(TransportRace, ACallersStopReturnsAfterTheOverflowStopInFlight) {
    withWatchdog("stop behind a held overflow stop", kHangLimit, [&] {
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(transport->startStreamBuffer(512, 2, 512));
            device->holdRequests(IOCTL_USBIO_STOP_STREAM_BUFFER);
            device->pushEvents(std::vector<uint8_t>{5});
            ASSERT_TRUE(device->waitUntilHeld(IOCTL_USBIO_STOP_STREAM_BUFFER, std::chrono::steady_clock::now() + 10s));
            std::atomic<bool> streamingAfterStop{true};
            std::thread caller([&] {
                transport->stopStreamBuffer();
                streamingAfterStop.store(transport->isStreaming());
            });
            // Time for the caller's stop to reach the driver too, if it does.
            std::this_thread::sleep_for(20ms);
            device->releaseHeld(IOCTL_USBIO_STOP_STREAM_BUFFER);
            caller.join();
            ASSERT_FALSE(streamingAfterStop.load()) << round;
        }
    });
}

// What holds a transport in the library: the hardware layers and the controller. A caller's handle
// holds the holder, and the holder listens to the transport with itself as counted data.
struct ClosingCaller;

class Holder : public AbstractRefCountObject {
  public:
    Holder(ObjectRef<AbstractUSBIO> held, ClosingCaller* caller) : held_(std::move(held)), caller_(caller) {}
    ObjectRef<AbstractUSBIO> held_;
    ClosingCaller* caller_;
};

struct ClosingCaller {
    ObjectRef<Holder> handle;
    std::mutex mutex;
    std::condition_variable destroyed;
    std::thread::id destroyedOn;
};

TEST_F(TransportRace, TransportReleasedOnItsOwnEventThread) {
    ClosingCaller caller;
    auto* holder = new Holder(transport, &caller);
    caller.handle = ObjectRef<Holder>(holder);
    transport->destroyCallbacks().add(
        [](void* data, AbstractRefCountObject*) {
            auto* closing = static_cast<ClosingCaller*>(data);
            std::lock_guard lock(closing->mutex);
            closing->destroyedOn = std::this_thread::get_id();
            closing->destroyed.notify_all();
        },
        static_cast<void*>(&caller));
    transport->listeners().add(
        [](void* user, uint8_t) {
            // The caller closes its handle from the callback: the last outside reference goes.
            static_cast<Holder*>(user)->caller_->handle = nullptr;
        },
        holder);
    // The instrument was unplugged: its item no longer holds the transport.
    transport = nullptr;
    withWatchdog("transport released on its event thread", kHangLimit, [&] {
        device->pushEvents(std::vector<uint8_t>{4});
        std::unique_lock lock(caller.mutex);
        ASSERT_TRUE(caller.destroyed.wait_for(lock, 60s, [&] { return caller.destroyedOn != std::thread::id(); }));
    });
    EXPECT_NE(caller.destroyedOn, std::this_thread::get_id());
    // The handle was closed on the way.
    EXPECT_FALSE(driverIoControl(handle, 0x222000, nullptr, 0, nullptr, 0, nullptr));
}

// A generator stand-in: it registers for stream-state changes and clears the slot in its destructor.
struct GeneratorRecord {
    std::atomic<bool> destroyed{false};
    std::atomic<int> lateCalls{0};
};

class GeneratorStandIn : public AbstractRefCountObject {
  public:
    GeneratorStandIn(AbstractUSBIO* transport, GeneratorRecord* record) : transport_(transport), record_(record) {
        transport_->setStreamStateCallback(&GeneratorStandIn::streamStateChanged, this);
    }
    ~GeneratorStandIn() override {
        transport_->clearStreamStateCallback();
        record_->destroyed.store(true);
    }

  private:
    static void streamStateChanged(void* user) {
        auto* self = static_cast<GeneratorStandIn*>(user);
        std::this_thread::yield();  // widens the window for a call after the destructor
        if (self->record_->destroyed.load())
            self->record_->lateCalls.fetch_add(1);
    }

    AbstractUSBIO* transport_;
    GeneratorRecord* record_;
};

TEST_F(TransportRace, GeneratorClearedWhileOverflowsArrive) {
    transport->listeners().add([](void* user, uint8_t event) { static_cast<EventRecorder*>(user)->record(0, event); },
                               static_cast<void*>(&recorder));
    GeneratorRecord record;
    withWatchdog("generator against overflows", kHangLimit, [&] {
        for (std::size_t round = 1; round <= 200; ++round) {
            record.destroyed.store(false);
            ObjectRef<GeneratorStandIn> generator(new GeneratorStandIn(transport.get(), &record));
            ASSERT_TRUE(transport->startStreamBuffer(512, 2, 512));
            device->pushEvents(std::vector<uint8_t>{5});
            generator = nullptr;  // destroyed here, or on the event thread when its call holds it
            ASSERT_TRUE(recorder.waitFor(round));
            ASSERT_TRUE(record.destroyed.load());
        }
    });
    EXPECT_EQ(record.lateCalls.load(), 0);
}

TEST_F(TransportRace, UnplugDuringDelivery) {
    transport->listeners().add([](void* user, uint8_t event) { static_cast<EventRecorder*>(user)->record(0, event); },
                               static_cast<void*>(&recorder));
    withWatchdog("unplug during delivery", kHangLimit, [&] {
        std::atomic<bool> pushing{true};
        std::thread pusher([&] {
            const std::vector<uint8_t> chunk(50, 6);
            while (pushing.load()) {
                device->pushEvents(chunk);
                std::this_thread::yield();
            }
        });
        ASSERT_TRUE(recorder.waitFor(500));
        bench.bus->unplug(device);
        // The event thread reads, fails and ends.
        EXPECT_TRUE(device->waitForLogged(0x22202C, false, std::chrono::steady_clock::now() + 60s));
        pushing.store(false);
        pusher.join();
        transport = nullptr;
    });
}

}  // namespace
