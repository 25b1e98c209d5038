#include "core/handletable.h"

#include <optional>

namespace Marlix {

HandleTable::~HandleTable() {
    for (auto slot = slots_.size(); slot-- > 1;) {
        if (slots_[slot])
            detach(*slots_[slot]);
    }
}

HandleTable& HandleTable::instance() {
    static HandleTable table;
    return table;
}

HandleTable::Entry* HandleTable::openEntry(uint32_t handle) {
    if (handle == 0 || handle >= slots_.size())
        return nullptr;
    Entry* entry = slots_[handle].get();
    return entry != nullptr && entry->openCount > 0 ? entry : nullptr;
}

ObjectRef<AbstractRefCountObject> HandleTable::detach(Entry& entry) {
    ObjectRef<AbstractRefCountObject> previous = entry.object.exchange(nullptr);
    if (previous)
        previous->removedCallbacks().remove(&HandleTable::objectRemovedCallback, this);
    return previous;
}

void HandleTable::dropFreeTail() {
    auto end = slots_.size();
    while (end > 1 && !slots_[end - 1])
        --end;
    // With every handle closed the table keeps its length; numbering restarts at 1 either way.
    if (end > 1)
        slots_.resize(end);
}

uint32_t HandleTable::acquire(AbstractRefCountObject* object) {
    if (object == nullptr)
        return 0;
    // Should this be the object's first reference, a removal it missed while nobody owned it runs
    // now, and that walk reaches this table: it must not find the lock taken.
    const ObjectRef<AbstractRefCountObject> held(object);
    ObjectRef<AbstractRefCountObject> gone;
    uint32_t handle = 0;
    {
        std::lock_guard lock(mutex_);
        for (uint32_t slot = 1; slot < slots_.size(); ++slot) {
            Entry* entry = openEntry(slot);
            if (entry != nullptr && entry->object.get() == object) {
                ++entry->openCount;
                return slot;
            }
        }
        auto entry = std::make_unique<Entry>();
        entry->openCount = 1;
        entry->object = ObjectRef<AbstractRefCountObject>(object);
        entry->issuedFor = WeakLink(object);
        object->removedCallbacks().add(&HandleTable::objectRemovedCallback, static_cast<void*>(this));
        // A removal that ran before the registration above could not reach this entry.
        if (object->isRemoved())
            gone = detach(*entry);
        for (handle = 1; handle < slots_.size() && slots_[handle]; ++handle) {
        }
        if (handle == slots_.size())
            slots_.push_back(std::move(entry));
        else
            slots_[handle] = std::move(entry);
    }
    return handle;
}

bool HandleTable::lookup(uint32_t handle, ObjectRef<AbstractRefCountObject>& out) {
    ObjectRef<AbstractRefCountObject> found;
    {
        std::lock_guard lock(mutex_);
        Entry* entry = openEntry(handle);
        if (entry == nullptr)
            return false;
        found = entry->object;
    }
    // Assigning releases what out held before, which must not happen under the lock.
    out = std::move(found);
    return true;
}

uint32_t HandleTable::handleOf(const AbstractRefCountObject* object) {
    if (object == nullptr)
        return 0;
    for (uint32_t slot = 1; slot < slots_.size(); ++slot) {
        Entry* entry = openEntry(slot);
        if (entry != nullptr && entry->object.get() == object)
            return slot;
    }
    return 0;
}

uint32_t HandleTable::indexOf(const AbstractRefCountObject* object) {
    std::lock_guard lock(mutex_);
    return handleOf(object);
}

bool HandleTable::close(uint32_t handle, bool& freed, const SlotFreeingHook& beforeSlotFreed) {
    freed = false;
    // Given back after the lock: it may be the object's last reference.
    std::optional<WeakLink::Hold> issuedFor;
    {
        std::lock_guard lock(mutex_);
        Entry* entry = openEntry(handle);
        if (entry == nullptr)
            return false;
        if (--entry->openCount > 0)
            return true;
        if (beforeSlotFreed)
            issuedFor.emplace(entry->issuedFor.lock());
    }
    if (beforeSlotFreed)
        beforeSlotFreed(handle, issuedFor ? issuedFor->get() : nullptr);
    std::unique_ptr<Entry> entry;
    {
        std::lock_guard lock(mutex_);
        entry = std::move(slots_[handle]);
        dropFreeTail();
    }
    // No other thread can reach the entry any more.
    detach(*entry);
    freed = true;
    return true;
}

void HandleTable::objectRemoved(AbstractRefCountObject* object) {
    ObjectRef<AbstractRefCountObject> released;
    {
        std::lock_guard lock(mutex_);
        for (uint32_t slot = 1; slot < slots_.size(); ++slot) {
            Entry* entry = openEntry(slot);
            if (entry != nullptr && entry->object.get() == object) {
                released = detach(*entry);
                break;
            }
        }
    }
}

void HandleTable::objectRemovedCallback(void* data, AbstractRefCountObject* sender) noexcept {
    static_cast<HandleTable*>(data)->objectRemoved(sender);
}

uint32_t HandleTable::slotCount() {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(slots_.size());
}

}  // namespace Marlix
