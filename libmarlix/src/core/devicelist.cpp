/*
 * Keeps the listed items under a mutex while a worker thread compares them with a snapshot from
 * its previous pass and reports the differences to the registered callbacks. A change sets a flag,
 * which the outermost endUpdate turns into the event that wakes the worker. An erased item leaves
 * a departure record behind, and its removal is reported only when its destroy callback and the
 * removal walks then under way have marked that record ended. Changes of what can be opened take a
 * separate queue to the same worker.
 */
#include "core/devicelist.h"

#include <algorithm>
#include <array>

#include "base/removalwalk.h"

namespace Marlix {

DeviceList::DeviceList() {
    // Needs no lock: the worker has not started and no departure notice shares the waker yet.
    waker_->list = this;
    worker_.start();
}

DeviceList::~DeviceList() {
    // The worker ends first, so that no callback is run for the items released below.
    stopEvent_.set();
    worker_.join();
    {
        // Waits out a departureEnded that is just setting changedEvent_; later ones find null and
        // leave the dying list alone. Items that outlive the list depend on this.
        std::lock_guard lock(waker_->mutex);
        waker_->list = nullptr;
    }
    removeAll();
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

void DeviceList::beginUpdate() {
    updateNesting_.fetch_add(1, std::memory_order_acq_rel);
}

void DeviceList::endUpdate() {
    // fetch_sub returns the count before the subtraction: with two updates nested, the inner end
    // gets 2 and returns, the outer gets 1 and goes on.
    if (updateNesting_.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Reading and clearing in one step lets a batch of changes wake the worker once, and an update
    // without changes not at all.
    if (changed_.exchange(0, std::memory_order_acq_rel) != 0)
        changedEvent_.set();
}

void DeviceList::setChanged() {
    changed_.fetch_or(1, std::memory_order_acq_rel);
}

void DeviceList::addItem(const ObjectRef<AbstractDeviceListItem>& item) {
    if (!item)
        return;
    beginUpdate();
    // Hooked up before the item is listed, so that no removal after the listing goes unnoticed.
    // The callbacks hold a bare pointer to this list, which is why takeItem must unhook them.
    item->destroyCallbacks().add(&DeviceList::itemRemovedCallback, static_cast<void*>(this));
    item->removedCallbacks().add(&DeviceList::itemRemovedCallback, static_cast<void*>(this));
    item->canOpenChangedCallbacks().add(&DeviceList::itemCanOpenChangedCallback, static_cast<void*>(this));
    {
        std::lock_guard lock(mutex_);
        items_.push_back(item);
        setChanged();
    }
    endUpdate();
    // Only counted while someone waits; an arrival nobody waits for must not drive it negative.
    int32_t pending = pendingArrivals_.load(std::memory_order_acquire);
    // A failed exchange reloads pending, so the test for more than 0 is made afresh. With a count
    // of 2, the first arrival leaves 1, the second leaves 0 and sets the event, and a third does
    // not enter the loop.
    while (pending > 0) {
        if (pendingArrivals_.compare_exchange_weak(pending, pending - 1, std::memory_order_acq_rel)) {
            if (pending == 1)
                arrivalEvent_.set();
            break;
        }
    }
}

void DeviceList::unhook(AbstractDeviceListItem& item) {
    item.destroyCallbacks().remove(&DeviceList::itemRemovedCallback, this);
    item.removedCallbacks().remove(&DeviceList::itemRemovedCallback, this);
    item.canOpenChangedCallbacks().remove(&DeviceList::itemCanOpenChangedCallback, this);
}

void DeviceList::eraseItem(std::size_t position) {
    ObjectRef<AbstractDeviceListItem> item = takeItem(position);
    // Lets the reference go within the caller's hold of mutex_; takeItem is for callers who must
    // release the mutex first.
    item = nullptr;
}

ObjectRef<AbstractDeviceListItem> DeviceList::takeItem(std::size_t position) {
    std::lock_guard lock(mutex_);  // re-entrant: the caller already holds it
    if (position >= items_.size())
        return nullptr;
    beginUpdate();
    // Keeps the item alive through the erase, so that it cannot die before its departure is on
    // record.
    ObjectRef<AbstractDeviceListItem> item = items_[position];
    unhook(*item);
    watchDeparture(*item);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(position));
    setChanged();
    endUpdate();
    return item;
}

// Splits the record in two: the list keeps the snapshot, the item's destroy callback owns the
// notice, and both share the state. The notice refers to the waker instead of the list, because
// the item may die after the list.
void DeviceList::watchDeparture(AbstractDeviceListItem& item) {
    auto state = std::make_shared<DepartureState>();
    auto* notice = new DepartureNotice{waker_, state};
    try {
        item.destroyCallbacks().add(&DeviceList::departedItemDestroyedCallback, static_cast<void*>(notice));
    } catch (...) {
        delete notice;
        throw;
    }
    departures_.push_back(Departure{snapshotOf(item), std::move(state)});
}

// Runs after the item's own destructors, so the removal they started has been delivered. A removal
// walk that erased the item, or that another thread had begun when the item's destructors found its
// objects marked already, may still have objects of it to report gone: the item has left once the
// walks under way now have ended.
void DeviceList::departedItemDestroyedCallback(void* data, AbstractRefCountObject* /*sender*/) noexcept {
    const std::unique_ptr<DepartureNotice> notice(static_cast<DepartureNotice*>(data));
    // The notice is copied into the function, since the original is freed on return and the walks
    // may end later.
    afterRemovalWalks([left = *notice] { departureEnded(left); });
}

void DeviceList::departureEnded(const DepartureNotice& notice) noexcept {
    // This store and the read below need their default sequentially consistent order, as do their
    // counterparts in stillDeparting; with a weaker one each side could miss the other's write.
    notice.state->ended.store(true);
    if (!notice.state->awaited.load())
        return;
    std::lock_guard lock(notice.waker->mutex);
    if (notice.waker->list != nullptr)
        notice.waker->list->changedEvent_.set();
}

DeviceList::DeviceSnapshot DeviceList::snapshotOf(AbstractDeviceListItem& item) {
    return DeviceSnapshot{&item, WeakLink(&item), item.serialNumber(), item.types(), item.productId()};
}

// Caller holds mutex_. An item listed and erased between two passes was visible to callers all the
// same: it joins the snapshot so that its removal is reported like any other.
void DeviceList::takeDepartures() {
    for (Departure& departure : departures_) {
        // Compared by link and not by address, which a newer item may have taken over.
        const bool seen = std::any_of(snapshot_.begin(), snapshot_.end(), [&](const DeviceSnapshot& entry) {
            return entry.alive == departure.listed.alive;
        });
        if (!seen)
            snapshot_.push_back(departure.listed);
        departing_.push_back(std::move(departure));
    }
    departures_.clear();
}

// Both sides write before reading what the other wrote: the end is either seen here or wakes the
// worker.
bool DeviceList::stillDeparting(const DeviceSnapshot& entry) const {
    for (const Departure& departure : departing_) {
        if (departure.listed.alive == entry.alive) {
            departure.state->awaited.store(true);
            return !departure.state->ended.load();
        }
    }
    // Without a departure record there is no end to wait for, and the removal is reported at once.
    return false;
}

// The pointer is only compared, never followed. An item that is not listed is ignored.
void DeviceList::removeItem(const AbstractRefCountObject* item) {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(items_.begin(), items_.end(), [item](const auto& entry) {
        return static_cast<const AbstractRefCountObject*>(entry.get()) == item;
    });
    if (found != items_.end())
        eraseItem(static_cast<std::size_t>(found - items_.begin()));
}

void DeviceList::removeAll() {
    std::vector<ObjectRef<AbstractDeviceListItem>> gone;
    // Encloses the update of each takeItem, so that emptying the list wakes the worker at most
    // once.
    beginUpdate();
    {
        std::lock_guard lock(mutex_);
        while (!items_.empty())
            gone.push_back(takeItem(items_.size() - 1));
    }
    endUpdate();
    gone.clear();  // under no lock: see takeItem
}

int DeviceList::waitForArrivals(int32_t count, double timeoutSeconds) {
    if (count <= 0)
        return 0;
    // Reset before the count is stored; the other way round, the last arrival could set the event
    // just before the reset wiped it out. There is one count and one event, so only one wait can
    // be served at a time.
    arrivalEvent_.reset();
    pendingArrivals_.store(count, std::memory_order_release);
    return arrivalEvent_.wait(timeoutSeconds);
}

void DeviceList::enqueueCanOpenChanged(const AbstractDeviceListItem& item, uint32_t deviceType) {
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(CanOpenChange{item.serialNumber(), deviceType});
    }
    queueEvent_.set();
}

void DeviceList::addBeforeScanCallback(BeforeScanCallback callback) {
    std::lock_guard lock(callbacksMutex_);
    callbacks_.beforeScan.push_back(callback);
}

void DeviceList::addAddedCallback(AddedCallback callback) {
    std::lock_guard lock(callbacksMutex_);
    callbacks_.added.push_back(callback);
}

void DeviceList::addRemovedCallback(RemovedCallback callback) {
    std::lock_guard lock(callbacksMutex_);
    callbacks_.removed.push_back(callback);
}

void DeviceList::addCanOpenChangedCallback(CanOpenChangedCallback callback) {
    std::lock_guard lock(callbacksMutex_);
    callbacks_.canOpenChanged.push_back(callback);
}

void DeviceList::clearCallbacks() {
    std::lock_guard lock(callbacksMutex_);
    callbacks_ = Callbacks{};
}

// Callbacks run from a copy with callbacksMutex_ free, so they may register or clear callbacks
// themselves. A pass under way keeps to the copy it took.
DeviceList::Callbacks DeviceList::copyCallbacks() {
    std::lock_guard lock(callbacksMutex_);
    return callbacks_;
}

void DeviceList::itemRemovedCallback(void* data, AbstractRefCountObject* sender) noexcept {
    static_cast<DeviceList*>(data)->removeItem(sender);
}

void DeviceList::itemCanOpenChangedCallback(void* data, AbstractDeviceListItem* item,
                                            uint32_t deviceType) noexcept {
    static_cast<DeviceList*>(data)->enqueueCanOpenChanged(*item, deviceType);
}

uint32_t DeviceList::run() {
    // The position here is the index tested below: 0 stops, 1 handles list changes, 2 the queue. A
    // wait that yields no index ends the thread too.
    const std::array<EventHandle*, 3> events = {&stopEvent_, &changedEvent_, &queueEvent_};
    for (;;) {
        const std::optional<std::size_t> signalled = EventHandle::waitAny(events, -1.0);
        if (!signalled || *signalled == 0)
            return 0;
        if (*signalled == 1)
            processChanges();
        else
            processCanOpenChangedQueue();
    }
}

void DeviceList::processChanges() {
    // Reset before the list is read, so that a change made during this pass sets the event again
    // and gets a pass of its own.
    changedEvent_.reset();
    const Callbacks callbacks = copyCallbacks();
    for (BeforeScanCallback callback : callbacks.beforeScan)
        callback();

    std::vector<ObjectRef<AbstractDeviceListItem>> current;
    {
        // Items and departures are taken in one hold, so that an item erased by takeItem is found
        // in one or the other.
        std::lock_guard lock(mutex_);
        current = items_;
        takeDepartures();
    }
    // A listed item whose serial number has changed does not match its entry: the old number is
    // reported removed and the item added anew.
    auto sameItem = [](const DeviceSnapshot& entry, const ObjectRef<AbstractDeviceListItem>& item) {
        return entry.item == item.get() && !entry.alive.expired() &&
               entry.serialNumber == item->serialNumber();
    };
    // An erased item still alive somewhere, or dead while removal walks were under way, has yet to
    // deliver its objects' removal: its list-level removal waits for its end, which wakes this worker
    // again.
    std::vector<DeviceSnapshot> waiting;
    for (const DeviceSnapshot& entry : snapshot_) {
        const bool present = std::any_of(current.begin(), current.end(),
                                         [&](const auto& item) { return sameItem(entry, item); });
        if (present)
            continue;
        if (stillDeparting(entry)) {
            waiting.push_back(entry);
            continue;
        }
        // Reported from the snapshot's values, as the item itself may be dead.
        for (RemovedCallback callback : callbacks.removed)
            callback(entry.serialNumber, entry.deviceTypes, entry.productId);
    }
    for (const auto& item : current) {
        const bool known = std::any_of(snapshot_.begin(), snapshot_.end(),
                                       [&](const DeviceSnapshot& entry) { return sameItem(entry, item); });
        if (!known) {
            for (AddedCallback callback : callbacks.added)
                callback(&item);
        }
    }
    std::erase_if(departing_, [&](const Departure& departure) {
        return std::none_of(waiting.begin(), waiting.end(),
                            [&](const DeviceSnapshot& entry) { return departure.listed.alive == entry.alive; });
    });
    // Waiting entries stay in the snapshot, so the pass after their end meets them again and
    // reports them then; those reported now drop out and are not reported twice.
    snapshot_ = std::move(waiting);
    for (const auto& item : current)
        snapshot_.push_back(snapshotOf(*item));
    // The copy may hold the last reference to an item erased meanwhile; it goes here, under no lock.
    current.clear();
}

void DeviceList::processCanOpenChangedQueue() {
    // Reset before the queue is emptied: a change queued from here on is either popped below or
    // wakes the worker again.
    queueEvent_.reset();
    for (;;) {
        CanOpenChange change;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty())
                return;
            change = queue_.front();
            queue_.pop_front();
        }
        // Called with queueMutex_ free, so a callback may cause further changes to be queued. The
        // copy is fresh for each change, and callbacks cleared meanwhile are not called for the
        // next one.
        for (CanOpenChangedCallback callback : copyCallbacks().canOpenChanged)
            callback(change.serialNumber, change.deviceType);
    }
}

}  // namespace Marlix
