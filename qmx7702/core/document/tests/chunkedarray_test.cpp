/*
 * Exercises the chunked array as it grows, is copied, moved and cleared, and when an append fails.
 * CountedItem supplies the evidence: its address shows whether an object was moved, its value
 * whether it is the right one, and its live count whether any was lost or left over. The tests
 * fill their arrays through one helper that can also record the addresses.
 */
#include "core/document/chunkedarray.h"
#include "core/document/tests/counted_item.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace Qmx::Testing::chunkedarray {
namespace {

using Array = TChunkedArray<CountedItem>;

// Appends the values 0 to count - 1, so in an array that was empty the value equals the index. The
// addresses are taken at the moment of appending, before later growth.
void fill(Array& array, std::int64_t count, std::vector<const CountedItem*>* addresses = nullptr) {
    for (std::int64_t i = 0; i < count; ++i) {
        const CountedItem& added = array.Append(i);
        if (addresses)
            addresses->push_back(&added);
    }
}

TEST(ChunkedArray, ObjectsKeepTheirIndexAndAddressWhileTheListGrows) {
    // Growing from no reserve, exact powers of two and counts just around them, and counts a first
    // chunk is rounded up for (to three significant bits), across many chunks.
    for (const std::size_t reserved : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4},
                                       std::size_t{5}, std::size_t{9}, std::size_t{17}, std::size_t{1000},
                                       std::size_t{1025}, std::size_t{1100}}) {
        {
            Array array;
            array.Reserve(reserved);
            std::vector<const CountedItem*> addresses;
            fill(array, 5000, &addresses);
            ASSERT_EQ(array.Size(), 5000u) << reserved;
            for (std::size_t i = 0; i < array.Size(); ++i) {
                // The address dates from when the element was added, so any later growth that
                // moved it would fail here.
                ASSERT_EQ(&array[i], addresses[i]) << reserved << " " << i;
                ASSERT_EQ(array[i].value, static_cast<std::int64_t>(i)) << reserved;
            }
            EXPECT_EQ(&array.Back(), addresses.back());
            // Exactly one object per element: growth left no extra copies behind.
            EXPECT_EQ(CountedItem::live, 5000);
        }
        EXPECT_EQ(CountedItem::live, 0) << reserved;
    }
}

TEST(ChunkedArray, CopiesAreDeepAndMovesKeepTheObjects) {
    Array original;
    fill(original, 37);
    Array copied(original);
    ASSERT_EQ(copied.Size(), 37u);
    // Different addresses show a deep copy; the changes to the copy below must then leave the
    // original at 37 elements and its last value at 36.
    EXPECT_NE(&copied[0], &original[0]);
    copied[36].value = -1;
    copied.Append(99);
    EXPECT_EQ(original[36].value, 36);
    EXPECT_EQ(original.Size(), 37u);

    // Followed through a move construction and a move assignment: the same address at the end
    // means the objects changed owner without being moved themselves.
    const CountedItem* last = &copied.Back();
    Array moved(std::move(copied));
    EXPECT_EQ(&moved.Back(), last);
    EXPECT_EQ(moved.Size(), 38u);

    Array assigned;
    fill(assigned, 3);
    assigned = original;
    EXPECT_EQ(assigned.Size(), 37u);
    EXPECT_EQ(assigned[20].value, 20);
    assigned = std::move(moved);
    EXPECT_EQ(&assigned.Back(), last);
    // 37 in original and 38 in assigned, which came from copied by way of moved. The 3 and then 37
    // objects that assigned held before are destroyed, and the arrays moved from hold none.
    EXPECT_EQ(CountedItem::live, 37 + 38);
}

TEST(ChunkedArray, AFailedAppendAddsNothingAndClearStartsAfresh) {
    Array array;
    // Two elements fill the reserved first chunk exactly, so the failing append comes just where
    // new memory is needed.
    array.Reserve(2);
    fill(array, 2);
    EXPECT_THROW(array.Append(-1), std::invalid_argument);  // would open the second chunk
    EXPECT_EQ(array.Size(), 2u);
    // The same place is tried again: after the failure the array must still accept an element at
    // index 2.
    array.Append(2);
    EXPECT_EQ(array[2].value, 2);

    array.Clear();
    EXPECT_TRUE(array.Empty());
    EXPECT_EQ(CountedItem::live, 0);
    array.Reserve(1);  // taken again after Clear
    fill(array, 3);
    EXPECT_EQ(array[2].value, 2);

    Array huge;
    // Reserve has to accept the number without throwing; the refusal is expected from the first
    // Append, which must leave the array empty.
    huge.Reserve(SIZE_MAX);
    EXPECT_THROW(huge.Append(1), std::bad_array_new_length);
    EXPECT_TRUE(huge.Empty());
}

}  // namespace
}  // namespace Qmx::Testing::chunkedarray
