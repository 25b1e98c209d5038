#include "api/library.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "api/devicesource.h"
#include "api/status.h"
#include "base/callercall.h"
#include "base/librarythread.h"
#include "base/messagepump.h"
#include "base/neverdestroyed.h"
#include "core/eventlist.h"
#include "core/busyfetches.h"
#include "core/handletable.h"
#include "platform/driverport.h"

namespace Marlix::Api {
namespace {

// Read by every check; changed only under lifecycleMutex, and only after the structures it
// announces exist (or before they go).
std::atomic<int32_t> initializationCount{0};

// Serialises the change of the count with building and tearing down the library.
std::mutex lifecycleMutex;
// The thread tearing the library down: objects that die then report their removal to callbacks on
// it, which may call LibInit or LibExit while it holds lifecycleMutex.
std::atomic<std::thread::id> finalizingThread;

// The count reached 0 inside a callback: the library stands until the callback has returned and a
// thread of its own has torn it down. Guarded by lifecycleMutex.
bool teardownPending = false;

struct PublishedList {
    std::mutex mutex;
    std::condition_variable usesEnded;
    DeviceList* list = nullptr;
    int32_t uses = 0;
};

// Never destroyed: the device list's thread ends a use of it also while the process exits.
PublishedList& published() {
    static NeverDestroyed<PublishedList> state;
    return state.get();
}

// Owned here between start-up and shut-down; guarded by lifecycleMutex.
std::unique_ptr<DeviceList>& ownedDeviceList() {
    static std::unique_ptr<DeviceList> list;
    return list;
}

void publish(DeviceList* list) {
    std::lock_guard lock(published().mutex);
    published().list = list;
}

// Afterwards no new use can start; waits for the running ones to end.
void withdraw() {
    PublishedList& state = published();
    std::unique_lock lock(state.mutex);
    state.list = nullptr;
    while (state.uses > 0)
        state.usesEnded.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::seconds(1));
}

// Also undoes a start-up that stopped half-way; every step is safe on what was never built. The
// device-change notices go first and the device list last, so that no notice reaches a list that is
// gone and no list notification reaches event lists that are gone.
void finalizeLibrary() noexcept {
    finalizingThread.store(std::this_thread::get_id());
    struct Finalized {
        ~Finalized() { finalizingThread.store(std::thread::id()); }
    } finalized;
    std::unique_ptr<DeviceList>& list = ownedDeviceList();
    if (list)
        list->clearCallbacks();
    try {
        deviceSource().removeUsbDeviceNotifications();
    } catch (...) {
    }
    stopMessagePump();
    withdraw();
    list.reset();
    deleteEventLists();
}

// Set when a process that left without LibExit has had the library ended at its exit.
std::atomic<bool> endedAtProcessExit{false};

// A program may leave while the library runs; its threads use statics that the exit destroys, so
// they end first, as LibExit ends them. Not inside a callback, on a thread the shut-down may wait
// for, nor while another thread builds or ends the library.
void endAtProcessExit() noexcept {
    if (insideCallerCall() || !lifecycleMutex.try_lock())
        return;
    std::lock_guard lock(lifecycleMutex, std::adopt_lock);
    if (initializationCount.load(std::memory_order_acquire) == 0 && !teardownPending)
        return;
    initializationCount.store(0, std::memory_order_release);
    teardownPending = false;
    endedAtProcessExit.store(true);
    cancelEveryGetDataAsync();
    finalizeLibrary();
}

struct EndAtProcessExit {
    ~EndAtProcessExit() { endAtProcessExit(); }
};

void initializeLibrary() {
    createEventLists();
    std::unique_ptr<DeviceList>& list = ownedDeviceList();
    list = std::make_unique<DeviceList>();
    list->addAddedCallback(&deviceAddedCallback);
    list->addRemovedCallback(&deviceRemovedCallback);
    list->addCanOpenChangedCallback(&deviceCanOpenChangedCallback);
    list->addBeforeScanCallback(&scanCombinationsBeforeScan);
    list->addRemovedCallback(&scanCombinationsOnRemoved);
    publish(list.get());
    deviceSource().installUsbHotPlug(*list);
    startMessagePump();
    // Built after the statics a start-up builds, so that it ends the library before they are
    // destroyed. A static's destructor, not atexit: it is tied to this module, so it runs at an
    // unload too and never after the code is gone (a sanitizer's atexit is not).
    static const EndAtProcessExit endsAtExit;
    (void)endsAtExit;
}

// After LibExit an object may still die on one of its own threads, which then runs on through
// library code, the handle table included; unloading waits for those threads, so none returns into
// unmapped code or a destroyed table, and then ends the table and the driver's back end, whose
// holders go with the library. Built first, so destroyed last: the
// library's other statics have ended their threads by then.
struct UnloadWait {
    UnloadWait() noexcept {}
    ~UnloadWait() {
        if (initializationCount.load(std::memory_order_acquire) > 0 || endedAtProcessExit.load())
            return;  // the program leaves without LibExit: its objects still run
        const std::size_t running = joinLibraryThreads(std::chrono::seconds(5));
        if (running > 0) {
            std::fprintf(stderr, "libmarlix: %zu threads still running when unloaded\n", running);
            return;  // they may still reach the driver and the handle table
        }
        HandleTable::destroyInstance();
        driverReleaseBackend();
    }
};

__attribute__((init_priority(101))) UnloadWait unloadWait;

// Runs on a thread of its own: the callback's thread may be one that shut-down joins.
void finishPendingTeardown() noexcept {
    std::lock_guard lock(lifecycleMutex);
    if (teardownPending) {
        teardownPending = false;
        finalizeLibrary();
    }
}

// The callback's thread takes no lock here and joins nothing: a LibInit on another thread may hold
// the lock while it tears the library down itself, waiting for this very thread.
void startPendingTeardown() {
    struct SelfEnding {
        std::mutex mutex;
        LibraryThread thread;
    };
    try {
        auto self = std::make_shared<SelfEnding>();
        std::lock_guard lock(self->mutex);
        self->thread = LibraryThread([self] {
            finishPendingTeardown();
            std::lock_guard started(self->mutex);
            self->thread.end();  // on its own thread: handed over, joined by the library later
        });
    } catch (...) {
        // No thread to spare: the library stays up idle until the next LibInit ends it.
    }
}

bool finalizingHere() noexcept {
    return finalizingThread.load() == std::this_thread::get_id();
}

}  // namespace

void scanCombinationsBeforeScan() {
    deviceSource().scanCombinations();
}

void scanCombinationsOnRemoved(uint32_t /*serialNumber*/, uint32_t deviceTypes, uint32_t productId) {
    if (productId != PRODUCT_ID_COMBINED && (deviceTypes & MARLIX_DEVICETYPE_OSCILLOSCOPE) != 0)
        deviceSource().scanCombinations();
}

void initLibrary() noexcept {
    if (finalizingHere())
        return;  // the library cannot be built while it is being torn down under this very call
    std::lock_guard lock(lifecycleMutex);
    const int32_t count = initializationCount.load(std::memory_order_acquire);
    if (count == 0 && teardownPending) {
        teardownPending = false;
        // From a callback the old library still stands around it: take it up again as it is.
        if (insideCallerCall()) {
            initializationCount.store(1, std::memory_order_release);
            return;
        }
        finalizeLibrary();
    }
    if (count == 0) {
        try {
            initializeLibrary();
        } catch (...) {
            finalizeLibrary();
            return;
        }
    }
    initializationCount.store(count + 1, std::memory_order_release);
}

void exitLibrary() noexcept {
    if (finalizingHere())
        return;  // the count is 0 already
    std::lock_guard lock(lifecycleMutex);
    const int32_t count = initializationCount.load(std::memory_order_acquire);
    if (count == 0)
        return;
    initializationCount.store(count - 1, std::memory_order_release);
    if (count != 1)
        return;
    // Once LibExit has returned no handle reaches a fetch, so none may go on writing its buffers.
    cancelEveryGetDataAsync();
    if (insideCallerCall()) {
        teardownPending = true;
        deferUntilCallerCallReturns(&startPendingTeardown);
        return;
    }
    finalizeLibrary();
}

bool isLibraryInitialized() noexcept {
    return initializationCount.load(std::memory_order_acquire) > 0;
}

bool checkInitialized() noexcept {
    if (isLibraryInitialized())
        return true;
    setLastStatus(MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
    return false;
}

DeviceListUse::DeviceListUse() noexcept {
    if (!checkInitialized())
        return;
    PublishedList& state = published();
    {
        std::lock_guard lock(state.mutex);
        if (state.list != nullptr) {
            list_ = state.list;
            ++state.uses;
        }
    }
    if (list_ == nullptr)
        setLastStatus(MARLIX_STATUS_LIBRARY_NOT_INITIALIZED);
}

DeviceListUse::~DeviceListUse() {
    if (list_ == nullptr)
        return;
    PublishedList& state = published();
    bool last = false;
    {
        std::lock_guard lock(state.mutex);
        last = --state.uses == 0;
    }
    if (last)
        state.usesEnded.notify_all();
}

}  // namespace Marlix::Api
