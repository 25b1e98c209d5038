#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/objectref.h"
#include "base/weaklink.h"

namespace Marlix {

// Turns objects into the 32-bit handles of the C interface and back. A handle keeps its object alive
// until it is closed; once the object is removed the handle stays valid but looks up a null
// reference. Handle 0 is never issued. Objects are never released while the table's lock is held, so
// an object may die in the middle of a table call without re-entering the table under its own lock.
// Lookups take no lock: every call of the C interface makes one, and calls on different handles
// must not queue behind each other. Issuing, closing and removal take the lock.
class HandleTable {
  public:
    // Runs when a handle's last open count is closed, while its number is still reserved and
    // without the table's lock. object is what the handle was issued for, also when it has been
    // removed since, as long as it lives; null otherwise.
    using SlotFreeingHook = std::function<void(uint32_t handle, AbstractRefCountObject* object)>;

    // Beyond this many handles open at once, acquire issues none.
    static constexpr uint32_t kHandleLimit = uint32_t{1} << 22;

    HandleTable() : slots_(1) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable();

    // Not destroyed with the other statics: a library thread may still look up, issue or close a
    // handle while they go. The library's unload destroys it once its threads have ended.
    static HandleTable& instance();
    // Only once no library thread runs any more; nothing may use the instance afterwards.
    static void destroyInstance();

    // 0 for a null object or past kHandleLimit; the same handle again (one more open count) for an
    // object that has one.
    uint32_t acquire(AbstractRefCountObject* object);
    class Pin;
    // False for a handle that is not open; otherwise a counted copy of the entry's reference, null
    // once the object has been removed.
    bool lookup(uint32_t handle, ObjectRef<AbstractRefCountObject>& out);
    // The lowest handle whose entry holds the object, 0 when none does; counts nothing.
    uint32_t indexOf(const AbstractRefCountObject* object);
    // Calls visit with indexOf's answer while no handle can be issued or closed, so that whatever
    // visit reads under that number still belongs to this object. visit must not call the table.
    template <class Visit>
    void visitHandleOf(const AbstractRefCountObject* object, Visit&& visit) {
        std::lock_guard lock(mutex_);
        visit(handleOf(object));
    }
    // Calls change under the table's lock when the handle is open on this object, so that nothing
    // change stores under the number can outlive the handle's close; false, with nothing called,
    // otherwise. change must not call the table.
    template <class Change>
    bool whileOpenOn(uint32_t handle, const AbstractRefCountObject* object, Change&& change) {
        std::lock_guard lock(mutex_);
        const Entry* entry = openEntry(handle);
        if (entry == nullptr || entry->object.get() != object || object == nullptr)
            return false;
        change();
        return true;
    }
    // False (nothing changed) for a handle that is not open. Otherwise one open count is given back;
    // freed tells whether that was the last, in which case beforeSlotFreed ran first.
    bool close(uint32_t handle, bool& freed, const SlotFreeingHook& beforeSlotFreed = {});
    void objectRemoved(AbstractRefCountObject* object);
    static void objectRemovedCallback(void* data, AbstractRefCountObject* sender) noexcept;

    // Number of slots including the never-used slot 0; open and closing handles keep theirs.
    uint32_t slotCount();

  private:
    struct Entry {
        // 0 while the entry is being closed: the number stays reserved but the handle is no longer open.
        int32_t openCount = 0;
        ObjectRef<AbstractRefCountObject> object;
        // Outlasts the object's removal, which clears object.
        WeakLink issuedFor;
    };

    // What lookups read of a handle, written only under the lock. word is 0 while the handle is not
    // open, otherwise kOpen with the object's address (none once it is removed). pins counts the
    // lookups that may still use what they read; retiring tells that references wait for pins to
    // reach 0 before they are dropped.
    struct alignas(64) Published {  // a line each: lookups on different handles share nothing
        std::atomic<uintptr_t> word{0};
        std::atomic<uint32_t> pins{0};
        std::atomic<uint32_t> retiring{0};
    };
    static constexpr uintptr_t kOpen = 1;
    static constexpr uint32_t kChunkBits = 10;
    static constexpr uint32_t kChunkSize = uint32_t{1} << kChunkBits;
    // Published slots never move once made, so a lookup may read them while a handle is issued.
    using Chunk = std::array<Published, kChunkSize>;

    Entry* openEntry(uint32_t handle);
    uint32_t handleOf(const AbstractRefCountObject* object);
    ObjectRef<AbstractRefCountObject> detach(Entry& entry);
    void dropFreeTail();
    Published* published(uint32_t handle) const noexcept;
    // Under the lock; false when no slot could be made.
    bool makePublished(uint32_t handle);
    void publish(uint32_t handle, const Entry* openEntry) noexcept;
    // Drops a reference that handle's slot published once no lookup still uses it: at once, or
    // when the last pin of the slot goes. Without the lock.
    void retire(uint32_t handle, ObjectRef<AbstractRefCountObject> object);
    void releaseRetired(uint32_t handle) noexcept;

    std::mutex mutex_;
    std::vector<std::unique_ptr<Entry>> slots_;
    std::array<std::atomic<Chunk*>, kHandleLimit / kChunkSize> chunks_{};
    std::vector<std::pair<uint32_t, ObjectRef<AbstractRefCountObject>>> retired_;
};

// A lookup that keeps what it read alive until the pin goes, without counting the object: a call of
// the C interface holds one for its length. The object is not released while pinned, whatever
// closes or removes it meanwhile; it may be released when the pin goes, on the pinning thread.
class HandleTable::Pin {
  public:
    Pin(HandleTable& table, uint32_t handle) noexcept;
    ~Pin();
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    // False for a handle that is not open.
    bool open() const noexcept { return word_ != 0; }
    // Null when not open or once the object has been removed.
    AbstractRefCountObject* object() const noexcept {
        return reinterpret_cast<AbstractRefCountObject*>(word_ & ~kOpen);
    }

  private:
    HandleTable& table_;
    const uint32_t handle_;
    Published* const slot_;
    uintptr_t word_ = 0;
};

}  // namespace Marlix
