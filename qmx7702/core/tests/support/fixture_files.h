#pragma once
// What tests over the checked-in fixture files share: their paths and the dates they carry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/base/datetime.h"

inline std::string dataFile(const std::string& name) {
    return std::string(QMX_CORE_TEST_DATA) + "/" + name;
}

inline TDateTime at(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour = 0,
                    std::int32_t minute = 0, std::int32_t second = 0, std::int32_t millisecond = 0) {
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDateTime({year, month, day, hour, minute, second, millisecond}, value));
    return value;
}
