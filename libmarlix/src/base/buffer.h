/*
 * Owns a heap array that is freed with it and can be moved but not copied.
 */
#pragma once

#include <cstdint>
#include <memory>

namespace Marlix::Common {

// An owned array with its element count.
template <class T>
class Buffer {
  public:
    Buffer() = default;
    // The trailing parentheses zero plain numbers. A count of 0 allocates nothing, leaving data()
    // null; indexing is unchecked.
    explicit Buffer(uint32_t count) : data_(count != 0 ? new T[count]() : nullptr), count_(count) {}

    T* data() noexcept { return data_.get(); }
    const T* data() const noexcept { return data_.get(); }
    uint32_t count() const noexcept { return count_; }
    T& operator[](uint32_t index) noexcept { return data_[index]; }
    const T& operator[](uint32_t index) const noexcept { return data_[index]; }

  private:
    std::unique_ptr<T[]> data_;
    uint32_t count_ = 0;
};

}  // namespace Marlix::Common
