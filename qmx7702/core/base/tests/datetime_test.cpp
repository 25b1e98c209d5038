/*
 * Tests the conversion between calendar fields and TDateTime, a double that counts days, with the
 * time of day as the fraction. Fixed day numbers pin the scale, round trips and out-of-range
 * values pin the limits, and the last test compares local time with UTC under a forced time zone.
 */
#include "core/base/datetime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/tests/support/encoded_datetime.h"

namespace {

constexpr double kSecond = 1.0 / 86400;

void expectParts(TDateTime value, const TDateTimeParts& expected) {
    TDateTimeParts parts;
    ASSERT_TRUE(TryDecodeDateTime(value, parts)) << value;
    EXPECT_EQ(parts.Year, expected.Year) << value;
    EXPECT_EQ(parts.Month, expected.Month) << value;
    EXPECT_EQ(parts.Day, expected.Day) << value;
    EXPECT_EQ(parts.Hour, expected.Hour) << value;
    EXPECT_EQ(parts.Minute, expected.Minute) << value;
    EXPECT_EQ(parts.Second, expected.Second) << value;
    EXPECT_EQ(parts.Millisecond, expected.Millisecond) << value;
}

// Runs with the given TZ and puts the previous one back.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        // The old value is copied because setenv may invalidate the pointer from getenv.
        if (const char* old = std::getenv("TZ"))
            saved_ = old, hadZone_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        hadZone_ ? setenv("TZ", saved_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }

  private:
    std::string saved_;
    bool hadZone_ = false;
};

}  // namespace

TEST(DateTime, CountsDaysSince1899December30) {
    EXPECT_EQ(encodedDateTime(1899, 12, 30), 0);
    EXPECT_EQ(encodedDateTime(1900, 1, 1), kNoDate);
    EXPECT_EQ(encodedDateTime(2017, 5, 3), 42858);
    EXPECT_DOUBLE_EQ(encodedDateTime(2017, 5, 3, 18), 42858.75);
    // Day -1 with a quarter day is stored as -1.25, not -0.75: the sign belongs to the whole days
    // and the fraction is read as a magnitude.
    EXPECT_DOUBLE_EQ(encodedDateTime(1899, 12, 29, 6), -1.25);  // the time counts forward before day 0 too
    EXPECT_EQ(encodedDateTime(1, 1, 1), -693593);
}

TEST(DateTime, DecodesWhatItEncodes) {
    for (const TDateTimeParts parts :
         {TDateTimeParts{2017, 5, 3, 14, 5, 7, 123}, TDateTimeParts{1899, 12, 29, 6},
          TDateTimeParts{2000, 2, 29, 23, 59, 59, 999}, TDateTimeParts{1, 1, 1},
          TDateTimeParts{9999, 12, 31, 23, 59, 59, 999}})
        expectParts(encodedDateTime(parts.Year, parts.Month, parts.Day, parts.Hour, parts.Minute, parts.Second,
                           parts.Millisecond),
                    parts);
}

TEST(DateTime, RoundsToTheMillisecondIntoTheNextDay) {
    // About 9 microseconds before midnight; rounding to the millisecond must carry into the date,
    // not give 24:00.
    expectParts(42858 + 0.9999999999, {2017, 5, 4});
    // 0.4 ms past noon rounds down.
    expectParts(42858 + 0.5 + 0.4 / 86400000, {2017, 5, 3, 12});
}

TEST(DateTime, RejectsFieldsOutOfRange) {
    TDateTime value = 0;
    for (const TDateTimeParts parts :
         {TDateTimeParts{2017, 2, 29}, TDateTimeParts{2017, 13, 1}, TDateTimeParts{2017, 0, 1},
          TDateTimeParts{2017, 4, 31}, TDateTimeParts{2017, 1, 0}, TDateTimeParts{0, 1, 1},
          TDateTimeParts{10000, 1, 1}, TDateTimeParts{2017, 1, 1, 24}, TDateTimeParts{2017, 1, 1, 0, 60},
          TDateTimeParts{2017, 1, 1, 0, 0, 60}, TDateTimeParts{2017, 1, 1, 0, 0, 0, 1000}})
        EXPECT_FALSE(TryEncodeDateTime(parts, value)) << parts.Year << "-" << parts.Month << "-" << parts.Day;
    TDateTimeParts parts;
    EXPECT_FALSE(TryDecodeDateTime(NAN, parts));
    EXPECT_FALSE(TryDecodeDateTime(INFINITY, parts));
    // The last day of year 9999 is 2958465 and year 1 starts at -693593, so this value and the
    // next lie outside.
    EXPECT_FALSE(TryDecodeDateTime(3e6, parts));
    EXPECT_FALSE(TryDecodeDateTime(-7e5, parts));
}

TEST(DateTime, UnixTimeIsCountedFrom1970InUtc) {
    EXPECT_EQ(UnixTimeToDateTime(0), 25569);
    expectParts(UnixTimeToDateTime(1493820307), {2017, 5, 3, 14, 5, 7});
    // One second before 1970 falls on the previous day; a negative count must borrow from the
    // date.
    expectParts(UnixTimeToDateTime(-1), {1969, 12, 31, 23, 59, 59});
    expectParts(UnixTimeToDateTime(1493820307, 250), {2017, 5, 3, 14, 5, 7, 250});
}

TEST(DateTime, NowIsLocalAndNowUtcIsNot) {
    // In a TZ text the offset is what must be added to get UTC, hence the minus for east.
    ScopedTimeZone zone("XYZ-3");  // three hours east of Greenwich, no daylight saving
    const TDateTime utc = NowUtc();
    // The clock is read separately for each value, so two seconds of difference are allowed.
    EXPECT_NEAR(utc, UnixTimeToDateTime(std::time(nullptr)), 2 * kSecond);
    EXPECT_NEAR(Now() - utc, 3.0 / 24, 2 * kSecond);
}
