/*
 * Hands out zeroed pointer arrays and notes the address and length of each in a map. Later calls
 * look the caller's pointer up there before they touch the memory behind it, so an unknown address
 * gives a status instead of an access. One mutex guards the map.
 */
#include "api/pointerarrays.h"

#include <new>

#include "api/status.h"

namespace Marlix::Api {

PointerArrayRegistry::~PointerArrayRegistry() {
    for (const auto& [array, count] : arrays_)
        delete[] array;
}

void** PointerArrayRegistry::create(uint32_t count) {
    if (count == 0 || count > kCountMax) {
        setLastStatus(MARLIX_STATUS_INVALID_VALUE);
        return nullptr;
    }
    void** array = new (std::nothrow) void*[count]();
    if (array == nullptr) {
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return nullptr;
    }
    // Adding the map entry can throw. The array has no owner yet at that point, so it is freed
    // here.
    try {
        std::lock_guard lock(mutex_);
        arrays_.emplace(array, count);
    } catch (...) {
        delete[] array;
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return nullptr;
    }
    setLastStatus(MARLIX_STATUS_SUCCESS);
    return array;
}

void PointerArrayRegistry::set(void** array, uint32_t index, void* value) {
    std::lock_guard lock(mutex_);
    const auto found = arrays_.find(array);
    if (found == arrays_.end()) {
        setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
        return;
    }
    if (index >= found->second) {
        setLastStatus(MARLIX_STATUS_INVALID_INDEX);
        return;
    }
    // Written under the lock, so that remove cannot free the array between the check and the
    // write.
    array[index] = value;
    setLastStatus(MARLIX_STATUS_SUCCESS);
}

void PointerArrayRegistry::remove(void** array) {
    {
        std::lock_guard lock(mutex_);
        // Of two racing removes only one erases the entry and goes on to the delete.
        if (arrays_.erase(array) == 0) {
            setLastStatus(MARLIX_STATUS_UNSUCCESSFUL);
            return;
        }
    }
    delete[] array;
    setLastStatus(MARLIX_STATUS_SUCCESS);
}

PointerArrayRegistry& pointerArrays() {
    static PointerArrayRegistry registry;
    return registry;
}

}  // namespace Marlix::Api
