#include "base/refcountobject.h"

#include "base/removalwalk.h"

namespace Marlix {

struct RefCountBlock {
    explicit RefCountBlock(AbstractRefCountObject* counted) : object(counted) {}

    void addWeak() noexcept { weak.fetch_add(1, std::memory_order_relaxed); }
    void releaseWeak() noexcept {
        if (weak.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    // Sequentially consistent with the first addRef: see applyRemovalMissedWhileUnowned.
    bool tryAddStrong() noexcept {
        int32_t count = strong.load(std::memory_order_seq_cst);
        while (count > 0) {
            if (strong.compare_exchange_weak(count, count + 1, std::memory_order_seq_cst))
                return true;
        }
        return false;
    }

    AbstractRefCountObject* const object;
    std::atomic<int32_t> strong{0};
    // One for the object itself while it lives, one per weak link.
    std::atomic<int32_t> weak{1};
};

AbstractRefCountObject::AbstractRefCountObject() : block_(new RefCountBlock(this)) {}

AbstractRefCountObject::~AbstractRefCountObject() {
    destroyCallbacks_.call(this);
    block_->releaseWeak();
}

void AbstractRefCountObject::addRef() noexcept {
    if (block_->strong.fetch_add(1, std::memory_order_seq_cst) == 0)
        applyRemovalMissedWhileUnowned();
}

// Either the walk of the lower object's removed list found this object owned and marked it, or the
// removed flag (or containment) it set before that walk is seen here: both sides write one flag and
// then read the other, all sequentially consistent. Marking twice is harmless.
void AbstractRefCountObject::applyRemovalMissedWhileUnowned() noexcept {
    for (const Followed& followed : followed_) {
        if (followed.lower->removed_.load(std::memory_order_seq_cst) ||
            (followed.alsoContained && followed.lower->isContained())) {
            markRemoved();
            return;
        }
    }
}

void AbstractRefCountObject::release() noexcept {
    if (block_->strong.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

int32_t AbstractRefCountObject::refCount() const noexcept {
    return block_->strong.load(std::memory_order_acquire);
}

bool AbstractRefCountObject::tryAddRef() noexcept {
    return block_->tryAddStrong();
}

void AbstractRefCountObject::walkRemovedCallbacks() noexcept {
    // A callback may drop the last outside reference (the handle table does); the object must
    // survive until the walk is over.
    const bool held = tryAddRef();
    {
        const RemovalWalkScope walk;
        removedCallbacks_.call(this);
    }
    if (held)
        release();
}

void AbstractRefCountObject::markRemoved() noexcept {
    if (removed_.exchange(true, std::memory_order_seq_cst))
        return;
    walkRemovedCallbacks();
}

void AbstractRefCountObject::callRemovedCallbacks() noexcept {
    walkRemovedCallbacks();
}

void AbstractRefCountObject::markRemovedCallback(void* data, AbstractRefCountObject*) noexcept {
    static_cast<AbstractRefCountObject*>(data)->markRemoved();
}

void AbstractRefCountObject::beginContainment() noexcept {
    containments_.fetch_add(1, std::memory_order_seq_cst);
}

void AbstractRefCountObject::endContainment() noexcept {
    containments_.fetch_sub(1, std::memory_order_seq_cst);
}

void AbstractRefCountObject::followRemovalOf(AbstractRefCountObject& lower, bool alsoContained) {
    followed_.push_back(Followed{&lower, alsoContained});
    lower.removedCallbacks().add(&markRemovedCallback, this);
    // Already owned and too late for lower's walk: the first reference will not look again.
    if (lower.isRemoved() && tryAddRef()) {
        markRemoved();
        release();
    }
}

void AbstractRefCountObject::stopFollowingRemovalOf(AbstractRefCountObject& lower) {
    lower.removedCallbacks().remove(&markRemovedCallback, this);
    std::erase_if(followed_, [&](const Followed& followed) { return followed.lower == &lower; });
}

WeakLink::WeakLink(AbstractRefCountObject* object) noexcept
    : block_(object != nullptr ? object->block_ : nullptr) {
    if (block_ != nullptr)
        block_->addWeak();
}

WeakLink::WeakLink(const WeakLink& other) noexcept : block_(other.block_) {
    if (block_ != nullptr)
        block_->addWeak();
}

WeakLink& WeakLink::operator=(const WeakLink& other) noexcept {
    if (other.block_ != nullptr)
        other.block_->addWeak();
    if (block_ != nullptr)
        block_->releaseWeak();
    block_ = other.block_;
    return *this;
}

WeakLink& WeakLink::operator=(WeakLink&& other) noexcept {
    if (this != &other) {
        if (block_ != nullptr)
            block_->releaseWeak();
        block_ = other.block_;
        other.block_ = nullptr;
    }
    return *this;
}

WeakLink::~WeakLink() {
    if (block_ != nullptr)
        block_->releaseWeak();
}

WeakLink::Hold WeakLink::lock() const noexcept {
    if (block_ != nullptr && block_->tryAddStrong())
        return Hold(block_->object);
    return Hold();
}

bool WeakLink::expired() const noexcept {
    return block_ == nullptr || block_->strong.load(std::memory_order_acquire) == 0;
}

WeakLink::Hold::~Hold() {
    if (object_ != nullptr)
        object_->release();
}

}  // namespace Marlix
