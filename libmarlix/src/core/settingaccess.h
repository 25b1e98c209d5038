#pragma once
// A front object's setting that the setting thread writes while other threads may read it (the
// thread rule allows that much). Loads and stores of the whole field, never torn; relaxed, since a
// reader wants a value some setter wrote, not an order among several.
#include <atomic>

namespace Marlix {

template <typename T>
T loadSetting(const T& field) {
    static_assert(std::atomic_ref<T>::required_alignment == alignof(T));
    // atomic_ref takes no const object; the load writes nothing.
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T, typename V>
void storeSetting(T& field, V value) {
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}

}  // namespace Marlix
