#pragma once

namespace Marlix {

class AbstractRefCountObject;
struct RefCountBlock;

// A non-owning link to a counted object through its control block: it never keeps the object
// alive, and lock() hands out a strong hold only while the object still lives.
class WeakLink {
  public:
    // A strong count taken by lock(), given back when the hold ends.
    class Hold {
      public:
        Hold() noexcept = default;
        Hold(Hold&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
        Hold& operator=(Hold&&) = delete;
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold();

        AbstractRefCountObject* get() const noexcept { return object_; }
        explicit operator bool() const noexcept { return object_ != nullptr; }

      private:
        friend class WeakLink;
        explicit Hold(AbstractRefCountObject* counted) noexcept : object_(counted) {}
        AbstractRefCountObject* object_ = nullptr;
    };

    WeakLink() noexcept = default;
    explicit WeakLink(AbstractRefCountObject* object) noexcept;
    WeakLink(const WeakLink& other) noexcept;
    WeakLink(WeakLink&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    WeakLink& operator=(const WeakLink& other) noexcept;
    WeakLink& operator=(WeakLink&& other) noexcept;
    ~WeakLink();

    Hold lock() const noexcept;
    bool expired() const noexcept;
    // Whether both link the same object, alive or not.
    friend bool operator==(const WeakLink& a, const WeakLink& b) noexcept { return a.block_ == b.block_; }
    // False for a default-constructed link, which stands for "nothing to keep track of".
    explicit operator bool() const noexcept { return block_ != nullptr; }

  private:
    RefCountBlock* block_ = nullptr;
};

}  // namespace Marlix
