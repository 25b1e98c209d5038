#pragma once
// How often a library object was reported removed and destroyed, counted from its callbacks.
#include <atomic>

#include "base/refcountobject.h"

namespace Marlix::Testing {

struct ObjectFate {
    std::atomic<int> removed{0};
    std::atomic<int> destroyed{0};

    static void count(void* counter, AbstractRefCountObject*) { static_cast<std::atomic<int>*>(counter)->fetch_add(1); }
    void follow(AbstractRefCountObject& object) {
        object.removedCallbacks().add(count, static_cast<void*>(&removed));
        object.destroyCallbacks().add(count, static_cast<void*>(&destroyed));
    }
};

}  // namespace Marlix::Testing
