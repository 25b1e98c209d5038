/*
 * Keeps one mutex around a list of strings, so that a test can read or count calls while other
 * threads are still adding them.
 */
#pragma once
// Calls a fake received, in order, as short texts such as "start(1)"; any thread may add.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace Marlix::Fakes {

class FakeCallLog {
  public:
    void add(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    // Returns a copy, which the caller can walk without the lock.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::size_t count(const std::string& call) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
    }

    // Searching backwards from position 0 can match only at the start: "start(" counts "start(0)"
    // and "start(1)" but not "restart(1)".
    std::size_t countStartingWith(const std::string& prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(std::count_if(
            calls_.begin(), calls_.end(), [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }

    void clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace Marlix::Fakes
