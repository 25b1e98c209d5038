#pragma once
// The driver's own reference to an event a caller registered, as a kernel keeps the event object it
// was given: the caller may close its descriptor while a signal is on its way, and the signal then
// reaches the same event, never whatever file takes that number next.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace Marlix::Emulator {

class EventReference {
  public:
    explicit EventReference(int callerDescriptor) : descriptor_(::fcntl(callerDescriptor, F_DUPFD_CLOEXEC, 0)) {}
    ~EventReference() {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    EventReference(EventReference&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
    EventReference& operator=(EventReference&& other) noexcept {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    EventReference(const EventReference&) = delete;
    EventReference& operator=(const EventReference&) = delete;

    bool valid() const { return descriptor_ >= 0; }
    void signal() const {
        const uint64_t one = 1;
        // Only a counter at its limit refuses a write; the reader then has a wake-up pending anyway.
        [[maybe_unused]] const ssize_t written = ::write(descriptor_, &one, sizeof one);
    }

  private:
    int descriptor_;
};

}  // namespace Marlix::Emulator
