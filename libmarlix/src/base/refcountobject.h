#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/callbacklist.h"
#include "base/zeromemoryonnew.h"

namespace Marlix {

class AbstractRefCountObject;

// fn(data, sender): the entries of an object's destroy and removed callbacks.
using ObjectCallbackList = CallbackList<AbstractRefCountObject*>;
using ObjectCallback = ObjectCallbackList::Function;

// Base of every long-lived library object. A new object starts with count 0; the first ObjectRef
// takes it to 1 and the release that brings it back to 0 deletes it. The count lives in a control
// block that outlives the object for as long as weak links point at it.
class AbstractRefCountObject : public Common::ZeroMemoryOnNew {
  public:
    AbstractRefCountObject();
    AbstractRefCountObject(const AbstractRefCountObject&) = delete;
    AbstractRefCountObject& operator=(const AbstractRefCountObject&) = delete;

    void addRef() noexcept;
    void release() noexcept;
    int32_t refCount() const noexcept;

    // The first call sets removed and calls the removed callbacks; later calls do nothing.
    void markRemoved() noexcept;
    // Calls the removed callbacks without looking at or setting the flag.
    void callRemovedCallbacks() noexcept;
    bool isRemoved() const noexcept { return removed_.load(std::memory_order_acquire); }

    // Registered with another object B as data in A's removed callbacks, it marks B removed when A is.
    // The data must be the AbstractRefCountObject pointer of B.
    static void markRemovedCallback(void* data, AbstractRefCountObject* sender) noexcept;

    // The removal cascade: registers {markRemovedCallback, this} in lower's removed callbacks, so this
    // object becomes removed when lower is. Constructors call it, often long before the object's first
    // reference, while the walk of lower's list passes by objects that nobody owns: a removal of lower
    // that comes first is applied when the first reference is taken. The object must keep lower alive
    // until it calls stopFollowingRemovalOf, in its destructor.
    //
    // With alsoContained the first reference also marks this object removed when lower is contained
    // at that moment: lower lives on inside a combination, where nothing built on it on its own may
    // be handed out.
    void followRemovalOf(AbstractRefCountObject& lower, bool alsoContained = false);
    void stopFollowingRemovalOf(AbstractRefCountObject& lower);

    // A containment lasts from beginContainment until the matching endContainment; they nest. Begin
    // it before calling the removed callbacks that report this object gone to what was built on it.
    void beginContainment() noexcept;
    void endContainment() noexcept;
    bool isContained() const noexcept { return containments_.load(std::memory_order_seq_cst) > 0; }

    ObjectCallbackList& destroyCallbacks() noexcept { return destroyCallbacks_; }
    ObjectCallbackList& removedCallbacks() noexcept { return removedCallbacks_; }

  protected:
    // Calls the destroy callbacks; only release() deletes.
    virtual ~AbstractRefCountObject();

  private:
    friend class WeakLink;

    // Takes a count only while the object is still owned: the walk of its own removed callbacks
    // must keep it alive, but must never bring an unowned object to life and kill it again.
    bool tryAddRef() noexcept;
    void walkRemovedCallbacks() noexcept;
    void applyRemovalMissedWhileUnowned() noexcept;

    RefCountBlock* const block_;
    ObjectCallbackList destroyCallbacks_;
    ObjectCallbackList removedCallbacks_;
    std::atomic<bool> removed_{false};
    std::atomic<int32_t> containments_{0};
    struct Followed {
        AbstractRefCountObject* lower;
        bool alsoContained;
    };
    // Changed only before the first reference and in the destructor.
    std::vector<Followed> followed_;
};

}  // namespace Marlix
