#pragma once
// The listeners that receive a hardware object's events.
//
// Events arrive on the instrument's event thread while front objects add and remove themselves
// on callers' threads, so the list is locked, walked on a copy and called outside the lock.
// Removing an entry waits for a call of it still running on another thread (a call running on the
// removing thread itself does not hold it up), and a removed entry is never called after its removal
// returned: the listener's data may be freed as soon as remove() is back.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Marlix {

class AbstractHardware;

using HardwareEventCallback = void (*)(void* userData, AbstractHardware* sender, std::uint32_t eventId,
                                       std::uint32_t value);

struct HardwareListener {
    HardwareEventCallback callback = nullptr;
    void* userData = nullptr;
};

class HardwareListenerList {
  public:
    HardwareListenerList() = default;
    HardwareListenerList(const HardwareListenerList&) = delete;
    HardwareListenerList& operator=(const HardwareListenerList&) = delete;

    void add(const HardwareListener& listener);
    // Takes out the first entry with the same callback and user data; false when there is none.
    bool remove(const HardwareListener& listener);
    // Calls every entry in the order added; entries with a null callback are skipped.
    void notify(AbstractHardware* sender, std::uint32_t eventId, std::uint32_t value);
    std::size_t size() const;

  private:
    struct Entry {
        HardwareListener listener;
        bool removed = false;
        std::vector<std::thread::id> callers;  // threads inside this entry's callback now
    };

    bool enter(Entry& entry);
    void leave(Entry& entry);

    mutable std::mutex mutex_;
    std::condition_variable callEnded_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace Marlix
