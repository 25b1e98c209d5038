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
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/refcountobject.h"
#include "core/weaklink.h"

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
        std::unique_lock lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
            return entry->function == function && entry->user == user;
        });
        if (found == entries_.end())
            return false;
        const std::shared_ptr<Entry> entry = *found;
        entry->removed = true;
        entries_.erase(found);
        waitForOtherCallers(lock, *entry);
        return true;
    }

    // Takes out every entry, each as remove() does.
    void clear() {
        std::unique_lock lock(mutex_);
        std::vector<std::shared_ptr<Entry>> taken;
        taken.swap(entries_);
        for (const auto& entry : taken)
            entry->removed = true;
        for (const auto& entry : taken)
            waitForOtherCallers(lock, *entry);
    }

    // Calls every entry in the order added; entries with a null function are skipped.
    void notify(Args... args) const noexcept {
        std::vector<std::shared_ptr<Entry>> snapshot;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty())
                return;
            snapshot = entries_;
        }
        for (const auto& entry : snapshot)
            callOne(*entry, args...);
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

  private:
    struct Entry {
        Function function = nullptr;
        void* user = nullptr;
        WeakLink keepAlive;
        bool removed = false;
        std::vector<std::thread::id> callers;  // threads inside this entry's function now
    };

    void append(Function function, void* user, WeakLink keepAlive) {
        auto entry = std::make_shared<Entry>();
        entry->function = function;
        entry->user = user;
        entry->keepAlive = std::move(keepAlive);
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
    }

    // No deadline: returning while another thread is still inside the function would let it run on
    // data the caller is about to free.
    void waitForOtherCallers(std::unique_lock<std::mutex>& lock, const Entry& entry) {
        const auto self = std::this_thread::get_id();
        callEnded_.wait(lock, [&] {
            return std::all_of(entry.callers.begin(), entry.callers.end(),
                               [&](std::thread::id caller) { return caller == self; });
        });
    }

    bool enter(Entry& entry) const {
        std::lock_guard lock(mutex_);
        if (entry.removed || entry.function == nullptr)
            return false;
        entry.callers.push_back(std::this_thread::get_id());
        return true;
    }

    void leave(Entry& entry) const {
        {
            std::lock_guard lock(mutex_);
            const auto self = std::find(entry.callers.begin(), entry.callers.end(), std::this_thread::get_id());
            if (self != entry.callers.end())
                entry.callers.erase(self);
        }
        callEnded_.notify_all();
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
        if (!enter(entry))
            return;
        try {
            entry.function(entry.user, args...);
        } catch (...) {
            // A listener's failure is its own; the others still hear the event.
        }
        leave(entry);
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable callEnded_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace Marlix
