/*
 * Keeps a locked list of event callbacks and calls them without holding the lock. Notifying walks
 * a copy of the list, and enter and leave record which threads are inside an entry's callback.
 * Removal marks the entry, takes it out and waits on those records, so the caller may free its
 * data afterwards.
 */
#include "hardware/hardwarelisteners.h"

#include <algorithm>

namespace Marlix {

namespace {

bool sameListener(const HardwareListener& a, const HardwareListener& b) {
    return a.callback == b.callback && a.userData == b.userData;
}

}  // namespace

void HardwareListenerList::add(const HardwareListener& listener) {
    auto entry = std::make_shared<Entry>();
    entry->listener = listener;
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

bool HardwareListenerList::remove(const HardwareListener& listener) {
    std::unique_lock lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return sameListener(entry->listener, listener);
    });
    if (found == entries_.end()) {
        return false;
    }
    // Keeps the entry alive after the erase, because the wait below still reads its callers.
    const std::shared_ptr<Entry> entry = *found;
    entry->removed = true;
    entries_.erase(found);
    // No deadline: returning while another thread is still inside the callback would let it run on
    // data the caller is about to free.
    const auto self = std::this_thread::get_id();
    // The calling thread's own records are left out, so a callback can remove itself without
    // waiting for its own return.
    callEnded_.wait(lock, [&] {
        return std::all_of(entry->callers.begin(), entry->callers.end(),
                           [&](std::thread::id caller) { return caller == self; });
    });
    return true;
}

bool HardwareListenerList::enter(Entry& entry) {
    std::lock_guard lock(mutex_);
    // An entry removed after notify took its copy is stopped here, under the same lock that remove
    // holds when it sets the mark.
    if (entry.removed || entry.listener.callback == nullptr) {
        return false;
    }
    entry.callers.push_back(std::this_thread::get_id());
    return true;
}

void HardwareListenerList::leave(Entry& entry) {
    {
        std::lock_guard lock(mutex_);
        // Takes out one record, as a thread that notifies again from inside a callback is listed
        // twice.
        const auto self = std::find(entry.callers.begin(), entry.callers.end(), std::this_thread::get_id());
        if (self != entry.callers.end()) {
            entry.callers.erase(self);
        }
    }
    callEnded_.notify_all();
}

void HardwareListenerList::notify(AbstractHardware* sender, std::uint32_t eventId, std::uint32_t value) {
    std::vector<std::shared_ptr<Entry>> snapshot;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty()) {
            return;
        }
        snapshot = entries_;
    }
    for (const auto& entry : snapshot) {
        if (!enter(*entry)) {
            continue;
        }
        // The destructor also runs when the callback throws; without it remove would wait for
        // ever.
        struct Leave {
            HardwareListenerList& list;
            Entry& entry;
            ~Leave() { list.leave(entry); }
        } leaveOnReturn{*this, *entry};
        entry->listener.callback(entry->listener.userData, sender, eventId, value);
    }
}

std::size_t HardwareListenerList::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

}  // namespace Marlix
