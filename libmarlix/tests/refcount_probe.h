#pragma once

#include <atomic>

#include "base/refcountobject.h"

namespace refcount_test {

// A counted object that reports its destruction, so tests can see exactly when and how often an
// object dies.
class Probe : public Marlix::AbstractRefCountObject {
  public:
    explicit Probe(std::atomic<int>* destructions = nullptr) : destructions_(destructions) {}

    // Touched by callbacks; under the sanitizers a call into a dead probe shows up here.
    std::atomic<int> calls{0};

  protected:
    ~Probe() override {
        if (destructions_ != nullptr)
            destructions_->fetch_add(1);
    }

  private:
    std::atomic<int>* destructions_;
};

}  // namespace refcount_test
