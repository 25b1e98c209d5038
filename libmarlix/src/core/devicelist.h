#pragma once
// The instruments the library knows, and the worker thread that turns changes of the list into
// notifications. Changes are batched: only the outermost endUpdate wakes the worker.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "base/objectref.h"
#include "base/threadmethod.h"
#include "base/weaklink.h"
#include "core/devicelistitem.h"
#include "platform/eventhandle.h"

namespace Marlix {

class DeviceList {
  public:
    using BeforeScanCallback = void (*)();
    using AddedCallback = void (*)(const ObjectRef<AbstractDeviceListItem>* item);
    using RemovedCallback = void (*)(uint32_t serialNumber, uint32_t deviceTypes, uint32_t productId);
    using CanOpenChangedCallback = void (*)(uint32_t serialNumber, uint32_t deviceType);

    DeviceList();
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    // Releases the remaining items without notifying anyone: the worker has ended by then.
    ~DeviceList();

    void beginUpdate();
    void endUpdate();

    void addItem(const ObjectRef<AbstractDeviceListItem>& item);
    // The caller holds mutex(). The item may outlive this call (a caller still holds it); its
    // list-level removal is reported only once it has died, after its own removal has run, and once
    // the removal walks under way when it died, the one that erased it among them, have reported
    // every object they took along.
    void eraseItem(std::size_t position);
    // As eraseItem, but hands the item to the caller, who lets it go once it has released mutex():
    // its death reports its objects' removal to callers, who may call into the library meanwhile.
    [[nodiscard]] ObjectRef<AbstractDeviceListItem> takeItem(std::size_t position);
    void removeItem(const AbstractRefCountObject* item);
    void removeAll();

    // beginUpdate for its lifetime; the update ends also when the bracketed work throws.
    class UpdateBracket {
      public:
        explicit UpdateBracket(DeviceList& list) : list_(list) { list_.beginUpdate(); }
        ~UpdateBracket() { list_.endUpdate(); }
        UpdateBracket(const UpdateBracket&) = delete;
        UpdateBracket& operator=(const UpdateBracket&) = delete;

      private:
        DeviceList& list_;
    };

    // Re-entrant; lock it before any handle-table or event-object lock, never after.
    std::recursive_mutex& mutex() { return mutex_; }
    // Only while holding mutex().
    const std::vector<ObjectRef<AbstractDeviceListItem>>& items() const { return items_; }

    // Waits until count more items have been added: 1 when they have, 0 on time-out; 0 at once for
    // a count of 0 or less.
    int waitForArrivals(int32_t count, double timeoutSeconds);

    void enqueueCanOpenChanged(const AbstractDeviceListItem& item, uint32_t deviceType);

    void addBeforeScanCallback(BeforeScanCallback callback);
    void addAddedCallback(AddedCallback callback);
    void addRemovedCallback(RemovedCallback callback);
    void addCanOpenChangedCallback(CanOpenChangedCallback callback);
    void clearCallbacks();

    static void itemRemovedCallback(void* data, AbstractRefCountObject* sender) noexcept;
    static void itemCanOpenChangedCallback(void* data, AbstractDeviceListItem* item,
                                           uint32_t deviceType) noexcept;

  private:
    struct DeviceSnapshot {
        const AbstractDeviceListItem* item;
        // An erased item's address may be reused by the next one; its expired link tells them apart.
        WeakLink alive;
        uint32_t serialNumber;
        uint32_t deviceTypes;
        uint32_t productId;
    };
    // The serial number, not a reference: a queued change must not keep an unplugged item alive.
    struct CanOpenChange {
        uint32_t serialNumber;
        uint32_t deviceType;
    };
    // An erased item on its way out, until it has died and the removal walks under way then have
    // ended. The end wakes the worker once the worker awaits it: a departure nobody waits for must
    // not cost the worker a pass.
    struct DepartureState {
        std::atomic<bool> ended{false};
        std::atomic<bool> awaited{false};
    };
    struct Departure {
        // As listed when erased: the worker may not have seen the item before it went.
        DeviceSnapshot listed;
        std::shared_ptr<DepartureState> state;
    };
    // Reached by the destroy callbacks of erased items, which may outlive the list.
    struct Waker {
        std::mutex mutex;
        DeviceList* list = nullptr;
    };
    struct DepartureNotice {
        std::shared_ptr<Waker> waker;
        std::shared_ptr<DepartureState> state;
    };
    struct Callbacks {
        std::vector<BeforeScanCallback> beforeScan;
        std::vector<AddedCallback> added;
        std::vector<RemovedCallback> removed;
        std::vector<CanOpenChangedCallback> canOpenChanged;
    };

    uint32_t run();
    void processChanges();
    void processCanOpenChangedQueue();
    void setChanged();
    void unhook(AbstractDeviceListItem& item);
    void watchDeparture(AbstractDeviceListItem& item);
    bool stillDeparting(const DeviceSnapshot& entry) const;
    void takeDepartures();
    static DeviceSnapshot snapshotOf(AbstractDeviceListItem& item);
    static void departedItemDestroyedCallback(void* data, AbstractRefCountObject* sender) noexcept;
    static void departureEnded(const DepartureNotice& notice) noexcept;
    Callbacks copyCallbacks();

    std::recursive_mutex mutex_;
    std::vector<ObjectRef<AbstractDeviceListItem>> items_;
    std::vector<Departure> departures_;     // under mutex_
    std::vector<DeviceSnapshot> snapshot_;  // the worker's own
    std::vector<Departure> departing_;      // the worker's own: erased items whose removal waits
    std::atomic<int32_t> changed_{0};
    std::atomic<int32_t> updateNesting_{0};
    std::mutex callbacksMutex_;
    Callbacks callbacks_;
    std::atomic<int32_t> pendingArrivals_{0};
    EventHandle arrivalEvent_{false};
    EventHandle stopEvent_{false};
    EventHandle changedEvent_{false};
    EventHandle queueEvent_{false};
    std::mutex queueMutex_;
    std::deque<CanOpenChange> queue_;
    std::shared_ptr<Waker> waker_ = std::make_shared<Waker>();
    ThreadMethod<DeviceList> worker_{this, &DeviceList::run};
};

}  // namespace Marlix
