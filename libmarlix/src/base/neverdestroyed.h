#pragma once

#include <new>
#include <utility>

namespace Marlix {

// A static object that outlives every thread of the process's exit: built in place on first use
// and never destroyed. It lives in the module's own storage, not on the heap, so that an unloaded
// library leaves no allocation behind.
template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace Marlix
