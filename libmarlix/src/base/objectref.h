#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <utility>

#include "base/refcountobject.h"

namespace Marlix {

// A strong, counting reference. The stored pointer changes only by atomic exchange, but a reference
// that several threads share must only ever be exchanged (exchange()), never copied or assigned while
// another thread reassigns it: the copy could read a target whose count the other thread is about
// to give back.
template <class T>
class ObjectRef {
  public:
    ObjectRef() noexcept = default;
    ObjectRef(std::nullptr_t) noexcept {}
    explicit ObjectRef(T* target) noexcept : target_(target) { addRef(target); }
    ObjectRef(const ObjectRef& other) noexcept : ObjectRef(other.get()) {}
    ObjectRef(ObjectRef&& other) noexcept : target_(other.target_.exchange(nullptr)) {}

    template <class U>
    requires std::convertible_to<U*, T*> ObjectRef(const ObjectRef<U>& other)
    noexcept : ObjectRef(static_cast<T*>(other.get())) {}

    template <class U>
    requires std::convertible_to<U*, T*> ObjectRef(ObjectRef<U>&& other)
    noexcept : ObjectRef(static_cast<T*>(other.get())) { other = nullptr; }

    ~ObjectRef() { release(target_.load(std::memory_order_relaxed)); }

    // Assigning the present target changes nothing, so the count never passes through 0 on the way.
    ObjectRef& operator=(const ObjectRef& other) noexcept {
        assign(other.get());
        return *this;
    }
    ObjectRef& operator=(ObjectRef&& other) noexcept {
        if (this != &other)
            release(target_.exchange(other.target_.exchange(nullptr)));
        return *this;
    }
    ObjectRef& operator=(std::nullptr_t) noexcept {
        release(target_.exchange(nullptr));
        return *this;
    }

    // Stores the desired reference's target and returns the reference that was stored, in one atomic
    // step; the caller gives the old one back outside any lock it holds.
    ObjectRef exchange(ObjectRef desired) noexcept {
        ObjectRef previous;
        previous.target_.store(target_.exchange(desired.target_.exchange(nullptr)),
                               std::memory_order_relaxed);
        return previous;
    }

    T* get() const noexcept { return target_.load(std::memory_order_acquire); }
    T* operator->() const noexcept { return get(); }
    T& operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }

    friend bool operator==(const ObjectRef& a, const ObjectRef& b) noexcept { return a.get() == b.get(); }
    friend bool operator==(const ObjectRef& a, std::nullptr_t) noexcept { return a.get() == nullptr; }

  private:
    static void addRef(T* target) noexcept {
        if (target != nullptr)
            static_cast<AbstractRefCountObject*>(target)->addRef();
    }
    static void release(T* target) noexcept {
        if (target != nullptr)
            static_cast<AbstractRefCountObject*>(target)->release();
    }

    void assign(T* incoming) noexcept {
        if (incoming == get())
            return;
        addRef(incoming);
        release(target_.exchange(incoming));
    }

    std::atomic<T*> target_{nullptr};
};

// Observes an object without keeping it alive. Use lock() for a strong reference; it is null once the
// target has died, and the weak reference itself never touches a dead target.
template <class T>
class WeakObjectRef {
  public:
    WeakObjectRef() noexcept = default;
    explicit WeakObjectRef(T* target) noexcept : target_(target), link_(target) {}

    ObjectRef<T> lock() const noexcept {
        WeakLink::Hold hold = link_.lock();
        return hold ? ObjectRef<T>(target_) : ObjectRef<T>();
    }
    bool expired() const noexcept { return link_.expired(); }

  private:
    T* target_ = nullptr;
    WeakLink link_;
};

}  // namespace Marlix
