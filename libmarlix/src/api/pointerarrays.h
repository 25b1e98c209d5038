#pragma once
// Arrays of pointers that callers create, fill and free through the library. An array is known only
// by the exact address it was handed out under; those still known when the library is unloaded are
// freed then.
#include <cstdint>
#include <map>
#include <mutex>

namespace Marlix::Api {

class PointerArrayRegistry {
  public:
    static constexpr uint32_t kCountMax = 255;

    PointerArrayRegistry() = default;
    PointerArrayRegistry(const PointerArrayRegistry&) = delete;
    PointerArrayRegistry& operator=(const PointerArrayRegistry&) = delete;
    ~PointerArrayRegistry();

    // count zeroed pointers, or null with INVALID_VALUE (count 0 or above kCountMax) or UNSUCCESSFUL
    // (no memory).
    void** create(uint32_t count);
    // UNSUCCESSFUL for an unknown array, INVALID_INDEX for an index at or past its count.
    void set(void** array, uint32_t index, void* value);
    // UNSUCCESSFUL for an unknown array.
    void remove(void** array);

  private:
    // Callers are told not to use one array from two threads; the lock keeps the registry itself
    // whole when they do.
    std::mutex mutex_;
    std::map<void**, uint32_t> arrays_;
};

// The library's own, emptied when the library is unloaded.
PointerArrayRegistry& pointerArrays();

}  // namespace Marlix::Api
