#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/objectref.h"
#include "base/weaklink.h"

namespace Marlix {

// Turns objects into the 32-bit handles of the C interface and back. A handle keeps its object alive
// until it is closed; once the object is removed the handle stays valid but looks up a null
// reference. Handle 0 is never issued. Objects are never released while the table's lock is held, so
// an object may die in the middle of a table call without re-entering the table under its own lock.
class HandleTable {
  public:
    // Runs when a handle's last open count is closed, while its number is still reserved and
    // without the table's lock. object is what the handle was issued for, also when it has been
    // removed since, as long as it lives; null otherwise.
    using SlotFreeingHook = std::function<void(uint32_t handle, AbstractRefCountObject* object)>;

    HandleTable() : slots_(1) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;
    ~HandleTable();

    static HandleTable& instance();

    // 0 for a null object; the same handle again (one more open count) for an object that has one.
    uint32_t acquire(AbstractRefCountObject* object);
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

    Entry* openEntry(uint32_t handle);
    uint32_t handleOf(const AbstractRefCountObject* object);
    ObjectRef<AbstractRefCountObject> detach(Entry& entry);
    void dropFreeTail();

    std::mutex mutex_;
    std::vector<std::unique_ptr<Entry>> slots_;
};

}  // namespace Marlix
