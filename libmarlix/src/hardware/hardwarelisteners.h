#pragma once
// The listeners that receive a hardware object's events: a ListenerList with the hardware's
// (sender, event id, value) arguments; see ListenerList for the removal and walk rules.
#include <concepts>
#include <cstddef>
#include <cstdint>

#include "base/listenerlist.h"
#include "base/refcountobject.h"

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
    void add(const HardwareListener& listener) { list_.add(listener.callback, listener.userData); }
    // A counted listener is held weakly: once its destruction has begun it is skipped, so a listener
    // that removes itself in its destructor is never called half destroyed.
    template <std::derived_from<AbstractRefCountObject> T>
    void add(HardwareEventCallback callback, T* counted) {
        list_.add(callback, counted);
    }
    // Takes out the first entry with the same callback and user data; false when there is none.
    bool remove(const HardwareListener& listener) { return list_.remove(listener.callback, listener.userData); }
    // Calls every entry in the order added; entries with a null callback are skipped.
    void notify(AbstractHardware* sender, std::uint32_t eventId, std::uint32_t value) {
        list_.notify(sender, eventId, value);
    }
    std::size_t size() const { return list_.size(); }

  private:
    ListenerList<AbstractHardware*, std::uint32_t, std::uint32_t> list_;
};

}  // namespace Marlix
