#include "core/handletable.h"

#include <algorithm>
#include <new>
#include <optional>

namespace Marlix {

HandleTable::~HandleTable() {
    retired_.clear();
    for (auto slot = slots_.size(); slot-- > 1;) {
        if (slots_[slot])
            detach(*slots_[slot]);
    }
    for (std::atomic<Chunk*>& chunk : chunks_)
        delete chunk.load(std::memory_order_relaxed);
}

namespace {

alignas(HandleTable) unsigned char instanceStorage[sizeof(HandleTable)];

}  // namespace

HandleTable& HandleTable::instance() {
    static HandleTable* const table = new (instanceStorage) HandleTable;
    return *table;
}

void HandleTable::destroyInstance() {
    instance().~HandleTable();
}

HandleTable::Published* HandleTable::published(uint32_t handle) const noexcept {
    if (handle >= kHandleLimit)
        return nullptr;
    Chunk* chunk = chunks_[handle >> kChunkBits].load(std::memory_order_acquire);
    return chunk == nullptr ? nullptr : &(*chunk)[handle & (kChunkSize - 1)];
}

bool HandleTable::makePublished(uint32_t handle) {
    if (handle >= kHandleLimit)
        return false;
    std::atomic<Chunk*>& chunk = chunks_[handle >> kChunkBits];
    if (chunk.load(std::memory_order_relaxed) == nullptr)
        chunk.store(new Chunk, std::memory_order_release);
    return true;
}

void HandleTable::publish(uint32_t handle, const Entry* open) noexcept {
    if (Published* slot = published(handle)) {
        const auto address = open == nullptr ? 0 : reinterpret_cast<uintptr_t>(open->object.get()) | kOpen;
        slot->word.store(address, std::memory_order_seq_cst);
    }
}

void HandleTable::retire(uint32_t handle, ObjectRef<AbstractRefCountObject> object) {
    Published* slot = published(handle);
    if (!object || slot == nullptr)
        return;
    {
        std::lock_guard lock(mutex_);
        retired_.emplace_back(handle, std::move(object));
        slot->retiring.store(1, std::memory_order_seq_cst);
    }
    // Either this sees the last pin gone, or that pin's owner sees retiring set.
    if (slot->pins.load(std::memory_order_seq_cst) == 0)
        releaseRetired(handle);
}

void HandleTable::releaseRetired(uint32_t handle) noexcept {
    for (;;) {
        // Given back after the lock: it may be the object's last reference.
        ObjectRef<AbstractRefCountObject> released;
        {
            std::lock_guard lock(mutex_);
            Published* slot = published(handle);
            if (slot->pins.load(std::memory_order_seq_cst) != 0)
                return;  // the pin that goes last releases them
            const auto found =
                std::find_if(retired_.begin(), retired_.end(), [&](const auto& r) { return r.first == handle; });
            if (found == retired_.end()) {
                slot->retiring.store(0, std::memory_order_seq_cst);
                return;
            }
            released = std::move(found->second);
            retired_.erase(found);
        }
    }
}

HandleTable::Pin::Pin(HandleTable& table, uint32_t handle) noexcept
    : table_(table), handle_(handle), slot_(table.published(handle)) {
    if (slot_ == nullptr)
        return;
    // The pin comes before the read of word, and a reference the slot published is dropped only
    // after the change is published and the pins have been seen at 0: what word names stays alive.
    slot_->pins.fetch_add(1, std::memory_order_seq_cst);
    word_ = slot_->word.load(std::memory_order_seq_cst);
}

HandleTable::Pin::~Pin() {
    if (slot_ != nullptr && slot_->pins.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        slot_->retiring.load(std::memory_order_seq_cst) != 0)
        table_.releaseRetired(handle_);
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
        for (handle = 1; handle < slots_.size() && slots_[handle]; ++handle) {
        }
        if (!makePublished(handle))
            return 0;
        auto entry = std::make_unique<Entry>();
        entry->openCount = 1;
        entry->object = ObjectRef<AbstractRefCountObject>(object);
        entry->issuedFor = WeakLink(object);
        object->removedCallbacks().add(&HandleTable::objectRemovedCallback, static_cast<void*>(this));
        // A removal that ran before the registration above could not reach this entry.
        if (object->isRemoved())
            gone = detach(*entry);
        publish(handle, entry.get());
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
        const Pin pin(*this, handle);
        if (!pin.open())
            return false;
        found = ObjectRef<AbstractRefCountObject>(pin.object());
    }
    // Assigning releases what out held before, which must not happen under the table's lock.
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
        publish(handle, nullptr);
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
    retire(handle, detach(*entry));
    freed = true;
    return true;
}

void HandleTable::objectRemoved(AbstractRefCountObject* object) {
    ObjectRef<AbstractRefCountObject> released;
    uint32_t handle = 0;
    {
        std::lock_guard lock(mutex_);
        for (uint32_t slot = 1; slot < slots_.size(); ++slot) {
            Entry* entry = openEntry(slot);
            if (entry != nullptr && entry->object.get() == object) {
                released = detach(*entry);
                publish(slot, entry);
                handle = slot;
                break;
            }
        }
    }
    retire(handle, std::move(released));
}

void HandleTable::objectRemovedCallback(void* data, AbstractRefCountObject* sender) noexcept {
    static_cast<HandleTable*>(data)->objectRemoved(sender);
}

uint32_t HandleTable::slotCount() {
    std::lock_guard lock(mutex_);
    return static_cast<uint32_t>(slots_.size());
}

}  // namespace Marlix
