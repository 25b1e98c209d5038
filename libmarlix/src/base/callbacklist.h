#pragma once

#include <concepts>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "base/weaklink.h"

namespace Marlix {

// Callbacks of the form fn(data, args...). Other threads may register while a walk runs: the walk
// copies the entries under the list's lock and calls them outside it, so a callback may change the
// list it is called from; an entry removed meanwhile is still called in that walk. When the data is
// itself a counted object the entry keeps only a weak link to it: the walk skips the entry while
// nobody owns that object (not yet, or no longer) and holds it strongly for the duration of the call.
//
// Counted data is passed, and reaches the callback, as its AbstractRefCountObject pointer. A pointer
// to a derived class is refused at compile time: through a virtual base it is another address, and
// the callback would cast the wrong one.
template <class... Args>
class CallbackList {
  public:
    using Function = void (*)(void* data, Args... args);

    void add(Function fn, void* data) { append(fn, data, WeakLink()); }
    void add(Function fn, std::nullptr_t) { add(fn, static_cast<void*>(nullptr)); }
    void add(Function fn, AbstractRefCountObject* counted) {
        append(fn, static_cast<void*>(counted), WeakLink(counted));
    }
    template <std::derived_from<AbstractRefCountObject> T>
    requires(!std::same_as<T, AbstractRefCountObject>) void add(Function, T*) = delete;

    // Removes the first entry registered with this function and data.
    bool remove(Function fn, const AbstractRefCountObject* counted) {
        return remove(fn, static_cast<const void*>(counted));
    }
    template <std::derived_from<AbstractRefCountObject> T>
    requires(!std::same_as<T, AbstractRefCountObject>) bool remove(Function, const T*) = delete;
    bool remove(Function fn, std::nullptr_t) { return remove(fn, static_cast<const void*>(nullptr)); }
    bool remove(Function fn, const void* data) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->fn == fn && it->data == data) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }

    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return entries_.size();
    }

    void call(Args... args) const noexcept {
        std::vector<Entry> copy;
        {
            std::lock_guard lock(mutex_);
            if (entries_.empty())
                return;
            copy = entries_;
        }
        for (const Entry& entry : copy) {
            if (!entry.keepAlive) {
                entry.fn(entry.data, args...);
                continue;
            }
            WeakLink::Hold hold = entry.keepAlive.lock();
            if (hold)
                entry.fn(entry.data, args...);
        }
    }

  private:
    struct Entry {
        Function fn;
        void* data;
        WeakLink keepAlive;
    };

    void append(Function fn, void* data, WeakLink keepAlive) {
        if (fn == nullptr)
            return;
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{fn, data, std::move(keepAlive)});
    }

    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace Marlix
