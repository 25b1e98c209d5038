/*
 * Exercises counted objects, the references that own or watch them, and the callback lists they
 * carry, then two zero-filling memory helpers. Most cases create an object at count zero, hand it
 * to a reference, and read its count together with a destruction counter kept in the test's frame,
 * which outlives the object. Callbacks receive their data as an untyped pointer, so each must cast
 * back to exactly the type that was registered. Removal cases check who is told, in what order,
 * and who is still alive meanwhile. Stress cases read the final counts only after their threads
 * are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "base/buffer.h"
#include "base/objectref.h"
#include "base/refcountobject.h"
#include "base/removalwalk.h"
#include "refcount_probe.h"
#include "watchdog.h"

using namespace Marlix;
using refcount_test::Probe;

namespace {

// The data must point to a plain int. The increment is not atomic, so this suits lists whose walks
// do not overlap; even in the eight-thread test the last release comes after the joins.
void countCall(void* data, AbstractRefCountObject*) noexcept {
    ++*static_cast<int*>(data);
}

// A probe reached through a virtual base, as the hardware classes are.
class VirtualProbe : public virtual AbstractRefCountObject {
  public:
    // The counter must not be null and must outlive the object, because the destructor uses it
    // unchecked, unlike the one in Probe.
    explicit VirtualProbe(std::atomic<int>* destructions) : destructions_(destructions) {}
    int payload = 42;

  protected:
    // Protected, so a VirtualProbe cannot be deleted directly or placed on the stack; it has to go
    // through its count.
    ~VirtualProbe() override { destructions_->fetch_add(1); }

  private:
    std::atomic<int>* destructions_;
};

// One more level of derivation, so that a reference can be converted from child to parent to
// counted base.
class VirtualProbeChild : public VirtualProbe {
  public:
    using VirtualProbe::VirtualProbe;
};

}  // namespace

TEST(RefCountObject, CountsFromZeroAndTheLastReleaseDestroysOnce) {
    std::atomic<int> destructions{0};
    int destroyCallbacks = 0;
    auto* probe = new Probe(&destructions);
    // Creation alone counts nothing. Until the first ObjectRef takes it, the object is owned by
    // nobody and the raw pointer is the only handle to it.
    EXPECT_EQ(probe->refCount(), 0);
    probe->destroyCallbacks().add(&countCall, &destroyCallbacks);
    {
        ObjectRef<Probe> first(probe);
        EXPECT_EQ(probe->refCount(), 1);
        {
            // Copying a reference adds one, and the end of this inner block takes it back: 1, 2,
            // 1, with no destruction because `first` still holds the object.
            ObjectRef<Probe> second = first;
            EXPECT_EQ(probe->refCount(), 2);
        }
        EXPECT_EQ(probe->refCount(), 1);
        EXPECT_EQ(destructions, 0);
    }
    // The raw pointer dangles from here on, so only the two counters in this frame may be read.
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(destroyCallbacks, 1);
}

TEST(RefCountObject, DestroyCallbacksGetTheDyingObjectAsSender) {
    AbstractRefCountObject* seen = nullptr;
    auto* probe = new Probe;
    // The data is the address of `seen`, passed as void*, so the callback can write the sender
    // straight into this frame.
    probe->destroyCallbacks().add(
        [](void* data, AbstractRefCountObject* sender) noexcept {
            *static_cast<AbstractRefCountObject**>(data) = sender;
        },
        static_cast<void*>(&seen));
    { ObjectRef<Probe> owner(probe); }
    // The object is already gone, and only addresses are compared. The cast needs no read of the
    // dead object because Probe derives from the counted base without a virtual step.
    EXPECT_EQ(seen, static_cast<AbstractRefCountObject*>(probe));
}

TEST(ObjectRef, AssigningThePresentTargetLeavesTheCountAlone) {
    std::atomic<int> destructions{0};
    ObjectRef<Probe> a(new Probe(&destructions));
    ObjectRef<Probe> b = a;
    ASSERT_EQ(a->refCount(), 2);

    // The alias makes this a self-assignment that compilers do not warn about. Releasing the old
    // target before counting the new one would be dangerous here if that were the last count.
    auto& alias = a;
    a = alias;
    EXPECT_EQ(a->refCount(), 2);
    // Different references, same target: the gain and the loss must cancel out, leaving 2.
    a = b;
    EXPECT_EQ(a->refCount(), 2);
    // Both already hold the probe. The move gives up a's count without b gaining a second one, so
    // 2 becomes 1 and `a` reads null.
    b = std::move(a);
    EXPECT_EQ(b->refCount(), 1);
    EXPECT_EQ(a.get(), nullptr);
    EXPECT_EQ(destructions, 0);
}

TEST(ObjectRef, ReassignmentCountsTheNewTargetAndReleasesTheOld) {
    std::atomic<int> destructions{0};
    ObjectRef<Probe> ref(new Probe(&destructions));
    auto* second = new Probe(&destructions);
    ObjectRef<Probe> keep(second);
    // The first probe had only ref's count, so it dies within this assignment, while the second
    // probe rises from 1 to 2.
    ref = keep;
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(second->refCount(), 2);
    // Assigning null releases without taking anything; `keep` still holds the second probe, so it
    // stays at 1.
    ref = nullptr;
    EXPECT_EQ(second->refCount(), 1);
}

TEST(ObjectRef, ExchangeHandsBackThePreviousTargetWithItsCount) {
    std::atomic<int> destructions{0};
    ObjectRef<Probe> slot(new Probe(&destructions));
    Probe* first = slot.get();
    ObjectRef<Probe> second(new Probe(&destructions));

    // The slot's count on the first probe moves into `previous` instead of being dropped, so that
    // probe stays at 1. The second is now counted by both `slot` and `second`.
    ObjectRef<Probe> previous = slot.exchange(second);
    EXPECT_EQ(previous.get(), first);
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(slot.get(), second.get());
    EXPECT_EQ(second->refCount(), 2);

    previous = nullptr;
    EXPECT_EQ(destructions, 1);
    // The returned temporary keeps its count until the end of this statement, so the drop from 2
    // to 1 is visible only on the next line.
    EXPECT_EQ(slot.exchange(nullptr).get(), second.get());
    EXPECT_EQ(second->refCount(), 1);
}

TEST(ObjectRef, CountsReachAVirtualBase) {
    std::atomic<int> destructions{0};
    {
        ObjectRef<VirtualProbeChild> child(new VirtualProbeChild(&destructions));
        ObjectRef<VirtualProbe> parent = child;
        ObjectRef<AbstractRefCountObject> base = parent;
        // Three references of three static types reach one shared base subobject, so they add up
        // in a single count.
        EXPECT_EQ(base->refCount(), 3);
        // The pointer conversion must land on the right subobject, not just on a valid count;
        // reading the payload shows that it does.
        EXPECT_EQ(parent->payload, 42);
        // Moving to the base type transfers parent's count, so the total stays 3 rather than
        // rising to 4.
        ObjectRef<AbstractRefCountObject> moved = std::move(parent);
        EXPECT_EQ(base->refCount(), 3);
    }
    EXPECT_EQ(destructions, 1);
}

TEST(RefCountObject, MarkRemovedCallsTheRemovedCallbacksOnce) {
    ObjectRef<Probe> probe(new Probe);
    int calls = 0;
    probe->removedCallbacks().add(&countCall, &calls);
    probe->markRemoved();
    // The flag is already set by the first call, so the repeat must not walk the list again.
    probe->markRemoved();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(probe->isRemoved());
}

TEST(RefCountObject, CallRemovedCallbacksCallsEveryTimeAndLeavesTheFlag) {
    ObjectRef<Probe> probe(new Probe);
    int calls = 0;
    probe->removedCallbacks().add(&countCall, &calls);
    // Unlike markRemoved(), a bare walk neither consults nor sets the removed flag, so two calls
    // give two notifications.
    probe->callRemovedCallbacks();
    probe->callRemovedCallbacks();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(probe->isRemoved());
}

TEST(RefCountObject, MarkRemovedCallbackCascadesUpwards) {
    ObjectRef<Probe> lower(new Probe);
    ObjectRef<Probe> middle(new Probe);
    ObjectRef<Probe> upper(new Probe);
    // The data is cast to the counted base because the list refuses a Probe*, and because the
    // callback gets back only a void* that it has to read as that base.
    lower->removedCallbacks().add(&AbstractRefCountObject::markRemovedCallback,
                                  static_cast<AbstractRefCountObject*>(middle.get()));
    middle->removedCallbacks().add(&AbstractRefCountObject::markRemovedCallback,
                                   static_cast<AbstractRefCountObject*>(upper.get()));
    // Walking middle's list marks upper but leaves middle itself unmarked, so the later signal
    // from lower still has something to change in middle.
    middle->callRemovedCallbacks();
    EXPECT_FALSE(middle->isRemoved());
    EXPECT_TRUE(upper->isRemoved());

    lower->markRemoved();
    EXPECT_TRUE(middle->isRemoved());
    // Nothing in the chain dies of the signal.
    EXPECT_EQ(upper->refCount(), 1);
}

// Work put off by an object reached in a removal cascade waits until every object the cascade
// reaches has been told, also those told after it; outside a cascade it runs at once.
TEST(RefCountObject, WorkPutOffDuringARemovalCascadeRunsOnceItsOutermostWalkIsOver) {
    ObjectRef<Probe> lower(new Probe);
    ObjectRef<Probe> upper(new Probe);
    std::vector<std::string> told;
    // This entry is registered before the one that notes "told after upper", so upper's own walk
    // runs nested inside lower's, ahead of that note.
    lower->removedCallbacks().add(&AbstractRefCountObject::markRemovedCallback,
                                  static_cast<AbstractRefCountObject*>(upper.get()));
    upper->removedCallbacks().add(
        [](void* data, AbstractRefCountObject*) noexcept {
            auto* notes = static_cast<std::vector<std::string>*>(data);
            notes->push_back("upper");
            // The pointer is captured by value because the work runs after this callback has
            // returned. The vector is still there, as the work runs before the outermost
            // markRemoved() returns.
            afterRemovalWalks([notes] { notes->push_back("put off by upper"); });
        },
        static_cast<void*>(&told));
    lower->removedCallbacks().add(
        [](void* data, AbstractRefCountObject*) noexcept {
            static_cast<std::vector<std::string>*>(data)->push_back("told after upper");
        },
        static_cast<void*>(&told));

    // Trace: lower's walk marks upper, whose nested walk notes "upper" and puts work off; lower's
    // second entry notes "told after upper"; only when lower's walk ends does the put-off work
    // run.
    lower->markRemoved();
    EXPECT_EQ(told, (std::vector<std::string>{"upper", "told after upper", "put off by upper"}));
    // No walk is under way here, so the work has run by the time the call returns and its note can
    // be read at once.
    afterRemovalWalks([&told] { told.push_back("outside"); });
    EXPECT_EQ(told.back(), "outside");
}

// Counted data is named by its counted base: through a virtual base a derived pointer is another
// address, so handing one over must not compile.
template <class Data>
concept AddsAsData = requires(ObjectCallbackList& list, Data data) { list.add(&countCall, data); };
template <class Data>
concept RemovesAsData = requires(ObjectCallbackList& list, Data data) { list.remove(&countCall, data); };
// Accepted are a pointer to the counted base and pointers to plain uncounted data such as int.
static_assert(AddsAsData<AbstractRefCountObject*> && RemovesAsData<AbstractRefCountObject*>);
static_assert(AddsAsData<int*> && RemovesAsData<int*>);
static_assert(!AddsAsData<VirtualProbe*> && !RemovesAsData<VirtualProbe*>);
// Refused even though Probe has no virtual base, so callers write the cast to the counted base in
// either case.
static_assert(!AddsAsData<Probe*> && !RemovesAsData<Probe*>);

TEST(RefCountObject, AFollowerThroughAVirtualBaseMissesNoRemovalOfTheObjectBelow) {
    struct Case {
        const char* name;
        bool removedBeforeFollowing;
        bool ownedBeforeRemoval;
    };
    for (const Case& c : {Case{"removed before following", true, false},
                          Case{"removed while nobody owns the follower", false, false},
                          Case{"removed while the follower is owned", false, true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> destructions{0};
        ObjectRef<Probe> lower(new Probe);
        // Kept as a raw pointer at count zero, since two of the cases need the removal to happen
        // before anybody owns the follower.
        auto* unowned = new VirtualProbeChild(&destructions);
        ObjectRef<VirtualProbeChild> follower;
        if (c.removedBeforeFollowing)
            lower->markRemoved();
        unowned->followRemovalOf(*lower);
        if (c.ownedBeforeRemoval)
            follower = ObjectRef<VirtualProbeChild>(unowned);
        // In the first case lower is already marked, so this repeat calls nothing and the follower
        // has to learn of the removal in another way.
        lower->markRemoved();
        // In the first two cases this is the first reference ever taken. In the third the follower
        // is already held, so the count is 2 for a moment and then 1 again.
        follower = ObjectRef<VirtualProbeChild>(unowned);
        EXPECT_TRUE(follower->isRemoved());
        // Neither following nor being marked may leave a count behind, or the follower would
        // outlive its last reference below.
        EXPECT_EQ(follower->refCount(), 1);

        // Ends the registration while both objects live, and lower's list must then be empty.
        follower->stopFollowingRemovalOf(*lower);
        EXPECT_EQ(lower->removedCallbacks().size(), 0u);
        follower = nullptr;
        EXPECT_EQ(destructions, 1);
    }
}

TEST(RefCountObject, AFirstReferenceDuringAContainmentOfTheObjectBelowMarksOnlyThoseAskingForIt) {
    struct Case {
        const char* name;
        bool alsoContained;
        bool containedAtFirstReference;
        bool removed;
    };
    for (const Case& c : {Case{"asks, contained", true, true, true},
                          Case{"asks, containment over", true, false, false},
                          Case{"does not ask, contained", false, true, false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> destructions{0};
        ObjectRef<Probe> lower(new Probe);
        auto* unowned = new VirtualProbeChild(&destructions);
        unowned->followRemovalOf(*lower, c.alsoContained);
        // Containments nest, so two begins need two ends. After the single end below lower is
        // still contained; only the "containment over" case adds the second one.
        lower->beginContainment();
        lower->beginContainment();
        lower->callRemovedCallbacks();  // passes the unowned follower by
        lower->endContainment();
        if (!c.containedAtFirstReference)
            lower->endContainment();
        // The first reference is the moment of decision: the follower becomes removed only if it
        // asked for containments and lower is contained right now.
        ObjectRef<VirtualProbeChild> follower(unowned);
        EXPECT_EQ(follower->isRemoved(), c.removed);
        // Containment and bare walks leave lower's own removed flag alone, so the follower's mark
        // cannot have come from there.
        EXPECT_FALSE(lower->isRemoved());
        follower->stopFollowingRemovalOf(*lower);
    }
}

TEST(RefCountObject, AnEntryUnregisteredDuringTheWalkIsStillCalledInThatWalk) {
    struct Walk {
        AbstractRefCountObject* object = nullptr;
        std::vector<int> order;
    } walk;
    using Fn = ObjectCallback;
    // Static, because `first` has to convert to a plain function pointer and so cannot capture; it
    // can still name variables with static storage.
    static const Fn second = [](void* data, AbstractRefCountObject*) noexcept {
        static_cast<Walk*>(data)->order.push_back(2);
    };
    static const Fn registeredLate = [](void* data, AbstractRefCountObject*) noexcept {
        static_cast<Walk*>(data)->order.push_back(3);
    };
    const Fn first = [](void* data, AbstractRefCountObject* sender) noexcept {
        auto* w = static_cast<Walk*>(data);
        w->order.push_back(1);
        // Both changes are made in the middle of the walk. The entry removed here is still called
        // this time, and the one added is not, which gives 1, 2 rather than 1 or 1, 2, 3.
        sender->removedCallbacks().remove(second, w);
        sender->removedCallbacks().add(registeredLate, static_cast<void*>(w));
    };
    ObjectRef<Probe> probe(new Probe);
    probe->removedCallbacks().add(first, static_cast<void*>(&walk));
    probe->removedCallbacks().add(second, static_cast<void*>(&walk));

    probe->callRemovedCallbacks();
    EXPECT_EQ(walk.order, (std::vector<int>{1, 2}));
    walk.order.clear();
    // Without this, the second walk would note 1 again and register the late entry a second time.
    // Only the late entry remains, hence 3 alone.
    probe->removedCallbacks().remove(first, &walk);
    probe->callRemovedCallbacks();
    EXPECT_EQ(walk.order, (std::vector<int>{3}));
}

TEST(RefCountObject, RemoveTakesOnlyTheFirstMatchingEntry) {
    ObjectRef<Probe> probe(new Probe);
    int a = 0;
    int b = 0;
    probe->removedCallbacks().add(&countCall, &a);
    probe->removedCallbacks().add(&countCall, &b);
    probe->removedCallbacks().add(&countCall, &a);
    // The list holds a, b, a. One entry for `a` goes and the other stays, so the walk below counts
    // each variable once.
    EXPECT_TRUE(probe->removedCallbacks().remove(&countCall, &a));
    // The function matches but this data pointer was never registered, and both must match for an
    // entry to be taken.
    EXPECT_FALSE(probe->removedCallbacks().remove(&countCall, &probe));
    probe->callRemovedCallbacks();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
}

TEST(RefCountObject, AnEntryWhoseCountedDataDiedIsSkipped) {
    ObjectRef<Probe> sender(new Probe);
    std::atomic<int> destructions{0};
    ObjectRef<Probe> data(new Probe(&destructions));
    // The cast goes first to the counted base, the type that was registered, and only then down to
    // Probe.
    const ObjectCallback touch = [](void* d, AbstractRefCountObject*) noexcept {
        auto* probe = static_cast<Probe*>(static_cast<AbstractRefCountObject*>(d));
        // The walk holds the data strongly for the call: ours and the walk's.
        EXPECT_EQ(probe->refCount(), 2);
        probe->calls.fetch_add(1);
    };
    sender->removedCallbacks().add(touch, static_cast<AbstractRefCountObject*>(data.get()));
    sender->callRemovedCallbacks();
    EXPECT_EQ(data->calls, 1);

    // The list entry does not keep its data alive, so dropping the only strong reference destroys
    // the probe.
    data = nullptr;
    ASSERT_EQ(destructions, 1);
    sender->callRemovedCallbacks();  // under the sanitizers a call into the dead probe would show
    // A walk passes a dead entry by but does not discard it, so it still counts towards the size.
    EXPECT_EQ(sender->removedCallbacks().size(), 1u);
}

TEST(RefCountObject, MarkRemovedKeepsTheObjectAliveUntilItsWalkIsDone) {
    std::atomic<int> destructions{0};
    struct Fixture {
        ObjectRef<Probe> onlyReference;
        std::atomic<int>* destructions;
        bool aliveInSecondCallback = false;
    } fixture{ObjectRef<Probe>(new Probe(&destructions)), &destructions};
    // A raw pointer, because the first callback empties the fixture's reference while the walk is
    // running.
    Probe* probe = fixture.onlyReference.get();
    probe->removedCallbacks().add(
        [](void* data, AbstractRefCountObject*) noexcept {
            // The returned reference is a temporary that dies with this statement, so the object
            // loses its only outside owner in mid-walk.
            static_cast<Fixture*>(data)->onlyReference.exchange(nullptr);
        },
        static_cast<void*>(&fixture));
    probe->removedCallbacks().add(
        [](void* data, AbstractRefCountObject* sender) noexcept {
            auto* f = static_cast<Fixture*>(data);
            // The destruction counter is read first, and the short circuit keeps a dead sender
            // from being touched.
            f->aliveInSecondCallback = f->destructions->load() == 0 && sender->isRemoved();
        },
        static_cast<void*>(&fixture));

    probe->markRemoved();
    EXPECT_TRUE(fixture.aliveInSecondCallback);
    // The walk's own hold ends with markRemoved(), so the object is gone once the call returns and
    // `probe` must not be used again.
    EXPECT_EQ(destructions, 1);
}

TEST(WeakObjectRef, LocksWhileTheTargetLivesAndReadsNullAfterwards) {
    std::atomic<int> destructions{0};
    auto* target = new Probe(&destructions);
    ObjectRef<Probe> strong(target);
    // On the heap, so that the weak reference can be deleted at a chosen moment after its target
    // has died.
    auto* weak = new WeakObjectRef<Probe>(target);
    {
        // A successful lock is a full strong reference, so the count is 2 until this block ends.
        ObjectRef<Probe> locked = weak->lock();
        EXPECT_EQ(locked.get(), target);
        EXPECT_EQ(target->refCount(), 2);
    }
    EXPECT_FALSE(weak->expired());

    strong = nullptr;
    EXPECT_EQ(destructions, 1);
    EXPECT_TRUE(weak->expired());
    EXPECT_EQ(weak->lock().get(), nullptr);
    delete weak;  // touches nothing of the dead target
}

TEST(WeakObjectRef, NullAndDefaultReferencesNeverLock) {
    WeakObjectRef<Probe> none;
    WeakObjectRef<Probe> null(nullptr);
    EXPECT_TRUE(none.expired());
    EXPECT_EQ(null.lock().get(), nullptr);
}

TEST(ZeroMemoryOnNew, HandsOutZeroFilledMemory) {
    constexpr std::size_t size = 96;
    // Fills and frees a block of the same size first. An allocator will often hand that block out
    // again, whereas fresh memory might be zero by chance and hide a missing clear.
    void* dirty = ::operator new(size);
    std::memset(dirty, 0xAB, size);
    ::operator delete(dirty);
    // Calls the operator directly, so that no constructor runs which could zero the bytes itself.
    void* memory = Common::ZeroMemoryOnNew::operator new(size);
    const auto* bytes = static_cast<const unsigned char*>(memory);
    bool allZero = true;
    for (std::size_t i = 0; i < size; ++i)
        allZero = allZero && bytes[i] == 0;
    Common::ZeroMemoryOnNew::operator delete(memory);
    EXPECT_TRUE(allZero);
}

TEST(Buffer, OwnsItsZeroedArrayAndAnEmptyOneHoldsNothing) {
    Common::Buffer<double> empty;
    EXPECT_EQ(empty.data(), nullptr);
    EXPECT_EQ(empty.count(), 0u);
    Common::Buffer<uint16_t> none(0);
    EXPECT_EQ(none.data(), nullptr);

    // A local class cannot use the function's automatic variables, so the counter is static, and
    // it is reset in case the test runs more than once in a process.
    static int destroyed;
    destroyed = 0;
    struct Counted {
        ~Counted() { ++destroyed; }
        int value;
    };
    {
        Common::Buffer<Counted> buffer(3);
        ASSERT_NE(buffer.data(), nullptr);
        EXPECT_EQ(buffer.count(), 3u);
        // Counted does not initialize `value`, so the zero has to come from the buffer.
        EXPECT_EQ(buffer[2].value, 0);
    }
    EXPECT_EQ(destroyed, 3);
}

TEST(RefCountStress, EightThreadsTakeAndReleaseOneObjectAndItDiesOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 100000;
    std::atomic<int> destructions{0};
    int destroyCallbacks = 0;
    ObjectRef<Probe> shared(new Probe(&destructions));
    shared->destroyCallbacks().add(&countCall, &destroyCallbacks);
    const WeakObjectRef<Probe> weak(shared.get());
    withWatchdog("take and release", kHangLimit, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kRounds; ++i) {
                    // The threads only read `shared`, and nobody assigns to it until they are
                    // joined. What they contend for is the count inside the object.
                    ObjectRef<Probe> copy = shared;
                    ObjectRef<Probe> locked = weak.lock();
                    // `shared` keeps the target alive throughout, so a lock that yields null or
                    // another object means broken counting.
                    if (locked.get() != copy.get())
                        std::abort();
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    });
    // Up to sixteen extra references existed at once; after the joins only the one in `shared` may
    // remain.
    EXPECT_EQ(shared->refCount(), 1);
    EXPECT_EQ(destructions, 0);
    shared = nullptr;
    EXPECT_EQ(destructions, 1);
    EXPECT_EQ(destroyCallbacks, 1);
    EXPECT_EQ(weak.lock().get(), nullptr);
}

TEST(RefCountStress, ThreadsExchangingOneSharedReferenceKeepCountsExact) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> destructions{0};
    ObjectRef<Probe> objects[2] = {ObjectRef<Probe>(new Probe(&destructions)),
                                   ObjectRef<Probe>(new Probe(&destructions))};
    ObjectRef<Probe> slot;
    withWatchdog("exchange", kHangLimit, [&] {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kRounds; ++i) {
                    // Neighbouring threads start on different objects and each alternates: thread
                    // 0 offers 0, 1, 0 while thread 1 offers 1, 0, 1. The very first exchange
                    // returns null, because the slot starts empty.
                    ObjectRef<Probe> previous = slot.exchange(objects[(t + i) % 2]);
                    if (previous)
                        previous->calls.fetch_add(1);
                }
            });
        }
        for (auto& thread : threads)
            thread.join();
    });
    // The slot ends up holding one of the two, whichever came last, so the counts are 2 and 1 or 1
    // and 2, three in total.
    const int inSlot0 = slot.get() == objects[0].get() ? 1 : 0;
    EXPECT_EQ(objects[0]->refCount(), 1 + inSlot0);
    EXPECT_EQ(objects[1]->refCount(), 2 - inSlot0);
    slot = nullptr;
    objects[0] = nullptr;
    objects[1] = nullptr;
    EXPECT_EQ(destructions, 2);
}

TEST(RefCountStress, WalksNeverCallIntoDataThatDiedMeanwhile) {
    constexpr int kRounds = 4000;
    ObjectRef<Probe> sender(new Probe);
    std::atomic<bool> done{false};
    const ObjectCallback touch = [](void* data, AbstractRefCountObject*) noexcept {
        static_cast<Probe*>(static_cast<AbstractRefCountObject*>(data))->calls.fetch_add(1);
    };
    withWatchdog("walks against dying data", kHangLimit, [&] {
        std::thread walker([&] {
            while (!done.load())
                sender->callRemovedCallbacks();
        });
        std::thread registrar([&] {
            for (int i = 0; i < kRounds; ++i) {
                ObjectRef<Probe> data(new Probe);
                // The same counted-base pointer is used for add and remove, since the data has to
                // match for the entry to be found.
                AbstractRefCountObject* counted = data.get();
                sender->removedCallbacks().add(touch, counted);
                if (i % 2 == 0)
                    sender->removedCallbacks().remove(touch, counted);
                // Half of the entries outlive their data; the walk must skip them from now on.
            }
            // Set only after the last round; the walker loops until it sees this, so its join
            // would never return otherwise.
            done = true;
        });
        registrar.join();
        walker.join();
    });
    // Even rounds remove their entry and odd ones leave it, so 2000 of 4000 remain although their
    // data is dead.
    EXPECT_EQ(sender->removedCallbacks().size(), static_cast<std::size_t>(kRounds / 2));
}
