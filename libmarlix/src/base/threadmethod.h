#pragma once

#include <cstdint>

#include "base/abstractthread.h"

namespace Marlix {

// A library thread whose body is a member function of another object.
template <class T>
class ThreadMethod final : public AbstractThread {
  public:
    using Method = uint32_t (T::*)();

    ThreadMethod(T* object, Method method) : object_(object), method_(method) {}
    ~ThreadMethod() override { join(); }

  protected:
    uint32_t run() override { return (object_->*method_)(); }

  private:
    T* const object_;
    const Method method_;
};

}  // namespace Marlix
