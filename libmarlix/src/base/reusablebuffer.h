#pragma once
// Scratch bytes that one user at a time borrows and gives back, so that repeated large work writes
// into pages it has touched before instead of having fresh, zero-filled ones faulted in. A second
// borrower while the bytes are lent out gets bytes of its own; the larger of the two is kept.
#include <cstddef>
#include <memory>
#include <mutex>

namespace Marlix::Common {

class ReusableBuffer {
  public:
    class Loan {
      public:
        Loan(const Loan&) = delete;
        Loan& operator=(const Loan&) = delete;
        ~Loan() { owner_.giveBack(std::move(bytes_), capacity_); }
        unsigned char* data() const noexcept { return bytes_.get(); }

      private:
        friend class ReusableBuffer;
        Loan(ReusableBuffer& owner, std::unique_ptr<unsigned char[]> bytes, std::size_t capacity) noexcept
            : owner_(owner), bytes_(std::move(bytes)), capacity_(capacity) {}
        ReusableBuffer& owner_;
        std::unique_ptr<unsigned char[]> bytes_;
        std::size_t capacity_;
    };

    // At least size bytes of undefined content. Kept bytes far larger than asked are given up.
    Loan borrow(std::size_t size);

  private:
    void giveBack(std::unique_ptr<unsigned char[]> bytes, std::size_t capacity) noexcept;

    std::mutex mutex_;
    std::unique_ptr<unsigned char[]> kept_;
    std::size_t keptCapacity_ = 0;
};

}  // namespace Marlix::Common
