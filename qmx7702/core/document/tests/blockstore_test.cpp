#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <vector>

#include "core/document/blockstore.h"
#include "core/document/tests/counted_item.h"

using Qmx::Testing::CountedItem;

TEST(BlockStore, ObjectsStayWhereTheyAreAndEachIsDestroyedOnce) {
    {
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
        for (std::int64_t i = 0; i < kCount; i += 97) {
            ASSERT_EQ(items[static_cast<std::size_t>(i)].get(), addresses[static_cast<std::size_t>(i)]);
            ASSERT_EQ(items[static_cast<std::size_t>(i)]->value, i);
        }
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
    const CountedItem* room = first.get();
    first.reset();
    EXPECT_THROW(store.Make(-1), std::invalid_argument);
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
    std::int64_t mismatches = 0;
    for (std::int64_t i = 0; i < kCount; ++i)
        mismatches += values[static_cast<std::size_t>(i)] != i ? 1 : 0;
    EXPECT_EQ(mismatches, 0);
    TStoreBlockAllocator<std::int64_t> allocator;
    EXPECT_THROW(static_cast<void>(allocator.allocate(SIZE_MAX / 4)), std::bad_array_new_length);
}
