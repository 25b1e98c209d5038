/*
 * Exercises a table that gives reference-counted objects small numeric handles, looks them up,
 * counts repeated opens and lets a Pin hold an object for a scope. The tests judge it from
 * outside, by reference counts, destruction counters and the number of removed callbacks left on
 * an object. A handle can be open with a live object, open with its object gone, or not open, and
 * much of the code checks the moves between these states. Removal is started on the lower object
 * of a Stack and reaches the upper one that the table holds. The stress tests race these
 * operations from threads released together by a latch, under a watchdog that limits a hang.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "core/handletable.h"
#include "refcount_probe.h"
#include "watchdog.h"

using namespace Marlix;
using refcount_test::Probe;

namespace {

using Ref = ObjectRef<AbstractRefCountObject>;

// An object with the object below it, wired as the removal cascade wires them: removing the lower
// object removes the upper one, reaching it only while it lives.
struct Stack {
    // The counter goes to the upper object alone, so a destruction count speaks of the object in
    // the table and never of the lower one.
    explicit Stack(std::atomic<int>* destructions) : lower(new Probe), upper(new Probe(destructions)) {
        // The callback data travels as void*, so it is cast to the base type first; a Probe
        // address need not equal the address of its base. The registration adds no reference to
        // the upper object.
        lower->removedCallbacks().add(&AbstractRefCountObject::markRemovedCallback,
                                      static_cast<AbstractRefCountObject*>(upper.get()));
    }
    // Members are destroyed in reverse order, so the upper reference is dropped while the lower
    // object still exists.
    ObjectRef<Probe> lower;
    ObjectRef<Probe> upper;
};

}  // namespace

// Handle 0 means no object: acquire returns it for null and indexOf for an object the table does
// not hold. After 1 is closed, the next acquire fills that gap rather than moving on to 3.
TEST(HandleTable, NumbersFromOneAndReusesTheLowestFreeHandle) {
    HandleTable table;
    ObjectRef<Probe> a(new Probe), b(new Probe), c(new Probe);
    EXPECT_EQ(table.acquire(nullptr), 0u);
    EXPECT_EQ(table.acquire(a.get()), 1u);
    EXPECT_EQ(table.acquire(b.get()), 2u);
    // Starts out false so that the true checked below must come from close.
    bool freed = false;
    ASSERT_TRUE(table.close(1, freed));
    EXPECT_TRUE(freed);
    EXPECT_EQ(table.acquire(c.get()), 1u);
    EXPECT_EQ(table.indexOf(c.get()), 1u);
    EXPECT_EQ(table.indexOf(a.get()), 0u);
}

// Opens are counted per handle while the table keeps a single reference, so two acquires raise the
// count from 1 to 2 and no further. It takes as many closes as acquires to free the handle.
TEST(HandleTable, TheSameObjectTwiceSharesOneHandleWithTwoOpenCounts) {
    HandleTable table;
    ObjectRef<Probe> probe(new Probe);
    const uint32_t handle = table.acquire(probe.get());
    EXPECT_EQ(table.acquire(probe.get()), handle);
    EXPECT_EQ(probe->refCount(), 2);

    // Starts out true to prove that close writes false when an open count remains.
    bool freed = true;
    ASSERT_TRUE(table.close(handle, freed));
    EXPECT_FALSE(freed);
    Ref found;
    EXPECT_TRUE(table.lookup(handle, found));
    EXPECT_EQ(found.get(), probe.get());
    // Released here, or the reference in found would make the final count 2 instead of 1.
    found = nullptr;

    ASSERT_TRUE(table.close(handle, freed));
    EXPECT_TRUE(freed);
    EXPECT_EQ(probe->refCount(), 1);
    // The table must also take back its removed callback, or a later removal would call into a
    // table that no longer knows the object.
    EXPECT_EQ(probe->removedCallbacks().size(), 0u);
}

TEST(HandleTable, LookupAndCloseRefuseHandlesThatAreNotOpen) {
    HandleTable table;
    ObjectRef<Probe> probe(new Probe);
    const uint32_t handle = table.acquire(probe.get());
    // A second open handle keeps the table from shrinking, so the freed handle stays a free slot
    // inside it and differs from the case beyond its end. The temporary reference ends with this
    // statement, leaving the table as owner.
    table.acquire(ObjectRef<Probe>(new Probe).get());
    bool freed = false;
    ASSERT_TRUE(table.close(handle, freed));

    struct Case {
        const char* name;
        uint32_t handle;
    };
    for (const Case& c : {Case{"zero", 0}, Case{"beyond the table", 99}, Case{"freed", handle}}) {
        SCOPED_TRACE(c.name);
        // Preset to a live object, so that an output overwritten by a failed lookup would show.
        Ref out(probe.get());
        EXPECT_FALSE(table.lookup(c.handle, out));
        EXPECT_EQ(out.get(), probe.get()) << "a failed lookup leaves its output alone";
        // Set to true again for each case, since a refused close must still write false.
        freed = true;
        EXPECT_FALSE(table.close(c.handle, freed));
        EXPECT_FALSE(freed);
    }
}

// Lookup has two separate answers: its return value says whether the handle is open, the output
// whether the object is still there. After a removal they are true and null, and the owner of the
// handle still has to close it.
TEST(HandleTable, ARemovedObjectLeavesAValidHandleThatLooksUpNull) {
    HandleTable table;
    std::atomic<int> destructions{0};
    Stack stack(&destructions);
    const uint32_t handle = table.acquire(stack.upper.get());
    ASSERT_EQ(stack.upper->refCount(), 2);

    // Removes the upper object through the callback that Stack registered, which in turn makes the
    // table let go of it.
    stack.lower->markRemoved();
    EXPECT_EQ(stack.upper->refCount(), 1) << "the table gave its reference back";
    Ref out;
    EXPECT_TRUE(table.lookup(handle, out));
    EXPECT_EQ(out.get(), nullptr);
    EXPECT_EQ(table.indexOf(stack.upper.get()), 0u);
    EXPECT_EQ(stack.upper->removedCallbacks().size(), 0u);
}

// Here the removal destroys the object while its handle is still open. Close then has to work from
// the slot alone, as there is no object left from which to unregister anything.
TEST(HandleTable, ClosingAGoneHandleFreesTheSlotWithoutTouchingTheDeadObject) {
    HandleTable table;
    std::atomic<int> destructions{0};
    Stack stack(&destructions);
    const uint32_t handle = table.acquire(stack.upper.get());
    stack.upper = nullptr;  // the table holds the only reference

    stack.lower->markRemoved();
    EXPECT_EQ(destructions, 1);
    bool freed = false;
    EXPECT_TRUE(table.close(handle, freed));
    EXPECT_TRUE(freed);
    Ref out;
    EXPECT_FALSE(table.lookup(handle, out));
}

// The removal came before the table could register for it, so acquire has to notice the state
// itself. It still issues a handle, but keeps no reference, which leaves the count at 1.
TEST(HandleTable, AnObjectRemovedBeforeItsHandleWasIssuedIsGoneAtOnce) {
    HandleTable table;
    ObjectRef<Probe> probe(new Probe);
    probe->markRemoved();
    const uint32_t handle = table.acquire(probe.get());
    ASSERT_NE(handle, 0u);
    Ref out(probe.get());
    EXPECT_TRUE(table.lookup(handle, out));
    EXPECT_EQ(out.get(), nullptr);
    EXPECT_EQ(probe->refCount(), 1);
}

TEST(HandleTable, ClosingTheHighestHandlesShortensTheTableButNeverBelowTheLastHandle) {
    HandleTable table;
    ObjectRef<Probe> a(new Probe), b(new Probe), c(new Probe);
    table.acquire(a.get());
    table.acquire(b.get());
    table.acquire(c.get());
    // Slot 0 is counted although it is never issued, so three handles make four slots.
    ASSERT_EQ(table.slotCount(), 4u);
    bool freed = false;

    // Handle 2 leaves a gap below 3, and the table can shorten only from its end. Closing 3 then
    // drops both slots, from 4 to 2.
    table.close(2, freed);
    EXPECT_EQ(table.slotCount(), 4u);
    table.close(3, freed);
    EXPECT_EQ(table.slotCount(), 2u);
    table.close(1, freed);
    EXPECT_EQ(table.slotCount(), 2u) << "the only remaining handle keeps its slot, now free";
    EXPECT_EQ(table.acquire(c.get()), 1u);
}

// The hook runs on the last close, between the handle ceasing to be open and its number becoming
// free. Lookup already fails then, but acquire must not hand out the same number. The hook calls
// back into the table, so close must not block those calls while it runs.
TEST(HandleTable, TheSlotFreeingHookRunsWhileTheNumberIsStillReserved) {
    HandleTable table;
    ObjectRef<Probe> probe(new Probe), other(new Probe);
    const uint32_t handle = table.acquire(probe.get());
    // A second open count, so that the first close below must not run the hook.
    table.acquire(probe.get());
    std::vector<uint32_t> hookCalls;
    uint32_t acquiredDuringHook = 0;
    // Starts out true so that the false checked later proves the lookup was made and refused.
    bool lookupDuringHook = true;
    AbstractRefCountObject* objectGiven = nullptr;
    const auto hook = [&](uint32_t closing, AbstractRefCountObject* object) {
        hookCalls.push_back(closing);
        objectGiven = object;
        Ref out;
        lookupDuringHook = table.lookup(closing, out);
        acquiredDuringHook = table.acquire(other.get());
    };

    bool freed = false;
    ASSERT_TRUE(table.close(handle, freed, hook));
    EXPECT_TRUE(hookCalls.empty()) << "not the last open count";
    ASSERT_TRUE(table.close(handle, freed, hook));
    EXPECT_TRUE(freed);
    EXPECT_EQ(hookCalls, std::vector<uint32_t>{handle});
    EXPECT_EQ(objectGiven, probe.get());
    EXPECT_FALSE(lookupDuringHook);
    EXPECT_NE(acquiredDuringHook, handle);
    // The handle is no longer open, so close is refused and the hook must not run a second time.
    EXPECT_FALSE(table.close(handle, freed, hook));
    EXPECT_EQ(hookCalls.size(), 1u);
    EXPECT_EQ(table.acquire(ObjectRef<Probe>(new Probe).get()), handle) << "free again afterwards";
}

// What was registered on the object itself must still be reachable when its handle closes.
TEST(HandleTable, TheSlotFreeingHookIsGivenARemovedObjectWhileItLives) {
    // The table gives up its reference on removal, yet the hook still gets the object if somebody
    // else keeps it alive. If nobody does, the hook runs with null.
    HandleTable table;
    std::atomic<int> destructions{0};
    Stack stack(&destructions);
    const uint32_t handle = table.acquire(stack.upper.get());
    stack.lower->markRemoved();
    Ref out;
    ASSERT_TRUE(table.lookup(handle, out));
    ASSERT_EQ(out.get(), nullptr);

    AbstractRefCountObject* given = nullptr;
    bool freed = false;
    ASSERT_TRUE(table.close(handle, freed, [&](uint32_t, AbstractRefCountObject* object) { given = object; }));
    EXPECT_EQ(given, stack.upper.get());

    // The object was removed earlier, so this handle is gone from the start and adds no reference.
    // Clearing stack.upper therefore destroys the object before the close.
    const uint32_t again = table.acquire(stack.upper.get());
    stack.upper = nullptr;  // the object now lives only as long as nothing else holds it: not at all
    ASSERT_TRUE(table.close(again, freed, [&](uint32_t, AbstractRefCountObject* object) { given = object; }));
    // The pointer was not null after the first close, so null here shows that the hook ran again.
    EXPECT_EQ(given, nullptr);
    EXPECT_EQ(destructions, 1);
}

TEST(HandleTable, ACallerMayCloseItsHandleFromItsOwnRemovedCallback) {
    // The callback below is a lambda without captures, passed with null data, so it can reach the
    // table and the handle only if they are static.
    static HandleTable table;
    std::atomic<int> destructions{0};
    Stack stack(&destructions);
    static uint32_t handle = 0;
    // Registered before the handle is issued, as the object's own event channel is.
    stack.upper->removedCallbacks().add(
        [](void*, AbstractRefCountObject*) noexcept {
            // Runs inside markRemoved, while the removal is still in progress. Close must succeed
            // there and count as the last one.
            bool freed = false;
            EXPECT_TRUE(table.close(handle, freed));
            EXPECT_TRUE(freed);
        },
        nullptr);
    handle = table.acquire(stack.upper.get());
    stack.upper = nullptr;

    // A lock held by the table across the callbacks would block the nested close for good; the
    // watchdog puts a limit on that wait.
    withWatchdog("close from the removed callback", kHangLimit, [&] { stack.lower->markRemoved(); });
    EXPECT_EQ(destructions, 1);
    Ref out;
    EXPECT_FALSE(table.lookup(handle, out));
}

// One object is held by the table alone, the other is open twice and also held by kept. Since kept
// is declared after the table it goes first, and the table's destructor then drops the last
// reference to both.
TEST(HandleTable, DestroyingTheTableReleasesWhatItHolds) {
    std::atomic<int> destructions{0};
    {
        HandleTable table;
        table.acquire(ObjectRef<Probe>(new Probe(&destructions)).get());
        ObjectRef<Probe> kept(new Probe(&destructions));
        table.acquire(kept.get());
        table.acquire(kept.get());
        EXPECT_EQ(destructions, 0);
    }
    EXPECT_EQ(destructions, 2);
}

TEST(HandleTable, APinKeepsItsObjectThroughACloseOrARemovalAndReleasesItWhenItGoes) {
    for (const bool byRemoval : {false, true}) {
        SCOPED_TRACE(byRemoval ? "removed" : "closed");
        HandleTable table;
        std::atomic<int> destructions{0};
        Stack stack(&destructions);
        // A raw pointer for comparison, since the reference is dropped below; it may be used just
        // as long as the table or the pin holds the object.
        Probe* object = stack.upper.get();
        const uint32_t handle = table.acquire(object);
        stack.upper = nullptr;  // the table holds the only reference
        {
            // The pin takes its own reference, so from here on neither the close nor the removal
            // can destroy the object.
            const HandleTable::Pin pin(table, handle);
            ASSERT_TRUE(pin.open());
            ASSERT_EQ(pin.object(), object);
            bool freed = false;
            if (byRemoval)
                stack.lower->markRemoved();
            else
                ASSERT_TRUE(table.close(handle, freed) && freed);
            EXPECT_EQ(destructions, 0);
            object->calls.fetch_add(1);  // a dead object here shows under the sanitizers

            // The earlier pin still holds the object, but a new one must not get it. It reports an
            // open handle after a removal and a closed one after a close, with a null object both
            // times.
            const HandleTable::Pin later(table, handle);
            EXPECT_EQ(later.open(), byRemoval) << "a removed object's handle stays open";
            EXPECT_EQ(later.object(), nullptr);
            Ref out;
            EXPECT_EQ(table.lookup(handle, out), byRemoval);
            EXPECT_EQ(out.get(), nullptr);
        }
        // Both pins ended with the inner scope, and the first one dropped the last reference.
        EXPECT_EQ(destructions, 1);
    }
}

TEST(HandleTable, PinsOfHandlesThatAreNotOpenHoldNothing) {
    HandleTable table;
    ObjectRef<Probe> object(new Probe);
    const uint32_t handle = table.acquire(object.get());
    // Covers 0, the first number not issued, both sides of the handle limit and the largest 32-bit
    // value; none of them may be used as a slot index.
    for (const uint32_t other : {0u, handle + 1, HandleTable::kHandleLimit - 1, HandleTable::kHandleLimit, 0xFFFFFFFFu}) {
        const HandleTable::Pin pin(table, other);
        EXPECT_FALSE(pin.open()) << other;
        EXPECT_EQ(pin.object(), nullptr) << other;
    }
}

// Pinners, one closer and one remover race over the same handle in each round. A pin gets either
// the round's object or null, and an object it gets must stay alive for as long as the pin does.
TEST(HandleTableStress, PinnedObjectsOutliveClosesAndRemovalsOnOtherThreads) {
    constexpr int kRounds = 300;
    constexpr int kPinners = 3;
    constexpr int kPinsPerRound = 300;
    HandleTable table;
    std::atomic<int> destructions{0};
    std::atomic<int> wrongPins{0};
    withWatchdog("pins against closes and removals", kHangLimit, [&] {
        for (int round = 0; round < kRounds; ++round) {
            Stack stack(&destructions);
            Probe* object = stack.upper.get();
            const uint32_t handle = table.acquire(object);
            stack.upper = nullptr;
            // Counts the pinners plus the closer and the remover, so no thread starts before the
            // others are ready. Adding a thread means raising this count, or the start never
            // comes.
            std::latch start(kPinners + 2);
            std::vector<std::thread> threads;
            for (int p = 0; p < kPinners; ++p) {
                threads.emplace_back([&] {
                    start.arrive_and_wait();
                    for (int i = 0; i < kPinsPerRound; ++i) {
                        const HandleTable::Pin pin(table, handle);
                        // The round's object is the only one the table ever names in it.
                        if (pin.object() != nullptr && pin.object() != object)
                            wrongPins.fetch_add(1);
                        else if (pin.object() != nullptr)
                            object->calls.fetch_add(1);
                    }
                });
            }
            threads.emplace_back([&] {
                start.arrive_and_wait();
                bool freed = false;
                table.close(handle, freed);
            });
            threads.emplace_back([&] {
                start.arrive_and_wait();
                stack.lower->markRemoved();
            });
            for (auto& thread : threads)
                thread.join();
            // After the joins no pin is left and the table has let go, so exactly one more object
            // is gone per round. A failure leaves the lambda, not the whole test.
            ASSERT_EQ(destructions, round + 1) << "round " << round;
        }
    });
    EXPECT_EQ(wrongPins, 0);
}

TEST(HandleTableStress, AcquireLookupAndCloseWhileAnotherThreadRemovesObjects) {
    constexpr int kObjects = 64;
    constexpr int kWorkers = 4;
    constexpr int kRounds = 20000;
    HandleTable table;
    std::atomic<int> destructions{0};
    std::vector<Stack> stacks;
    stacks.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i)
        stacks.emplace_back(&destructions);
    std::atomic<int> wrongLookups{0};

    withWatchdog("handle table against removals", kHangLimit, [&] {
        std::latch start(kWorkers + 1);
        std::vector<std::thread> threads;
        for (int w = 0; w < kWorkers; ++w) {
            threads.emplace_back([&, w] {
                start.arrive_and_wait();
                for (int i = 0; i < kRounds; ++i) {
                    // 7 and 64 have no common factor, so each worker passes through all 64
                    // objects, and the workers meet on the same ones.
                    Probe* object = stacks[(i * 7 + w) % kObjects].upper.get();
                    const uint32_t handle = table.acquire(object);
                    Ref found;
                    // A null result is allowed, as the object may have been removed since the
                    // acquire. The handle itself must be open, because this worker has not closed
                    // it yet.
                    if (!table.lookup(handle, found) || (found && found.get() != object))
                        wrongLookups.fetch_add(1);
                    // The answer depends on how far the remover has got, so it is not checked; the
                    // call only adds a reader to the race.
                    table.indexOf(object);
                    bool freed = false;
                    if (!table.close(handle, freed))
                        wrongLookups.fetch_add(1);
                }
            });
        }
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (auto& stack : stacks)
                stack.lower->markRemoved();
        });
        for (auto& thread : threads)
            thread.join();
    });

    EXPECT_EQ(wrongLookups, 0);
    // Each acquire was matched by a close, so no handle may be open now. The loop starts at 1
    // because slot 0 is never issued.
    for (uint32_t handle = 1; handle < table.slotCount(); ++handle) {
        Ref out;
        EXPECT_FALSE(table.lookup(handle, out)) << handle;
    }
    for (auto& stack : stacks) {
        EXPECT_TRUE(stack.upper->isRemoved());
        EXPECT_EQ(stack.upper->refCount(), 1);
        EXPECT_EQ(stack.upper->removedCallbacks().size(), 0u);
        // Removed objects only ever get gone handles now.
        const uint32_t handle = table.acquire(stack.upper.get());
        // Starts out non-null so that the null below must have been written by the lookup.
        Ref out(stack.upper.get());
        EXPECT_TRUE(table.lookup(handle, out));
        EXPECT_EQ(out.get(), nullptr);
    }
    // The handles just acquired are still open but hold no reference, so dropping the stacks
    // destroys all 64 objects.
    stacks.clear();
    EXPECT_EQ(destructions, kObjects);
}

// The table holds the sole reference, and both threads try to make it let go. Whichever comes
// second must find the reference already given back and not release it again.
TEST(HandleTableStress, ACloseRacingARemovalDestroysTheObjectOnce) {
    constexpr int kRounds = 2000;
    HandleTable table;
    std::atomic<int> destructions{0};
    withWatchdog("close against removal", kHangLimit, [&] {
        for (int i = 0; i < kRounds; ++i) {
            Stack stack(&destructions);
            const uint32_t handle = table.acquire(stack.upper.get());
            stack.upper = nullptr;
            std::latch start(2);
            // Plain variables are enough: one thread writes them, and they are read after its
            // join.
            bool closed = false;
            bool freed = false;
            std::thread closer([&] {
                start.arrive_and_wait();
                closed = table.close(handle, freed);
            });
            std::thread remover([&] {
                start.arrive_and_wait();
                stack.lower->markRemoved();
            });
            closer.join();
            remover.join();
            // Close succeeds in either order, because a removal leaves the handle open.
            ASSERT_TRUE(closed && freed) << "round " << i;
            ASSERT_EQ(destructions, i + 1) << "round " << i;
        }
    });
    // Each round freed its handle, so handle 1 was used over and over, and the table never grew
    // past slots 0 and 1.
    EXPECT_EQ(table.slotCount(), 2u);
}
