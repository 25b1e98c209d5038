/*
 * Checks the date texts used for stamps, file dates, exports and imports. Most tests install
 * British regional settings first, because their separators and field order differ from the fixed
 * formats; text built or read with the wrong settings then fails to match. The last test reads its
 * format lines through the global DataFile, so it opens and closes a session.
 */
#include "core/base/datestamps.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/datafile.h"
#include "core/base/datetimetext.h"
#include "core/tests/support/encoded_datetime.h"
#include "core/tests/support/scoped_format_settings.h"
#include "core/tests/support/temp_dir.h"

namespace {

// "#" stands for a digit, anything else for itself.
bool hasShape(const std::string& text, const std::string& shape) {
    // Needed before the loop, which indexes shape with the positions of text.
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == '#' ? !digit : text[i] != shape[i])
            return false;
    }
    return true;
}

// Regional settings unlike the fixed file formats, so that a routine using the wrong ones shows.
TFormatSettings britishSettings() {
    TFormatSettings settings;
    settings.DecimalSeparator = ",";
    settings.DateSeparator = "/";
    settings.TimeSeparator = ".";
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.LongTimeFormat = "hh:nn:ss";
    return settings;
}

}  // namespace

TEST(DateStamps, NowStampsHaveFixedSeparators) {
    ScopedFormatSettings regional(britishSettings());
    EXPECT_TRUE(hasShape(LogFileStamp(), "####-##-##_##-##-##")) << LogFileStamp();
    EXPECT_TRUE(hasShape(LogLineStamp(), "##:##:##.###")) << LogLineStamp();
    EXPECT_TRUE(hasShape(DateTimeStampNow(), "########-######")) << DateTimeStampNow();
    TDateTime moment = 0.0;
    // The 999 ms show that the stamp cuts off the fraction; rounding would give 040510.
    ASSERT_TRUE(TryEncodeDateTime({2026, 3, 7, 4, 5, 9, 999}, moment));
    EXPECT_EQ(DateTimeStamp(moment), "20260307-040509");  // the second is not rounded up
}

TEST(DateStamps, FileDatesIgnoreTheRegionalSettings) {
    ScopedFormatSettings regional(britishSettings());
    EXPECT_EQ(DateTimeToFileText(encodedDateTime(2017, 5, 3, 14, 5, 7)), "2017.05.03 14:05:07");
    // Exact midnight is written as the date alone, and the reader below takes that form back as
    // midnight.
    EXPECT_EQ(DateTimeToFileText(encodedDateTime(2017, 5, 3)), "2017.05.03");
    TDateTime value = NAN;
    ASSERT_TRUE(FileTextToDateTime("2017.05.03 14:05:07", value));
    EXPECT_EQ(value, encodedDateTime(2017, 5, 3, 14, 5, 7));
    ASSERT_TRUE(FileTextToDateTime("2017.05.03", value));
    EXPECT_EQ(value, encodedDateTime(2017, 5, 3));
    // The same moment in the regional form must be refused, or the reader would be using the
    // regional settings.
    EXPECT_FALSE(FileTextToDateTime("03/05/2017 14.05.07", value));
}

TEST(DateStamps, LocaleTextsFollowTheRegionalSettings) {
    ScopedFormatSettings regional(britishSettings());
    const TDateTime value = encodedDateTime(2017, 5, 3, 14, 5, 7);
    EXPECT_EQ(DateTimeToExportText(value), "03/05/2017 14.05.07");
    EXPECT_EQ(DateTimeToXmlText(value), DateTimeToExportText(value));
    EXPECT_EQ(DateTimeToDisplayText(encodedDateTime(2017, 5, 3)), "03/05/2017");
}

TEST(DateStamps, ImportedDateAndTimeTakeTheirSeparatorsFromTheTexts) {
    ScopedFormatSettings regional(britishSettings());  // not year-month-day: must not matter
    const struct {
        const char* date;
        const char* time;
        TDateTime expected;
    } cases[] = {
        {"2017-05-03", "14h05", encodedDateTime(2017, 5, 3, 14, 5)},
        {"2017/05/03", "14:05:07", encodedDateTime(2017, 5, 3, 14, 5, 7)},
        {" 2017.5.3 ", " 14.05.07 ", encodedDateTime(2017, 5, 3, 14, 5, 7)},
        {"", "14:05", kNoDate},
        {"2017-05-03", "  ", kNoDate},
        {"20170503", "14:05", kNoDate},  // all digits
        {"2017-05-03", "1405", kNoDate},
    };
    // ParseDateAndTime returns true for a blank or separator-free field and gives kNoDate, so a
    // missing date is no import error; false is kept for text that has separators but makes no
    // valid date.
    for (const auto& c : cases) {
        // NAN equals nothing, so the comparison fails if the call leaves value unset.
        TDateTime value = NAN;
        EXPECT_TRUE(ParseDateAndTime(c.date, c.time, value)) << c.date << " " << c.time;
        EXPECT_EQ(value, c.expected) << c.date << " " << c.time;
    }
}

TEST(DateStamps, ImportedTextThatIsNoDateFails) {
    TDateTime value = NAN;
    EXPECT_FALSE(ParseDateAndTime("03-05-2017", "14:05", value));  // day first
    EXPECT_FALSE(ParseDateAndTime("2017-05-03", "14:05 Uhr", value));
    // Well formed, but February has no day 30.
    EXPECT_FALSE(ParseDateAndTime("2017-02-30", "14:05", value));
    EXPECT_FALSE(ParseDateAndTime("May 3, 2017", "14:05", value));
}

TEST(DateStamps, OldDateFormatsComeFromTwoAnsiLines) {
    ScopedFormatSettings regional(britishSettings());
    TempDir dir;
    // Two pairs of date and time formats; each successful ReadOldDateFormat call consumes one
    // pair, so the calls below depend on their order. The blanks around the first format must be
    // trimmed.
    writeFileBytes(dir.file("old.qvm"), " dd.MM.yyyy \r\nHH:mm:ss\r\nyyyyMMdd\r\nh:mm:ss AMPM\r\n");
    DataFile.Assign(dir.file("old.qvm"));
    ASSERT_TRUE(DataFile.Reset());

    TFormatSettings settings;
    ASSERT_TRUE(ReadOldDateFormat(settings));
    EXPECT_EQ(settings.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(settings.DateSeparator, ".");
    EXPECT_EQ(settings.LongTimeFormat, "HH:mm:ss");
    EXPECT_EQ(settings.TimeSeparator, ":");
    EXPECT_EQ(settings.DecimalSeparator, ",");  // the rest are the regional settings
    EXPECT_EQ(settings.TwoDigitYearCenturyWindow, 50);
    TDateTime value = NAN;
    ASSERT_TRUE(TextToDateTime("03.05.2017 14:05:07", settings, value));
    EXPECT_EQ(value, encodedDateTime(2017, 5, 3, 14, 5, 7));

    ASSERT_TRUE(ReadOldDateFormat(settings));
    EXPECT_EQ(settings.DateSeparator, " ");  // no character below "A"
    EXPECT_EQ(settings.TimeSeparator, ":");
    // Without a separator in the date, the digits are split by the format's widths: 2017, 05, 03.
    ASSERT_TRUE(TextToDateTime("20170503 2:05:07 PM", settings, value));
    EXPECT_EQ(value, encodedDateTime(2017, 5, 3, 14, 5, 7));

    // Both pairs are used up, so the call must fail rather than report the previous settings
    // again.
    EXPECT_FALSE(ReadOldDateFormat(settings));  // the file ends
    DataFile.Close();
}
