#pragma once
// TDateTime counts days since 1899-12-30; the fraction is the time of day. Before that day the
// whole part is negative and the fraction still counts forward from midnight (-1.25 is
// 1899-12-29 06:00), as the files from installations on Windows store it.
#include <cstdint>

using TDateTime = double;

struct TDateTimeParts {
    std::int32_t Year = 1899;
    std::int32_t Month = 12;
    std::int32_t Day = 30;
    std::int32_t Hour = 0;
    std::int32_t Minute = 0;
    std::int32_t Second = 0;
    std::int32_t Millisecond = 0;
};

// False for a field out of its range (years 1..9999, a day the month does not have, ...).
bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& value);
// Milliseconds are rounded to the nearest; a value rounding up to midnight counts as the next day.
// False for NaN and values outside the years 1..9999.
bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts);

// 1900-01-01 00:00:00: what the import formats and the file times give for "no date".
inline constexpr TDateTime kNoDate = 2.0;

// Seconds since 1970-01-01 UTC as a date-time in UTC.
TDateTime UnixTimeToDateTime(std::int64_t seconds, std::int32_t milliseconds = 0);

TDateTime Now();     // local time, to the millisecond
TDateTime NowUtc();  // what file times (GetFileWriteTime) are compared with
