// The list-level registrations delivered end to end: callbacks, eventfds and datagram sockets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "api_test_support.h"
#include "instrumentfixture.h"
#include "core/handletable.h"
#include "device_test_support.h"
#include "watchdog.h"

using namespace api_test;
using namespace Marlix;

namespace {

using Record = PostedMessageRecord;

// Callbacks record into a locked list. The notification is sent under the lock: a waiter that
// sees its call may end the test and destroy the recorder as soon as the lock is free.
class CallbackRecorder {
  public:
    // Static so that it fits the callback type; the recorder arrives through the data pointer
    // given at registration, which must therefore stay valid until the callback is unregistered.
    static void record(void* data, uint32_t wParam, uint32_t lParam) {
        auto* self = static_cast<CallbackRecorder*>(data);
        std::lock_guard lock(self->mutex_);
        self->calls_.push_back({wParam, lParam});
        self->changed_.notify_all();
    }
    // Returns a copy of everything recorded so far, not just count entries. It may hold fewer
    // after the ten-second timeout or more if extra calls came in, so callers check the size
    // themselves.
    std::vector<std::pair<uint32_t, uint32_t>> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before sleeping, so calls recorded earlier are counted and no
        // notification can be missed.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
        return calls_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Guarded by mutex_: the library's threads append while the test reads.
    std::vector<std::pair<uint32_t, uint32_t>> calls_;
};

// An empty optional means that no message arrived and compares as false, so callers can pass the
// result of next() without checking it first.
bool sameListRecord(const std::optional<Record>& got, uint32_t message, uint32_t wParam, uint32_t lParam) {
    return got && got->message == message && got->wParam == wParam && got->lParam == lParam;
}

class ListNotifications : public InstrumentTest {
  protected:
    // A member, so it outlives TearDown, which unregisters and stops the library's threads.
    CallbackRecorder callbacks;

    // Clears the three events on all three channels whichever a test has used. The sockets and
    // eventfds are locals of the test bodies and are gone by now, so no registration may outlive
    // this point, and the base class must come last.
    void TearDown() override {
        LstSetMessageDeviceAdded(0);
        LstSetMessageDeviceRemoved(0);
        LstSetMessageDeviceCanOpenChanged(0);
        LstSetEventDeviceAdded(0);
        LstSetEventDeviceRemoved(0);
        LstSetEventDeviceCanOpenChanged(0);
        LstSetCallbackDeviceAdded(nullptr, nullptr);
        LstSetCallbackDeviceRemoved(nullptr, nullptr);
        LstSetCallbackDeviceCanOpenChanged(nullptr, nullptr);
        InstrumentTest::TearDown();
    }
    // An oscilloscope-and-generator instrument.
    static void plug(uint32_t serialNumber) { plugItem(new device_test::FakeItem(serialNumber, true, true)); }
};

// What plug's instruments report as wParam when they are added or removed, since they have both
// types.
constexpr uint32_t kBothTypes = MARLIX_DEVICETYPE_OSCILLOSCOPE | MARLIX_DEVICETYPE_GENERATOR;

TEST_F(ListNotifications, AddedAndRemovedReachEveryKindOfRegistration) {
    device_test::CallerSocket socket;
    device_test::CallerEventFd added;
    device_test::CallerEventFd removed;
    // Both messages go to one socket, so reading it also checks their order: the added record has
    // to come out first.
    LstSetMessageDeviceAdded(socket.window());
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    LstSetMessageDeviceRemoved(socket.window());
    LstSetEventDeviceAdded(added.event());
    LstSetEventDeviceRemoved(removed.event());
    LstSetCallbackDeviceRemoved(&CallbackRecorder::record, &callbacks);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);

    plug(27001);
    EXPECT_TRUE(sameListRecord(socket.next(), WM_DEVICE_ADDED, kBothTypes, 27001));
    ASSERT_TRUE(added.becomesReadable());
    // An eventfd counts its signals until it is read, so 1 means signalled exactly once.
    EXPECT_EQ(added.take(), 1u);

    unplug(27001);
    EXPECT_TRUE(sameListRecord(socket.next(), WM_DEVICE_REMOVED, kBothTypes, 27001));
    ASSERT_TRUE(removed.becomesReadable());
    EXPECT_EQ(removed.take(), 1u);
    // The message and the event do not show that the callback has run, so it is waited for
    // separately. It is registered for removal only, which is why one call is expected after two
    // changes.
    const auto calls = callbacks.waitFor(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], std::make_pair(kBothTypes, 27001u));
}

TEST_F(ListNotifications, OpeningAndClosingChangeWhatCanBeOpened) {
    device_test::CallerSocket socket;
    plug(27001);
    // Registered after the plug, so that plugging in cannot add to the messages and calls counted
    // below.
    LstSetMessageDeviceCanOpenChanged(socket.window());
    LstSetCallbackDeviceCanOpenChanged(&CallbackRecorder::record, &callbacks);
    const uint32_t generator = LstOpenGenerator(MARLIX_IDKIND_SERIAL_NUMBER, 27001);
    ASSERT_NE(generator, 0u);
    // The record names the type whose state changed, not the types that can still be opened: it
    // says generator both for the open here and for the close below.
    EXPECT_TRUE(sameListRecord(socket.next(), WM_DEVICE_CAN_OPEN_CHANGED, MARLIX_DEVICETYPE_GENERATOR, 27001));
    bool freed = false;
    HandleTable::instance().close(generator, freed);
    EXPECT_TRUE(sameListRecord(socket.next(), WM_DEVICE_CAN_OPEN_CHANGED, MARLIX_DEVICETYPE_GENERATOR, 27001));
    const auto calls = callbacks.waitFor(2);
    ASSERT_EQ(calls.size(), 2u);
    // Entry 0 belongs to the open and entry 1 to the close.
    EXPECT_EQ(calls[1], std::make_pair(uint32_t{MARLIX_DEVICETYPE_GENERATOR}, 27001u));
}

TEST_F(ListNotifications, ARegistrationOfZeroRemovesIt) {
    device_test::CallerSocket socket;
    device_test::CallerEventFd event;
    LstSetMessageDeviceAdded(socket.window());
    LstSetEventDeviceAdded(event.event());
    LstSetCallbackDeviceAdded(&CallbackRecorder::record, &callbacks);
    plug(27001);
    // This round proves that the three registrations work, and it empties the socket and the event
    // so that anything found there later must be new.
    ASSERT_TRUE(socket.next());
    ASSERT_EQ(callbacks.waitFor(1).size(), 1u);
    ASSERT_TRUE(event.becomesReadable());
    event.take();

    LstSetMessageDeviceAdded(0);
    LstSetEventDeviceAdded(0);
    // The null function is what removes the registration; the data pointer passed along with it
    // makes no difference.
    LstSetCallbackDeviceAdded(nullptr, &callbacks);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    // The removal of a second instrument shows that everything before it has been delivered.
    device_test::CallerSocket witness;
    LstSetMessageDeviceRemoved(witness.window());
    plug(27002);
    unplug(27002);
    ASSERT_TRUE(sameListRecord(witness.next(), WM_DEVICE_REMOVED, kBothTypes, 27002));
    // The witness has already received the later removal, so a wait of zero is enough: an added
    // message would have arrived before it.
    EXPECT_FALSE(socket.next(0));
    EXPECT_FALSE(event.becomesReadable(0));
    // Returns at once because the first call is still in the list. A size of 1 shows that the
    // second instrument added none.
    EXPECT_EQ(callbacks.waitFor(1).size(), 1u);
}

// An eventfd given as a window and a socket given as an event are skipped, never written.
TEST_F(ListNotifications, DescriptorsOfTheWrongKindGetNothing) {
    device_test::CallerSocket socket;
    device_test::CallerEventFd event;
    device_test::CallerSocket witness;
    // The two descriptors are swapped on purpose. Only the witness is registered correctly, and
    // its message marks the point after which the zero waits below are conclusive.
    LstSetMessageDeviceAdded(event.event());
    LstSetEventDeviceAdded(socket.window());
    LstSetMessageDeviceRemoved(witness.window());
    plug(27001);
    unplug(27001);
    ASSERT_TRUE(sameListRecord(witness.next(), WM_DEVICE_REMOVED, kBothTypes, 27001));
    EXPECT_FALSE(event.becomesReadable(0));
    EXPECT_FALSE(socket.next(0));
}

}  // namespace
