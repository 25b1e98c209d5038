#pragma once
// Puts a fresh object in a program global's place for its lifetime, then the previous one back:
// headless runs and tests use the program's globals without disturbing whoever set them up.
#include <utility>

template <typename Pointer>
class TSwappedGlobal {
  public:
    TSwappedGlobal(Pointer& global, Pointer fresh)
        : global_(global), saved_(std::exchange(global, std::move(fresh))) {}
    ~TSwappedGlobal() { global_ = std::move(saved_); }
    TSwappedGlobal(const TSwappedGlobal&) = delete;
    TSwappedGlobal& operator=(const TSwappedGlobal&) = delete;

  private:
    Pointer& global_;
    Pointer saved_;
};
