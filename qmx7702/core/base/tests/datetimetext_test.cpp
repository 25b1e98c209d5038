/*
 * Tests writing and reading date-times with format codes and explicit TFormatSettings. Expected
 * values are built by encodedDateTime, so a text is checked against the number and not just
 * against its own inverse. The reading tests cover lenient input, rejected input, which leaves the
 * result untouched, and formats whose text would be ambiguous and so are not read at all.
 */
#include "core/base/datetimetext.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/tests/support/encoded_datetime.h"

namespace {

// Hour 14 and the single-digit day, month, minute, second and milliseconds make padding and the
// 12-hour forms visible.
const TDateTime kAfternoon = encodedDateTime(2017, 5, 3, 14, 5, 7, 9);

// The "/" in the date format is only a place for DateSeparator, so dates are written as
// 2017.05.03.
TFormatSettings dottedSettings() {
    TFormatSettings settings;
    settings.DateSeparator = ".";
    settings.TimeSeparator = ":";
    settings.ShortDateFormat = "yyyy/mm/dd";
    settings.LongTimeFormat = "hh:nn:ss";
    settings.TwoDigitYearCenturyWindow = 50;
    return settings;
}

int currentYear() {
    TDateTimeParts parts;
    EXPECT_TRUE(TryDecodeDateTime(Now(), parts));
    return parts.Year;
}

}  // namespace

TEST(DateTimeText, FormatCodes) {
    TFormatSettings settings;
    settings.DateSeparator = "/";
    settings.TimeSeparator = ".";
    const struct {
        const char* format;
        const char* expected;
    } cases[] = {
        {"yyyy-mm-dd_hh-nn-ss", "2017-05-03_14-05-07"},
        {"yyyymmdd-hhnnss", "20170503-140507"},
        {"d/m/yy", "3/5/17"},
        {"y", "17"},
        {"hh:nn:ss.zzz", "14.05.07.009"},  // ":" is the time separator, "." stands for itself
        {"h:n:s.z", "14.5.7.9"},
        {"DD.MM.YYYY HH:mm", "03.05.2017 14.05"},  // case-insensitive; m after h is minutes
        {"h:nn AMPM", "2.05 PM"},
        {"h:nn am/pm", "2.05 pm"},
        {"hh a/p", "02 p"},
        {"yyyy 'm/d' \"hh\" mm", "2017 m/d hh 05"},  // quoted text stands as written
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, kAfternoon, settings), c.expected) << c.format;
    // Hour 0 and hour 12 are both written as 12 on a 12-hour clock; only the suffix differs.
    EXPECT_EQ(FormatDateTime("h AMPM", encodedDateTime(2017, 5, 3), settings), "12 AM");
    EXPECT_EQ(FormatDateTime("h AMPM", encodedDateTime(2017, 5, 3, 12), settings), "12 PM");
    EXPECT_EQ(FormatDateTime("yyyy", NAN, settings), "");
}

TEST(DateTimeText, DateAloneAtExactlyMidnight) {
    const TFormatSettings settings = dottedSettings();
    EXPECT_EQ(DateTimeToText(encodedDateTime(2017, 5, 3), settings), "2017.05.03");
    EXPECT_EQ(DateTimeToText(kAfternoon, settings), "2017.05.03 14:05:07");
    // One millisecond past midnight the time is written, although it shows as zero; what counts is
    // the value, not the text.
    EXPECT_EQ(DateTimeToText(encodedDateTime(2017, 5, 3, 0, 0, 0, 1), settings), "2017.05.03 00:00:00");
}

TEST(DateTimeText, ReadsWhatItWrites) {
    const TFormatSettings settings = dottedSettings();
    // Whole seconds only, because the format writes no milliseconds and the exact comparison would
    // fail.
    for (const TDateTime value :
         {encodedDateTime(2017, 5, 3), encodedDateTime(2017, 5, 3, 14, 5, 7), encodedDateTime(1899, 12, 29, 6)}) {
        TDateTime read = NAN;
        EXPECT_TRUE(TextToDateTime(DateTimeToText(value, settings), settings, read)) << value;
        EXPECT_EQ(read, value);
    }
}

TEST(DateTimeText, ReadingIsLenientAboutDigitsBlanksAndSeconds) {
    const TFormatSettings settings = dottedSettings();
    const struct {
        const char* text;
        TDateTime expected;
    } cases[] = {
        {"2017.5.3", encodedDateTime(2017, 5, 3)},
        {"  2017.05.03   14:05  ", encodedDateTime(2017, 5, 3, 14, 5)},
        {"2017.05.03 14:5:7", encodedDateTime(2017, 5, 3, 14, 5, 7)},
    };
    for (const auto& c : cases) {
        TDateTime value = NAN;
        EXPECT_TRUE(TextToDateTime(c.text, settings, value)) << c.text;
        EXPECT_EQ(value, c.expected) << c.text;
    }
}

TEST(DateTimeText, RejectsWhatDoesNotFitTheFormats) {
    const TFormatSettings settings = dottedSettings();
    for (const char* text :
         {"", "2017", "2017.13.01", "2017.02.29", "2017-05-03", "2017.05.03x", "2017.05.03 25:00:00",
          "2017.05.03 14", "2017.05.03 14:05:07:01", "2017.05.03T14:05"}) {
        // 42 is a marker: a failed read must leave the caller's value alone.
        TDateTime value = 42;
        EXPECT_FALSE(TextToDateTime(text, settings, value)) << text;
        EXPECT_EQ(value, 42) << text;
    }
}

TEST(DateTimeText, NumbersWithoutSeparatorsAreToldApartByTheirWidths) {
    TFormatSettings settings;
    // With full-width codes the reader can take four, two and two digits for the date and two each
    // for the time.
    settings.ShortDateFormat = "yyyymmdd";
    settings.LongTimeFormat = "hhnnss";
    TDateTime value = NAN;
    ASSERT_TRUE(TextToDateTime("20170503 140507", settings, value));
    EXPECT_EQ(value, encodedDateTime(2017, 5, 3, 14, 5, 7));
}

TEST(DateTimeText, TwoDigitYearsFollowTheCenturyWindow) {
    TFormatSettings settings;
    settings.DateSeparator = "/";
    settings.ShortDateFormat = "dd/mm/yy";
    settings.TwoDigitYearCenturyWindow = 50;
    // Taken from the clock because the window moves with the current year.
    const int year = currentYear();
    const auto read = [&](int twoDigits) {
        TDateTime value = NAN;
        EXPECT_TRUE(TextToDateTime("03/05/" + std::to_string(twoDigits % 100), settings, value));
        TDateTimeParts parts;
        EXPECT_TRUE(TryDecodeDateTime(value, parts));
        return parts.Year;
    };
    // In 2030 the window would start at 1980: 81 is read as 1981, while 79 falls before it and
    // becomes 2079, which is year + 49.
    EXPECT_EQ(read(year - 49), year - 49);  // inside the window: the past
    EXPECT_EQ(read(year - 51), year + 49);  // before it: the coming years
    settings.TwoDigitYearCenturyWindow = 0;
    EXPECT_EQ(read(year - 51), year / 100 * 100 + (year - 51) % 100);  // the current century
}

TEST(DateTimeText, ReadsTwelveHourTimes) {
    TFormatSettings settings;
    settings.DateSeparator = "/";
    settings.ShortDateFormat = "m/d/yyyy";
    settings.LongTimeFormat = "h:nn:ss AMPM";
    TDateTime value = NAN;
    ASSERT_TRUE(TextToDateTime("5/3/2017 2:05:07 PM", settings, value));
    EXPECT_EQ(value, encodedDateTime(2017, 5, 3, 14, 5, 7));
    // 12 am is hour 0, and the suffix is accepted in lower case too.
    ASSERT_TRUE(TextToDateTime("5/3/2017 12:00:01 am", settings, value));
    EXPECT_EQ(value, encodedDateTime(2017, 5, 3, 0, 0, 1));
    // Hour 13 has no place on a 12-hour clock, even though 13:00 would be a valid time.
    EXPECT_FALSE(TextToDateTime("5/3/2017 13:00:00 PM", settings, value));
}

TEST(DateTimeText, FormatsThatCannotBeReadBackReadNothing) {
    const struct {
        const char* dateFormat;
        const char* timeFormat;
        const char* dateSeparator;
        const char* text;  // what the formats wrote, and what would read as another date-time
    } cases[] = {
        {"dd/mm/yyyy", "hh:nn:zs", ".", "17.05.2024 14:03:95"},  // 9 ms, 5 s
        {"dd/mm/yyyy", "hnn", ".", "17.05.2024 205"},            // 2:05
        {"dd/mm/yyyy", "hh:n3", ".", "17.05.2024 14:53"},        // 14:05
        {"d/mm/yyyy", "hh:nn", "1", "3105110 14:05"},            // day 3, a digit for separator
        {"dd/mm/yyyy", "hh:nn yy", ".", "17.05.1950 14:05 50"},  // the year twice
    };
    // In the third format a literal 3 follows the unpadded minute, so 14:05 is written as 14:53
    // and could be read as minute 53. DateTimeFormatsReadable rejects the formats themselves, so
    // the read fails even for text they wrote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeFormat);
        TFormatSettings settings;
        settings.ShortDateFormat = c.dateFormat;
        settings.LongTimeFormat = c.timeFormat;
        settings.DateSeparator = c.dateSeparator;
        EXPECT_FALSE(DateTimeFormatsReadable(settings));
        TDateTime value = 42;
        EXPECT_FALSE(TextToDateTime(c.text, settings, value));
        EXPECT_EQ(value, 42);
    }
}

TEST(DateTimeText, ATwoDigitYearBeforeADigitReadsTwoDigits) {
    TFormatSettings settings;
    // The 3 is a literal after the year. A reader that took all leading digits would see year 173;
    // it must stop after two and then match the 3.
    settings.ShortDateFormat = "yy3.mm.dd";
    const TDateTime value = encodedDateTime(2017, 5, 3);
    ASSERT_EQ(DateTimeToText(value, settings), "173.05.03");
    TDateTime read = NAN;
    ASSERT_TRUE(TextToDateTime("173.05.03", settings, read));
    EXPECT_EQ(read, value);
}
