#pragma once
// Whoever follows an emulated generator's drive (the analogue path), told whenever the drive may
// have changed. The generator tells it outside its own lock; the listener must not call back into
// the controller.
#include <functional>
#include <mutex>
#include <utility>

namespace Marlix::Emulator {

class DriveChangeListener {
  public:
    void set(std::function<void()> listener) {
        std::lock_guard lock(mutex_);
        listener_ = std::move(listener);
    }
    void notify() const {
        std::function<void()> listener;
        {
            std::lock_guard lock(mutex_);
            listener = listener_;
        }
        if (listener)
            listener();
    }

  private:
    mutable std::mutex mutex_;
    std::function<void()> listener_;
};

}  // namespace Marlix::Emulator
