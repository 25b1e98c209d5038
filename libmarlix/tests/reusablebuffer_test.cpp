/*
 * Checks that a returned loan's bytes are lent again, uncleared, to a borrower they are large
 * enough for, while loans that overlap in time get separate memory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "base/reusablebuffer.h"

using Marlix::Common::ReusableBuffer;

TEST(ReusableBuffer, LendsTheSameBytesAgainWhileTheyFit) {
    ReusableBuffer buffer;
    unsigned char* first = nullptr;
    {
        const ReusableBuffer::Loan loan = buffer.borrow(1000);
        first = loan.data();
        std::memset(first, 0xA5, 1000);
    }
    {
        const ReusableBuffer::Loan smaller = buffer.borrow(600);
        EXPECT_EQ(smaller.data(), first);
        EXPECT_EQ(smaller.data()[599], 0xA5) << "lent as left, not cleared";
    }
    // More than the 1000 bytes lent before, so the buffer must provide more; the fill below
    // touches all 4000.
    const ReusableBuffer::Loan larger = buffer.borrow(4000);
    EXPECT_NE(larger.data(), nullptr);
    std::memset(larger.data(), 0, 4000);
}

TEST(ReusableBuffer, ASecondBorrowerWhileTheBytesAreOutGetsItsOwn) {
    ReusableBuffer buffer;
    const ReusableBuffer::Loan first = buffer.borrow(256);
    const ReusableBuffer::Loan second = buffer.borrow(256);
    EXPECT_NE(first.data(), second.data());
    std::memset(first.data(), 1, 256);
    std::memset(second.data(), 2, 256);
    // The later fill with 2 must not have reached these bytes.
    EXPECT_EQ(first.data()[255], 1);
}
