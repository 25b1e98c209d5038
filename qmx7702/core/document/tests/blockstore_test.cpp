/*
 * Exercises the block store and the vector allocator built on its blocks, with enough data to go
 * past several huge blocks. The tests check that objects keep their address and value, that freed
 * room is used again, and that constructions and destructions balance. They do so by comparing
 * addresses and by counting live objects. The last test runs stores of different slot sizes on
 * several threads at once, where each thread adds up its own faults and the main thread judges
 * them after the join.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "core/document/blockstore.h"
#include "core/document/tests/counted_item.h"

using Qmx::Testing::CountedItem;

TEST(BlockStore, ObjectsStayWhereTheyAreAndEachIsDestroyedOnce) {
    {
        // Declared before items, so it is destroyed after them and no pointer outlives its store.
        TBlockStore<CountedItem> store;
        std::vector<TBlockStore<CountedItem>::Pointer> items;
        std::vector<const CountedItem*> addresses;
        // Enough to fill several blocks, the last ones huge.
        constexpr std::int64_t kCount = 3 * kHugeBlockBytes / sizeof(CountedItem);
        for (std::int64_t i = 0; i < kCount; ++i) {
            items.push_back(store.Make(i));
            addresses.push_back(items.back().get());
        }
        EXPECT_EQ(CountedItem::live, kCount);
        // A step of 97 spot-checks objects spread over the whole range instead of asserting on all
        // of them.
        for (std::int64_t i = 0; i < kCount; i += 97) {
            ASSERT_EQ(items[static_cast<std::size_t>(i)].get(), addresses[static_cast<std::size_t>(i)]);
            ASSERT_EQ(items[static_cast<std::size_t>(i)]->value, i);
        }
        // Erasing moves the remaining pointers to the front of the vector but not the objects they
        // point to, so the front now holds the value kCount / 2.
        items.erase(items.begin(), items.begin() + kCount / 2);
        EXPECT_EQ(CountedItem::live, kCount - kCount / 2);
        EXPECT_EQ(items.front()->value, kCount / 2);
    }
    EXPECT_EQ(CountedItem::live, 0);
}

TEST(BlockStore, ReleasedAndRefusedRoomIsUsedAgain) {
    TBlockStore<CountedItem> store;
    auto first = store.Make(1);
    auto second = store.Make(2);
    // Kept only to compare addresses; the object there is gone after the reset.
    const CountedItem* room = first.get();
    first.reset();
    EXPECT_THROW(store.Make(-1), std::invalid_argument);
    // Lands in the first object's room only if the refused Make gave that room back. Had it kept
    // it, the address compared below would differ.
    auto third = store.Make(3);
    EXPECT_EQ(third.get(), room);
    EXPECT_EQ(third->value, 3);
    EXPECT_EQ(second->value, 2);
    EXPECT_EQ(CountedItem::live, 2);
}

TEST(BlockStore, AVectorOnStoreBlocksGrowsPastHugeBlocksAndRefusesWhatCannotBeCounted) {
    std::vector<std::int64_t, TStoreBlockAllocator<std::int64_t>> values;
    constexpr std::int64_t kCount = 3 * kHugeBlockBytes / sizeof(std::int64_t);
    for (std::int64_t i = 0; i < kCount; ++i)
        values.push_back(i);
    // Counted and checked once, so a broken vector gives one failure and not one for each element.
    std::int64_t mismatches = 0;
    for (std::int64_t i = 0; i < kCount; ++i)
        mismatches += values[static_cast<std::size_t>(i)] != i ? 1 : 0;
    EXPECT_EQ(mismatches, 0);
    TStoreBlockAllocator<std::int64_t> allocator;
    // SIZE_MAX / 4 elements of 8 bytes come to about twice what a size_t can hold. The allocator
    // has to refuse the count, as a wrapped product would yield a block far too small.
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
}

namespace Qmx::Testing::blockstore {
namespace {

// Counts the live ones of its own thread; Bytes is its store's slot size.
template <std::size_t Bytes>
struct ThreadItem {
    // The count belongs to the calling function and is touched by one thread only, so a plain
    // integer is enough.
    ThreadItem(std::int64_t v, std::int64_t& liveCount) : value(v), live(&liveCount) { ++*live; }
    ThreadItem(const ThreadItem&) = delete;
    ThreadItem& operator=(const ThreadItem&) = delete;
    ~ThreadItem() { --*live; }
    std::int64_t value;
    std::int64_t* live;
    // Fills the object up to Bytes: with 8-byte pointers, 64 leaves 48 bytes of padding. Bytes
    // must be larger than the two members together.
    char padding[Bytes - sizeof(std::int64_t) - sizeof(std::int64_t*)] = {};
};

// Fills a few huge blocks, releases every other object and makes as many again in their room;
// the count of objects not as made, not destroyed or destroyed twice.
template <std::size_t Bytes>
std::int64_t faultsOfAFilledStore(std::int64_t firstValue) {
    static_assert(sizeof(ThreadItem<Bytes>) == Bytes);
    // Outside the inner scope because the destructors that run at its end still write to it; it
    // must be back at 0 afterwards.
    std::int64_t live = 0;
    std::int64_t faults = 0;
    {
        TBlockStore<ThreadItem<Bytes>> store;
        std::vector<typename TBlockStore<ThreadItem<Bytes>>::Pointer> items;
        const auto count = static_cast<std::size_t>(3 * kHugeBlockBytes / Bytes);
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(store.Make(firstValue + static_cast<std::int64_t>(i), live));
        for (std::size_t i = 0; i < count; i += 2)
            items[i].reset();
        // The even places get the values they had before, while the odd objects were never
        // touched. An object made over a living neighbour would therefore show up as a wrong value
        // in the check that follows.
        for (std::size_t i = 0; i < count; i += 2)
            items[i] = store.Make(firstValue + static_cast<std::int64_t>(i), live);
        for (std::size_t i = 0; i < count; ++i)
            faults += items[i]->value != firstValue + static_cast<std::int64_t>(i);
        // A destructor that was skipped or ran twice shows here as a count that does not match.
        faults += live != static_cast<std::int64_t>(count);
    }
    return faults + (live != 0);
}

TEST(BlockStore, StoresOfSeveralSizesFilledOnSeveralThreadsAtOnceKeepTheirObjects) {
    constexpr int kThreads = 4;
    std::vector<std::int64_t> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            // Gives the threads value ranges far apart, so an object that two threads' stores both
            // wrote to shows a wrong value.
            const std::int64_t firstValue = std::int64_t{t} << 32;
            // Even threads use slots of 64 bytes and odd ones 320, two threads for either size;
            // then all four use 128. Each writes only its own element of faults, so no lock is
            // needed.
            faults[static_cast<std::size_t>(t)] =
                (t % 2 == 0 ? faultsOfAFilledStore<64>(firstValue) : faultsOfAFilledStore<320>(firstValue)) +
                faultsOfAFilledStore<128>(firstValue);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<std::int64_t>(kThreads, 0));
}

}  // namespace
}  // namespace Qmx::Testing::blockstore
