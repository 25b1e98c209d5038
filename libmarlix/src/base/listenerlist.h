#pragma once
// Listeners called from an instrument's event thread while callers add and remove them on theirs.
//
// The list is locked, walked on a copy and called outside the lock. Removing an entry waits for a
// call of it still running on another thread (a call running on the removing thread itself does not
// hold it up), and a removed entry is never called after its removal returned: the listener's data
// may be freed as soon as remove() is back. An entry whose data is a counted object keeps only a weak
// link to it: the walk holds the object for the duration of the call and skips it once it has died.
// An exception out of a listener is swallowed so that the next listener still runs.
#include <algorithm>
#include <concepts>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "base/callgate.h"
#include "base/refcountobject.h"
#include "base/weaklink.h"

namespace Marlix {

template <class... Args>
class ListenerList {
  public:
    using Function = void (*)(void* user, Args... args);

    ListenerList() = default;
    ListenerList(const ListenerList&) = delete;
    ListenerList& operator=(const ListenerList&) = delete;

    void add(Function function, void* user) { append(function, user, WeakLink()); }

    template <std::derived_from<AbstractRefCountObject> T>
    void add(Function function, T* counted) {
        append(function, static_cast<void*>(counted), WeakLink(counted));
    }

    // Takes out the first entry with this function and data; false when there is none.
    bool remove(Function function, const void* user) {
        std::unique_lock lock(gates_.mutex());
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
            return entry->function == function && entry->user == user;
        });
        if (found == entries_.end())
            return false;
        const std::shared_ptr<Entry> entry = *found;
        CallGates::retire(entry->gate);
        entries_.erase(found);
        gates_.waitForOtherCallers(lock, entry->gate);
        return true;
    }

    // Takes out every entry, each as remove() does.
    void clear() {
        std::unique_lock lock(gates_.mutex());
        std::vector<std::shared_ptr<Entry>> taken;
        taken.swap(entries_);
        for (const auto& entry : taken)
            CallGates::retire(entry->gate);
        for (const auto& entry : taken)
            gates_.waitForOtherCallers(lock, entry->gate);
    }

    // Calls every entry in the order added; entries with a null function are skipped.
    void notify(Args... args) const noexcept {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(gates_.mutex());
            if (entries_.empty())
                return;
            snapshot = entries_;
        }
        for (const auto& entry : snapshot)
            callOne(*entry, args...);
    }

    std::size_t size() const {
        std::lock_guard lock(gates_.mutex());
        return entries_.size();
    }

  private:
    struct Entry {
        Function function = nullptr;
        void* user = nullptr;
        WeakLink keepAlive;
        CallGate gate;
    };

    void append(Function function, void* user, WeakLink keepAlive) {
        auto entry = std::make_shared<Entry>();
        entry->function = function;
        entry->user = user;
        entry->keepAlive = std::move(keepAlive);
        std::lock_guard lock(gates_.mutex());
        entries_.push_back(std::move(entry));
    }

    void callOne(Entry& entry, Args... args) const noexcept {
        if (!entry.keepAlive) {
            callEntered(entry, args...);
            return;
        }
        // Given back only after leaving: the object's own destructor may remove this entry, and it
        // runs here when this hold turns out to be the last reference.
        const WeakLink::Hold hold = entry.keepAlive.lock();
        if (hold)
            callEntered(entry, args...);
    }

    void callEntered(Entry& entry, Args... args) const noexcept {
        if (entry.function == nullptr)
            return;
        gates_.pass(entry.gate, [&] {
            try {
                entry.function(entry.user, args...);
            } catch (...) {
                // A listener's failure is its own; the others still hear the event.
            }
        });
    }

    CallGates gates_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace Marlix
