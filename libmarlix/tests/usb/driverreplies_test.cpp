// Replies of a driver that answers more than was asked: the emulated bus behind a driver table that
// changes what one request code reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "platform/driverioctl.h"
#include "usb/eventrecorder.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx3.h"
#include "watchdog.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

// Serves the bench's bus through the port, with the replies to one code changed after the bus
// answered. Outlives the bench, which hands the port back to "none".
class ChangedReplies {
  public:
    using Change = std::function<void(uint8_t* output, uint32_t outputLength, uint32_t& returned)>;

    // The change runs on whichever thread made the request, the transport's event thread included,
    // so what it captures must outlive the serving.
    ChangedReplies(uint32_t code, Change change) : code_(code), change_(std::move(change)) {}

    // Copies the bus's table and puts a forwarding function in each place. The copy's context
    // becomes this object, so a function left as copied would receive the wrong context; each
    // wrapper passes on the inner one. The object must stay at its address while the table is in
    // use.
    void serve(UsbBench& bench) {
        inner_ = Emulator::driverTableFor(bench.bus);
        MarlixDriverTable table = inner_;
        table.context = this;
        // Ends the bus's context only; this object belongs to the test.
        table.destroy = [](void* context) {
            const MarlixDriverTable& inner = self(context).inner_;
            inner.destroy(inner.context);
        };
        table.listInterfaces = [](void* context, const uint8_t* guid, char* buffer, uint32_t size) {
            const MarlixDriverTable& inner = self(context).inner_;
            return inner.listInterfaces(inner.context, guid, buffer, size);
        };
        table.open = [](void* context, const char* path) {
            const MarlixDriverTable& inner = self(context).inner_;
            return inner.open(inner.context, path);
        };
        table.ioControl = [](void* context, int64_t handle, uint32_t code, const void* input, uint32_t inputLength,
                             void* output, uint32_t outputLength, uint32_t* returned) {
            ChangedReplies& replies = self(context);
            const MarlixDriverTable& inner = replies.inner_;
            const int32_t ok =
                inner.ioControl(inner.context, handle, code, input, inputLength, output, outputLength, returned);
            // Failed requests and other codes pass through unaltered. For the changed code the
            // caller must supply a returned count, as the change takes it by reference.
            if (ok != 0 && code == replies.code_) {
                replies.change_(static_cast<uint8_t*>(output), outputLength, *returned);
                // Counted after the change, so a count of n means that n replies have already been
                // altered.
                replies.changed_.fetch_add(1);
            }
            return ok;
        };
        table.close = [](void* context, int64_t handle) {
            const MarlixDriverTable& inner = self(context).inner_;
            inner.close(inner.context, handle);
        };
        table.registerNotification = [](void* context, const uint8_t* guid, MarlixDeviceNoticeFunction notice,
                                        void* target) {
            const MarlixDriverTable& inner = self(context).inner_;
            return inner.registerNotification(inner.context, guid, notice, target);
        };
        table.unregisterNotification = [](void* context, void* registration) {
            const MarlixDriverTable& inner = self(context).inner_;
            inner.unregisterNotification(inner.context, registration);
        };
        table.streamRingBase = [](void* context, int64_t handle) {
            const MarlixDriverTable& inner = self(context).inner_;
            return inner.streamRingBase(inner.context, handle);
        };
        driverUseTable(table);
    }

    int changed() const { return changed_.load(); }

  private:
    // The table holds plain function pointers, so the lambdas cannot capture and find their object
    // through the context.
    static ChangedReplies& self(void* context) { return *static_cast<ChangedReplies*>(context); }

    const uint32_t code_;
    const Change change_;
    // Empty until serve() fills it.
    MarlixDriverTable inner_{};
    // Raised on the requesting thread while the test polls it from another.
    std::atomic<int> changed_{0};
};

void hear(void* user, uint8_t event) {
    static_cast<EventRecorder*>(user)->record(0, event);
}

TEST(DriverReplies, EventBytesBeyondTheRequestAreRefusedNotDelivered) {
    // Claims 4096 bytes, four times what the 1024-byte buffer below can hold.
    ChangedReplies replies(IOCTL_USBIO_READ_EVENTS, [](uint8_t*, uint32_t, uint32_t& returned) { returned = 4096; });
    EventRecorder recorder;
    UsbBench bench;
    replies.serve(bench);
    const auto device = bench.plug();

    const DriverHandle handle = bench.open(*device);
    uint8_t events[1024];
    // Starts at 1, so the zero expected afterwards must have been written by the call.
    uint32_t returned = 1;
    EXPECT_FALSE(driverIoControl(handle, IOCTL_USBIO_READ_EVENTS, nullptr, 0, events, sizeof events, &returned));
    EXPECT_EQ(returned, 0u);
    driverClose(handle);

    ObjectRef<AbstractUSBIO> transport = createUSBIOSimpleDriverFX3(bench.open(*device));
    transport->listeners().add(hear, &recorder);
    const std::vector<uint8_t> pushed{4, 6};
    withWatchdog("the event read", kHangLimit, [&] {
        device->pushEvents(pushed);
        // One changed reply belongs to the direct read above; the second shows that the
        // transport's own read has met one too.
        ASSERT_TRUE(waitUntil([&] { return replies.changed() >= 2; }, kHangLimit));
        // Ends the event thread, so that whatever it was going to deliver has been delivered.
        transport = nullptr;
    });
    EXPECT_TRUE(recorder.all().empty());
}

TEST(DriverReplies, LockedBlocksOutsideTheRingAreRefusedAndGivenBack) {
    // What the altered reply claims about the locked block. The ring ends at 4096: 3072 + 1025 is
    // 4097, one byte too far, while 0xFFFFFF00 + 0x200 wraps to 0x100 in 32 bits and would look as
    // if it lay inside.
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t size;
    };
    // A ring of 4 blocks of 1024 bytes.
    const Case cases[] = {
        {"offset past the ring", 4096, 1},
        {"size past the ring", 3072, 1025},
        {"offset and size wrapping around 32 bits", 0xFFFFFF00u, 0x200},
        {"size of the whole address space", 0, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Overwrites offset and size in the reply, lowest byte first, at bytes 2 to 5 and 6 to 9.
        // An offset of 4096 becomes 00 10 00 00.
        ChangedReplies replies(IOCTL_USBIO_LOCK_STREAM_BLOCK, [&](uint8_t* reply, uint32_t, uint32_t&) {
            for (int i = 0; i < 4; ++i) {
                reply[2 + i] = static_cast<uint8_t>(c.offset >> 8 * i);
                reply[6 + i] = static_cast<uint8_t>(c.size >> 8 * i);
            }
        });
        UsbBench bench;
        replies.serve(bench);
        const auto device = bench.plug();
        ObjectRef<AbstractUSBIO> transport = createUSBIOSimpleDriverFX3(bench.open(*device));
        ASSERT_TRUE(transport->startStreamBuffer(1024, 4, 512));
        // Gives the lock a filled block to find, so that the refusal comes from the altered reply
        // and not from an empty ring.
        ASSERT_TRUE(device->fillStreamBlock(std::vector<uint8_t>(1024, 0x11)));

        uint8_t* block = nullptr;
        uint32_t size = 0;
        EXPECT_FALSE(transport->lockStreamBlock(&block, &size));
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0u);
        // The event thread's own requests may come in between.
        const auto log = device->requestLog();
        // Searching backwards finds the latest lock request. The reverse range from rbegin to it
        // then holds just the requests made after it, where the release has to be.
        const auto lock = std::find_if(log.rbegin(), log.rend(), [](const auto& request) {
            return request.code == IOCTL_USBIO_LOCK_STREAM_BLOCK;
        });
        // Without a lock in the log the range below would span all of it, and the release check
        // would mean nothing.
        ASSERT_NE(lock, log.rend());
        EXPECT_TRUE(std::any_of(log.rbegin(), lock, [](const auto& request) {
            return request.code == IOCTL_USBIO_RELEASE_STREAM_BLOCK;
        })) << "the refused block is given back";
    }
}

// The counterpart to the refusals, with unaltered replies: the second block covers 1024 to 2048,
// ending exactly where the ring of two blocks does, and a bounds check too strict by one byte
// would refuse it.
TEST(DriverReplies, ABlockEndingAtTheRingsEndIsHandedOut) {
    UsbBench bench;
    const auto device = bench.plug();
    ObjectRef<AbstractUSBIO> transport = createUSBIOSimpleDriverFX3(bench.open(*device));
    ASSERT_TRUE(transport->startStreamBuffer(1024, 2, 512));
    for (const uint8_t fill : {0x11, 0x22})
        ASSERT_TRUE(device->fillStreamBlock(std::vector<uint8_t>(1024, fill)));
    uint8_t* block = nullptr;
    uint32_t size = 0;
    // Blocks come out in the order they were filled, each released before the next is locked.
    for (const uint8_t fill : {0x11, 0x22}) {
        ASSERT_TRUE(transport->lockStreamBlock(&block, &size));
        EXPECT_EQ(std::vector<uint8_t>(block, block + size), std::vector<uint8_t>(1024, fill));
        EXPECT_TRUE(transport->releaseStreamBlock());
    }
}

}  // namespace
