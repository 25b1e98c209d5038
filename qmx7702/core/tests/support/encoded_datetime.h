#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "core/base/datetime.h"

// The date and time of the parts; a date that does not exist fails the calling test.
inline TDateTime encodedDateTime(std::int32_t y, std::int32_t mo, std::int32_t d, std::int32_t h = 0,
                                 std::int32_t mi = 0, std::int32_t s = 0, std::int32_t ms = 0) {
    TDateTime value = NAN;
    EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, ms}, value));
    return value;
}
