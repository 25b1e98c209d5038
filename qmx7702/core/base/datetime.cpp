/*
 * Converts between day numbers with a fraction and calendar fields, and reads the clock in local
 * time or UTC. Encoding checks the fields and joins a day count with the milliseconds of that day;
 * decoding splits them again. The UTC path starts from seconds since 1970 and ends in the same
 * joining step, so both clocks give values on one scale.
 */
#include "core/base/datetime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

namespace {

namespace chr = std::chrono;

constexpr std::int64_t kMillisecondsPerDay = 86400000;
constexpr std::int64_t kSecondsPerDay = 86400;
// Days from 1899-12-30 to 1970-01-01.
constexpr std::int64_t kUnixEpochDay = 25569;

chr::sys_days dayZero() {
    return chr::sys_days(chr::year(1899) / 12 / 30);
}

// For a negative day the time is subtracted, which keeps the whole part equal to the day: day -2
// at noon is -2.5, while adding would give -1.5, noon of day -1.
TDateTime combine(std::int64_t day, std::int64_t millisecondOfDay) {
    const double time = static_cast<double>(millisecondOfDay) / kMillisecondsPerDay;
    return day < 0 ? static_cast<double>(day) - time : static_cast<double>(day) + time;
}

// C++ division cuts toward zero; this rounds down, so -1 second divided by a day gives day -1 and
// not day 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

}  // namespace

bool TryEncodeDateTime(const TDateTimeParts& parts, TDateTime& value) {
    if (parts.Year < 1 || parts.Year > 9999 || parts.Month < 1 || parts.Month > 12)
        return false;
    // The chrono date can hold a day its month lacks, and ok() then rejects it, leap years
    // included. The maximum keeps a negative day from turning into a huge unsigned number.
    const chr::year_month_day date{chr::year(parts.Year), chr::month(static_cast<unsigned>(parts.Month)),
                                   chr::day(static_cast<unsigned>(std::max(parts.Day, 0)))};
    if (parts.Day < 1 || !date.ok())
        return false;
    if (parts.Hour < 0 || parts.Hour > 23 || parts.Minute < 0 || parts.Minute > 59 || parts.Second < 0 ||
        parts.Second > 59 || parts.Millisecond < 0 || parts.Millisecond > 999)
        return false;
    const std::int64_t day = (chr::sys_days(date) - dayZero()).count();
    const std::int64_t millisecond =
        ((parts.Hour * 60 + parts.Minute) * 60 + parts.Second) * std::int64_t{1000} + parts.Millisecond;
    value = combine(day, millisecond);
    return true;
}

bool TryDecodeDateTime(TDateTime value, TDateTimeParts& parts) {
    constexpr double kFirstDay = -693593;  // 0001-01-01
    constexpr double kLastDay = 2958466;   // 10000-01-01
    // Written as a negated range so that NaN, which fails every comparison, is refused. The lower
    // bound is one day further down because noon of the first day is -693593.5.
    if (!(value > kFirstDay - 1 && value < kLastDay))
        return false;
    double whole = 0;
    // Both parts carry the sign of the value, so the time is taken from the size of the fraction:
    // -1.25 gives day -1 and 21600000 ms, which is 06:00.
    const double fraction = std::modf(value, &whole);
    auto day = static_cast<std::int64_t>(whole);
    auto millisecond = static_cast<std::int64_t>(std::nearbyint(std::fabs(fraction) * kMillisecondsPerDay));
    if (millisecond == kMillisecondsPerDay) {
        millisecond = 0;
        day += value < 0 ? -1 : 1;
    }
    const chr::year_month_day date{dayZero() + chr::days(day)};
    // Checked again after rounding, since the last instant of 9999 can round up into year 10000.
    // The parts are written only past this point.
    if (static_cast<int>(date.year()) < 1 || static_cast<int>(date.year()) > 9999)
        return false;
    parts.Year = static_cast<int>(date.year());
    parts.Month = static_cast<std::int32_t>(static_cast<unsigned>(date.month()));
    parts.Day = static_cast<std::int32_t>(static_cast<unsigned>(date.day()));
    // 45296789 ms splits into 12:34:56.789.
    parts.Millisecond = static_cast<std::int32_t>(millisecond % 1000);
    parts.Second = static_cast<std::int32_t>(millisecond / 1000 % 60);
    parts.Minute = static_cast<std::int32_t>(millisecond / 60000 % 60);
    parts.Hour = static_cast<std::int32_t>(millisecond / 3600000);
    return true;
}

TDateTime UnixTimeToDateTime(std::int64_t seconds, std::int32_t milliseconds) {
    // One second before 1970 gives day -1 and second 86399, that is 1969-12-31 23:59:59.
    const std::int64_t day = floorDiv(seconds, kSecondsPerDay);
    const std::int64_t secondOfDay = seconds - day * kSecondsPerDay;
    return combine(day + kUnixEpochDay, secondOfDay * 1000 + milliseconds);
}

TDateTime Now() {
    const auto now = chr::system_clock::now();
    const std::time_t seconds = chr::system_clock::to_time_t(now);
    const auto milliseconds = chr::duration_cast<chr::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // When the local time cannot be worked out, UTC takes its place.
    if (!localtime_r(&seconds, &local))
        return NowUtc();
    // tm counts years from 1900 and months from 0. A leap second may show as 60, which the encoder
    // would refuse, so it is held at 59.
    TDateTimeParts parts{local.tm_year + 1900,
                         local.tm_mon + 1,
                         local.tm_mday,
                         local.tm_hour,
                         local.tm_min,
                         std::min(local.tm_sec, 59),
                         static_cast<std::int32_t>(milliseconds)};
    TDateTime value = 0;
    return TryEncodeDateTime(parts, value) ? value : NowUtc();
}

TDateTime NowUtc() {
    const auto sinceEpoch =
        chr::duration_cast<chr::milliseconds>(chr::system_clock::now().time_since_epoch());
    const std::int64_t ms = sinceEpoch.count();
    // Rounding down keeps the remaining milliseconds within 0..999 for a clock before 1970 too.
    const std::int64_t seconds = floorDiv(ms, 1000);
    return UnixTimeToDateTime(seconds, static_cast<std::int32_t>(ms - seconds * 1000));
}
