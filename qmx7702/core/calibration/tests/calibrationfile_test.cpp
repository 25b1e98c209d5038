/*
 * Checks the calibration file format in both directions against bytes assembled by hand, so that
 * an error made alike in saving and loading cannot cancel itself out. Bytes builds the file
 * contents, smallCalibration() is the object they stand for, and previousCalibration() is the
 * earlier state that a failed load must leave intact. The fixture gives each test its own
 * directory and records the message boxes, because which failures show a message and which stay
 * quiet is part of the behaviour tested. The last test covers the defaults that Reset and the
 * constructor set.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/base/datetime.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/base/fileheaders.h"
#include "core/base/messages.h"
#include "core/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"

using namespace std::string_literals;

namespace {

// File bytes built field by field from the calibration file's layout.
struct Bytes {
    // The string serves as a byte buffer; it can hold zero bytes, which the binary fields contain.
    std::string data;
    Bytes& ansi(const std::string& line) {
        data += line + "\r\n";
        return *this;
    }
    Bytes& wide(const std::u16string& line) {
        // Each UTF-16 unit is written as two bytes, low byte first, and so is the line end: 0D 00
        // 0A 00.
        for (const char16_t unit : line + u"\r\n")
            word(static_cast<std::uint16_t>(unit));
        return *this;
    }
    Bytes& byte(std::uint8_t value) {
        data += static_cast<char>(value);
        return *this;
    }
    // Low byte first: 2 becomes 02 00.
    Bytes& word(std::uint16_t value) {
        byte(static_cast<std::uint8_t>(value & 0xFF));
        return byte(static_cast<std::uint8_t>(value >> 8));
    }
    // The eight bytes of the bit pattern go out lowest first, by shifting, so the result does not
    // depend on the byte order of the machine running the test.
    Bytes& dbl(double value) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        for (int shift = 0; shift < 64; shift += 8)
            byte(static_cast<std::uint8_t>(bits >> shift));
        return *this;
    }
    // Everything after the serial number (and the old date formats).
    Bytes& sweepAndPoints() {
        // Start, stop, spacing, points, amplitude, and then the number of points stored in the
        // series. The two words are separate fields that both happen to be 2.
        dbl(20.0).dbl(2e6).byte(1).word(2).dbl(5.5).word(2);
        // Each point is frequency, magnitude, phase, U1 and U2, in the order AddPoint takes them.
        dbl(20.0).dbl(-0.25).dbl(1.5).dbl(1.75).dbl(1.5);
        return dbl(2e6).dbl(3.0).dbl(-179.5).dbl(1.25).dbl(2.5);
    }
};

// The last field, milliseconds, is 0. A date that cannot be encoded fails the running test but
// still returns a value, since ASSERT macros cannot be used in a function that returns one.
TDateTime date(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
               std::int32_t minute, std::int32_t second) {
    TDateTime value = 0;
    EXPECT_TRUE(TryEncodeDateTime({year, month, day, hour, minute, second, 0}, value));
    return value;
}

// The calibration that sweepAndPoints() describes, made on 2024-03-05 14:07:09 by "SN-Ä7".
TFactCalibrationData smallCalibration() {
    // These values have to stay in step with sweepAndPoints() and kSmallFile; the tests compare
    // one with the other.
    TFactCalibrationData cal;
    cal.Date = date(2024, 3, 5, 14, 7, 9);
    cal.SerialNumber = "SN-Ä7";
    cal.Start = 20.0;
    cal.Stop = 2e6;
    cal.Logarithmic = 1;
    cal.Points = 2;
    cal.Amplitude = 5.5;
    cal.AddPoint(20.0, -0.25, 1.5, 1.75, 1.5);
    cal.AddPoint(2e6, 3.0, -179.5, 1.25, 2.5);
    return cal;
}

// The letter outside ASCII shows that the serial number is converted: in the file it is the single
// unit C4 00.
const std::string kSmallFile = Bytes()
                                   .ansi("QMX7702 Calibration Data")
                                   .ansi("3.1")
                                   .ansi("2024.03.05 14:07:09")
                                   .wide(u"SN-\u00C47")
                                   .sweepAndPoints()
                                   .data;

// Doubles are stored bit for bit, so exact comparison is right. Valid, DefaultFile and
// InputImpedance are left out because the file does not hold them.
void expectSameCalibration(const TFactCalibrationData& actual, const TFactCalibrationData& expected) {
    EXPECT_EQ(actual.Date, expected.Date);
    EXPECT_EQ(actual.SerialNumber, expected.SerialNumber);
    EXPECT_EQ(actual.Start, expected.Start);
    EXPECT_EQ(actual.Stop, expected.Stop);
    EXPECT_EQ(actual.Logarithmic, expected.Logarithmic);
    EXPECT_EQ(actual.Points, expected.Points);
    EXPECT_EQ(actual.Amplitude, expected.Amplitude);
    // Stops here when the counts differ, so that the loop does not index past the shorter series.
    ASSERT_EQ(actual.GetCount(), expected.GetCount());
    for (std::int32_t i = 0; i < actual.GetCount(); ++i) {
        const TData& a = *actual.GetPoint(i);
        const TData& e = *expected.GetPoint(i);
        EXPECT_EQ(a.Frequency, e.Frequency) << i;
        EXPECT_EQ(a.Magnitude, e.Magnitude) << i;
        EXPECT_EQ(a.Phase, e.Phase) << i;
        EXPECT_EQ(a.U1, e.U1) << i;
        EXPECT_EQ(a.U2, e.U2) << i;
    }
}

// Something a failed load must not touch.
TFactCalibrationData previousCalibration() {
    // Date, serial number, amplitude and point count all differ from smallCalibration(), and the
    // sweep stays at the defaults, which differ too. A field taken over from a half-read file
    // would therefore show.
    TFactCalibrationData cal;
    cal.Date = date(2020, 1, 2, 3, 4, 5);
    cal.SerialNumber = "previous";
    cal.Amplitude = 7.0;
    cal.AddPoint(10.0, 1.0, 2.0, 3.0, 4.0);
    return cal;
}

class CalibrationFile : public testing::Test {
  protected:
    // Declared before path because members are initialised in declaration order and path needs the
    // directory.
    TempDir dir;
    std::string path = dir.file("QMX7702.qvc");
    ScriptedDialogs ui;
};

}  // namespace

TEST_F(CalibrationFile, SavesTheLayoutByteForByte) {
    ASSERT_TRUE(smallCalibration().SaveToFile(path));
    EXPECT_EQ(readFileBytes(path), kSmallFile);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CalibrationFile, ADateAtMidnightIsWrittenWithoutATime) {
    TFactCalibrationData cal = smallCalibration();
    cal.Date = date(2024, 3, 5, 0, 0, 0);
    ASSERT_TRUE(cal.SaveToFile(path));
    // The date line ends right after the day. Reading it back must give midnight again, which the
    // second half checks.
    const std::string header = "QMX7702 Calibration Data\r\n3.1\r\n2024.03.05\r\n";
    EXPECT_EQ(readFileBytes(path).substr(0, header.size()), header);
    TFactCalibrationData loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_EQ(loaded.Date, cal.Date);
}

TEST_F(CalibrationFile, LoadsWhatTheLayoutDescribes) {
    writeFileBytes(path, kSmallFile);
    // Starting from an object that already has a point shows that loading replaces the series;
    // appending would give three points instead of two.
    TFactCalibrationData loaded = previousCalibration();
    ASSERT_TRUE(loaded.LoadFromFile(path));
    expectSameCalibration(loaded, smallCalibration());
    EXPECT_EQ(CaliFileVersion, "3.1");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CalibrationFile, LoadingLeavesValidAndDefaultFileToTheCaller) {
    writeFileBytes(path, kSmallFile);
    TFactCalibrationData loaded;
    // Set to the opposite of its default, so a loader that wrote either flag would be noticed.
    loaded.DefaultFile = true;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    EXPECT_FALSE(loaded.Valid);
    EXPECT_TRUE(loaded.DefaultFile);
}

TEST_F(CalibrationFile, OlderVersionsAreReadWithTheSavingComputersDateFormats) {
    struct Case {
        std::string version;
        std::string dateLine, shortDate, longTime;
        TDateTime expected;
    };
    // The second case has blanks around the date and its format, and month before day: 3-5-24 is 5
    // March 2024. "3.0.0" has to compare equal to "3.0" to count as an old version, and its line
    // without a time reads as midnight.
    const Case cases[] = {
        {"3.0", "05/03/2024 14:07:09", "dd/mm/yyyy", "hh:nn:ss", date(2024, 3, 5, 14, 7, 9)},
        {"2.9", "  3-5-24 2.07.09  ", " m-d-yy ", "h.nn.ss", date(2024, 3, 5, 2, 7, 9)},
        {"3.0.0", "2024.03.05", "yyyy.mm.dd", "hh:nn:ss", date(2024, 3, 5, 0, 0, 0)},
        // Milliseconds are more than the current format keeps: read to the whole second.
        {"3.0", "05/03/2024 14:07:09.999", "dd/mm/yyyy", "hh:nn:ss.zzz", date(2024, 3, 5, 14, 7, 9)},
        {"3.0", "05/03/2024 00:00:00.250", "dd/mm/yyyy", "hh:nn:ss.zzz", date(2024, 3, 5, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        writeFileBytes(path, Bytes()
                                 .ansi("QMX7702 Calibration Data")
                                 .ansi(c.version)
                                 .ansi(c.dateLine)
                                 .wide(u"SN-\u00C47")
                                 .ansi(c.shortDate)
                                 .ansi(c.longTime)
                                 .sweepAndPoints()
                                 .data);
        // Only the date depends on the case; the rest must come out the same in each version.
        TFactCalibrationData expected = smallCalibration();
        expected.Date = c.expected;
        TFactCalibrationData loaded;
        ASSERT_TRUE(loaded.LoadFromFile(path));
        expectSameCalibration(loaded, expected);
        EXPECT_EQ(CaliFileVersion, c.version);
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CalibrationFile, AnOldFileSavedTwiceGivesTheSameBytes) {
    // A time a quarter second after midnight once saved as "00:00:00", which the next load read as
    // exactly midnight and the next save left out.
    writeFileBytes(path, Bytes()
                             .ansi("QMX7702 Calibration Data")
                             .ansi("3.0")
                             .ansi("05/03/2024 00:00:00.250")
                             .wide(u"SN-7")
                             .ansi("dd/mm/yyyy")
                             .ansi("hh:nn:ss.zzz")
                             .sweepAndPoints()
                             .data);
    // The first load drops the 250 ms and yields exact midnight, so both saves write the date
    // without a time.
    TFactCalibrationData first;
    ASSERT_TRUE(first.LoadFromFile(path));
    const std::string once = path + ".once";
    const std::string twice = path + ".twice";
    ASSERT_TRUE(first.SaveToFile(once));
    TFactCalibrationData second;
    ASSERT_TRUE(second.LoadFromFile(once));
    ASSERT_TRUE(second.SaveToFile(twice));
    EXPECT_EQ(readFileBytes(once), readFileBytes(twice));
}

TEST_F(CalibrationFile, TheCurrentVersionWithTrailingZeroHasNoDateFormatLines) {
    // "3.1.0" must compare equal to "3.1": ranked lower than that it would take the old branch,
    // ranked higher it would be refused.
    writeFileBytes(path, Bytes()
                             .ansi("QMX7702 Calibration Data")
                             .ansi("3.1.0")
                             .ansi("2024.03.05 14:07:09")
                             .wide(u"SN-\u00C47")
                             .sweepAndPoints()
                             .data);
    TFactCalibrationData loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    expectSameCalibration(loaded, smallCalibration());
}

TEST_F(CalibrationFile, NewerVersionsAreRefusedWithTheNewerVersionMessage) {
    // Parts are compared as numbers, so "3.10" is newer than "3.1" although as a decimal it would
    // be equal. "4" has fewer parts and "3.1.1" has more.
    for (const std::string version : {"3.2", "3.10", "4", "3.1.1"}) {
        SCOPED_TRACE(version);
        ui.messages.clear();
        std::string bytes = kSmallFile;
        // Searching with the line end finds the version line; only its three characters are
        // replaced, so the line end stays.
        bytes.replace(bytes.find("3.1\r\n"), 3, version);
        writeFileBytes(path, bytes);
        TFactCalibrationData loaded = previousCalibration();
        EXPECT_FALSE(loaded.LoadFromFile(path));
        expectSameCalibration(loaded, previousCalibration());
        EXPECT_EQ(ui.messages, (std::vector<ShownMessage>{{TMessageKind::Error, StrNewVersionCaliFile}}));
    }
}

TEST_F(CalibrationFile, OtherFilesAreRefusedAsNotACalibrationFile) {
    // The third entry shows that the kind line is case-sensitive. The last has the right text but
    // no line end, so the line does not count as read.
    for (const std::string& bytes : {""s, "QMX7702 Measurement Data\r\n2.2\r\n"s,
                                     "qmx7702 calibration data\r\n3.1\r\n"s, "QMX7702 Calibration Data"s}) {
        SCOPED_TRACE(bytes);
        ui.messages.clear();
        writeFileBytes(path, bytes);
        TFactCalibrationData loaded = previousCalibration();
        EXPECT_FALSE(loaded.LoadFromFile(path));
        expectSameCalibration(loaded, previousCalibration());
        EXPECT_EQ(ui.messages, (std::vector<ShownMessage>{{TMessageKind::Error, StrNotValidCaliFile}}));
    }
}

TEST_F(CalibrationFile, AVersionOrDateThatDoesNotReadFailsQuietly) {
    // The last case claims version 3.0 but lacks the two format lines, so sweep bytes are taken
    // for date formats and the date cannot be read.
    const std::string cases[] = {
        Bytes()
            .ansi("QMX7702 Calibration Data")
            .ansi("3.x")
            .ansi("2024.03.05")
            .wide(u"")
            .sweepAndPoints()
            .data,
        Bytes().ansi("QMX7702 Calibration Data").ansi("3.1").ansi("5 March").wide(u"").sweepAndPoints().data,
        Bytes().ansi("QMX7702 Calibration Data").ansi("no version").ansi("2024.03.05").wide(u"").sweepAndPoints().data,
        Bytes().ansi("QMX7702 Calibration Data").ansi("").ansi("2024.03.05").wide(u"").sweepAndPoints().data,
        Bytes()
            .ansi("QMX7702 Calibration Data")
            .ansi("3.0")
            .ansi("2024.03.05")
            .wide(u"")
            .sweepAndPoints()
            .data,
    };
    for (const std::string& bytes : cases) {
        writeFileBytes(path, bytes);
        TFactCalibrationData loaded = previousCalibration();
        EXPECT_FALSE(loaded.LoadFromFile(path));
        expectSameCalibration(loaded, previousCalibration());
    }
    // These failures go to the log only; a message box is kept for a wrong kind and a newer
    // version.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CalibrationFile, AFileCutShortAnywhereAfterItsKindFailsAndChangesNothing) {
    // Cuts inside the kind line are left out because they bring up the message for a file that is
    // not a calibration, and this test expects none.
    const std::size_t kindLength = std::string("QMX7702 Calibration Data\r\n").size();
    for (std::size_t length = kindLength; length < kSmallFile.size(); ++length) {
        writeFileBytes(path, kSmallFile.substr(0, length));
        TFactCalibrationData loaded = previousCalibration();
        EXPECT_FALSE(loaded.LoadFromFile(path)) << length;
        expectSameCalibration(loaded, previousCalibration());
    }
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CalibrationFile, AMissingFileFailsToLoad) {
    TFactCalibrationData loaded = previousCalibration();
    EXPECT_FALSE(loaded.LoadFromFile(dir.file("absent.qvc")));
    expectSameCalibration(loaded, previousCalibration());
}

TEST_F(CalibrationFile, AFailedSaveKeepsThePreviousFile) {
    writeFileBytes(path, kSmallFile);
    TFactCalibrationData tooLong = smallCalibration();
    // A point count that does not fit the file's word.
    for (std::int32_t i = 0; i < 65536; ++i)
        tooLong.AddPoint(100.0 + i, 0.0, 0.0, 1.0, 1.0);
    EXPECT_FALSE(tooLong.SaveToFile(path));
    EXPECT_EQ(readFileBytes(path), kSmallFile);
    // The one remaining entry is the old file, so the failed save leaves no partial file beside
    // it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(FactCalibration, ResetRestoresTheDefaultSweep) {
    TFactCalibrationData cal = smallCalibration();
    const TDateTime before = Now();
    cal.Reset();
    // Date counts in days, so 1.0 / 86400 is one second of leeway below the time taken before the
    // call.
    EXPECT_GE(cal.Date, before - 1.0 / 86400);
    EXPECT_EQ(cal.SerialNumber, "");
    EXPECT_EQ(cal.Start, 10.0);
    EXPECT_EQ(cal.Stop, 1e7);
    EXPECT_EQ(cal.Logarithmic, 0);
    EXPECT_EQ(cal.Points, 2000);
    EXPECT_EQ(cal.Amplitude, 11.0);
    EXPECT_EQ(cal.GetCount(), 0);

    // A new object gets its amplitude from the constructor, not from Reset, so it is checked
    // separately.
    const TFactCalibrationData created;
    EXPECT_EQ(created.Amplitude, 11.0);
    EXPECT_FALSE(created.Valid);
    EXPECT_EQ(created.InputImpedance, 1);
}
