#include "base/reusablebuffer.h"

#include <utility>

namespace Marlix::Common {

namespace {

// Kept bytes up to this many times the asked size are lent; more are given up.
constexpr std::size_t kKeptSlack = 4;

}  // namespace

ReusableBuffer::Loan ReusableBuffer::borrow(std::size_t size) {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t capacity = 0;
    {
        std::lock_guard lock(mutex_);
        bytes = std::move(kept_);
        capacity = std::exchange(keptCapacity_, 0);
    }
    if (capacity < size || capacity / kKeptSlack > size) {
        bytes.reset();
        bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
        capacity = size;
    }
    return Loan(*this, std::move(bytes), capacity);
}

void ReusableBuffer::giveBack(std::unique_ptr<unsigned char[]> bytes, std::size_t capacity) noexcept {
    // Freed after the lock.
    std::unique_ptr<unsigned char[]> dropped;
    std::lock_guard lock(mutex_);
    if (capacity >= keptCapacity_) {
        dropped = std::exchange(kept_, std::move(bytes));
        keptCapacity_ = capacity;
    } else {
        dropped = std::move(bytes);
    }
}

}  // namespace Marlix::Common
