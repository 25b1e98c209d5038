/*
 * Checks the CSV export mostly byte by byte, line ends and quoting included. The typical test
 * fills a document with fillExportTest, exports it into a temporary folder and compares the text
 * read back. The output also depends on two global inputs, CsvWithSettings and the format
 * settings, so tests that rely on them hold them fixed with scoped objects created before the
 * export. Two tests call the row writers directly and look at fields instead of bytes. The last
 * two cover targets that cannot be written and a target that already has content.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/exchange/csvdata.h"
#include "core/exchange/measurement_csv.h"
#include "core/base/notgiven.h"
#include "core/exchange/tests/export_fixture.h"
#include "core/tests/support/scoped_format_settings.h"
#include "core/tests/support/temp_dir.h"

namespace {

// Turns the option on or off for one test.
class ScopedCsvWithSettings {
  public:
    // The old value is stored in the initialiser, before the body changes the option, and the
    // destructor puts it back even when an assertion leaves the test early.
    explicit ScopedCsvWithSettings(bool on) : saved_(CsvWithSettings) { CsvWithSettings = on ? 1 : 0; }
    ~ScopedCsvWithSettings() { CsvWithSettings = saved_; }
    // A copy would restore the option a second time, at the end of its own life.
    ScopedCsvWithSettings(const ScopedCsvWithSettings&) = delete;
    ScopedCsvWithSettings& operator=(const ScopedCsvWithSettings&) = delete;

  private:
    std::uint8_t saved_;
};

// Returns the raw bytes of the file, so "\r\n" and UTF-8 characters count in the comparison. A
// failed export is reported with EXPECT_TRUE because the ASSERT macros cannot be used in a
// function that returns a value.
std::string exported(const TTestData& test, bool voltages = false) {
    TempDir dir;
    const std::string path = dir.file("out.csv");
    EXPECT_TRUE(voltages ? ExportVoltageCsv(test, path) : ExportCsv(test, path));
    return readFileBytes(path);
}

// The order of a directory iterator is unspecified, so a caller that compares the names has to
// sort them.
std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Each field is followed by a comma, the last one in a row too. The second measurement has a blank
// source, which appears as "?".
const std::string kTitles =
    "Frequency[Hz]_H1-X1,Magnitude[dB]_H1-X1,Phase[\u00B0]_H1-X1,"
    "Frequency[Hz]_?-X1,Magnitude[dB]_?-X1,Phase[\u00B0]_?-X1,\r\n";

}  // namespace

TEST(CsvExport, MeasurementSectionBytesWithEitherDecimalSeparator) {
    struct Case {
        const char* name;
        TFormatSettings settings;
        std::string pointRows;
    };
    // The second measurement has one point, so in the row for 1000 Hz its three fields are empty:
    // the comma after -90 and one for each empty field make four. Whole numbers such as 100 have
    // no decimal separator and stay unquoted.
    const Case cases[] = {
        {"full stop", TFormatSettings(), "100,-3.5,12.25,100,1.5,-0.75,\r\n1000,-20,-90,,,,\r\n"},
        // A decimal comma would split the field, so such numbers are quoted.
        {"comma", commaSettings(), "100,\"-3,5\",\"12,25\",100,\"1,5\",\"-0,75\",\r\n1000,-20,-90,,,,\r\n"},
    };
    // Without the option the file ends after the measurement section and its empty row.
    const ScopedCsvWithSettings withoutSettings(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedFormatSettings settings(c.settings);
        TTestData test;
        fillExportTest(test);
        EXPECT_EQ(exported(test),
                  "--- MEASUREMENT ---,\r\n1,1,1,2,2,2,\r\n" + kTitles + c.pointRows + "\r\n");
    }
}

TEST(CsvExport, SettingsAddSetupAndNameplateSections) {
    const ScopedCsvWithSettings withSettings(true);
    const ScopedFormatSettings settings(commaSettings());
    TTestData test;
    fillExportTest(test);

    // The set-up rows sum up the stages: measurement 2 runs from the start of its first stage, 10
    // Hz, to the stop of its last, 2 MHz. One logarithmic and one linear stage give "Mixed", and
    // the 149 points are one fewer than 100 + 50, the stages meeting at 1000 Hz. In the nameplate,
    // items 2 and 3 have no title but keep their empty columns, so "Cooling" stays above its
    // content.
    const std::string expected =
        "--- MEASUREMENT ---,\r\n1,1,1,2,2,2,\r\n" + kTitles +
        "100,\"-3,5\",\"12,25\",100,\"1,5\",\"-0,75\",\r\n1000,-20,-90,,,,\r\n\r\n"
        "--- SETUP ---,\r\n"
        "Counter,Execution,InstrumentSN,Operator,Supervisor,JobNumber,OilTemperature,AmbientTemperature,"
        "TemperatureUnit,AmbientHumidity (% r.h.),StartFrequency,StopFrequency,SweepMode,PointsPerSweep,"
        "Voltage (Vpp),SourceConnected,ReceiverConnected,Grounded,ShortCircuited,TapPosition,InputImpedance,"
        "ZeroCalibration,Notes,\r\n"
        // Quoting of a comma and a double quote; a note of two lines is one field with a LF.
        "1,05.03.2024 14:30:00,SN42,Ann,\"Bo, Jr.\",\"J\"\"7\",\"55,5\",,\u00B0C,40,10 Hz,2 MHz,Log,800,10,"
        "H1,X1,,,5,50 \u03A9,Yes,\"line one\nline two\",\r\n"
        // Temperatures and humidity not given are empty; a date at midnight has no time.
        "2,06.03.2024,,,,,,,\u00B0C,,10 Hz,2 MHz,Mixed,149,\"2,5\",,X1,,,,1 M\u03A9,No,,\r\n"
        "\r\n"
        "--- DUT Info ---,\r\n"
        "Type,Built,Serial No.,Manufacturer,Description,User,Loaction,Inventory No.,Power,,,Cooling,\r\n"
        "T1,1999,S/N 7,ACME & Sons,,U,L,I,40 MVA,,,<ONAN>,\r\n"
        "Notes:,\r\n"
        "n1,\r\n"
        "n2,\r\n";
    EXPECT_EQ(exported(test), expected);
}

TEST(CsvExport, VoltageFileHoldsBothChannelsPerPoint) {
    const ScopedCsvWithSettings withoutSettings(false);
    const ScopedFormatSettings settings((TFormatSettings()));
    TTestData test;
    fillExportTest(test);
    // The two voltages are the last two arguments of AddPoint in the fixture, and their titles are
    // the source and receiver names.
    EXPECT_EQ(exported(test, true),
              "--- MEASUREMENT [Voltage in RMS] ---,\r\n1,1,1,2,2,2,\r\n"
              "Frequency[Hz]_H1-X1,H1[V],X1[V],Frequency[Hz]_?-X1,?[V],X1[V],\r\n"
              "100,0.5,0.25,100,2,1.5,\r\n1000,1,0.125,,,,\r\n\r\n");
}

TEST(CsvExport, PointRowsRunToTheLongestMeasurement) {
    const ScopedFormatSettings settings((TFormatSettings()));
    TTestData test;
    for (const int points : {3, 5}) {
        TMeasurementData& m = *test.GetMeasurement(test.AddMeasurement(TMeasInfo(), TMeasConfig()));
        for (int i = 1; i <= points; ++i)
            m.AddPoint(i * 10.0, -i, i, 1.0, 1.0);
    }
    TCSVData csv;
    ASSERT_TRUE(WriteCsvMeasurement(test.Measurements, csv));
    // Three heading rows, a row for each of the five points of the longer measurement, and one
    // empty row at the end make 9.
    ASSERT_EQ(csv.GetCount(), 3 + 5 + 1);
    // The point rows start at index 3, so row 5 holds the third point of both, the last one of the
    // shorter measurement. From row 6 on its columns are empty strings, which keep the other
    // measurement in its place.
    EXPECT_EQ(*csv.GetRow(5), (TCSVRow{"30", "-3", "3", "30", "-3", "3"}));
    EXPECT_EQ(*csv.GetRow(6), (TCSVRow{"", "", "", "40", "-4", "4"}));
    EXPECT_EQ(*csv.GetRow(7), (TCSVRow{"", "", "", "50", "-5", "5"}));
    EXPECT_TRUE(csv.GetRow(8)->empty());
    // An index past the end or below zero gives null, not an empty row.
    EXPECT_EQ(csv.GetRow(9), nullptr);
    EXPECT_EQ(csv.GetRow(-1), nullptr);
}

TEST(CsvExport, TestWithoutMeasurementsHasOnlyTheFrame) {
    const ScopedCsvWithSettings withoutSettings(false);
    const TTestData test;
    // The title row is followed by empty rows for the numbers and the titles and by the closing
    // one. An empty row has no field and therefore no comma.
    EXPECT_EQ(exported(test), "--- MEASUREMENT ---,\r\n\r\n\r\n\r\n");
}

TEST(CsvExport, PointFieldsOfEachKind) {
    const ScopedFormatSettings settings((TFormatSettings()));
    // The values differ from field to field, so a writer that takes the wrong one is noticed.
    TData point;
    point.Frequency = 50.0;
    point.Magnitude = -1.0;
    point.Phase = 2.0;
    point.U1 = 3.0;
    point.U2 = 4.0;
    point.ProcessedMagnitude = -5.0;
    point.ProcessedPhase = NotGiven();  // removed by the spike filter
    point.ProcessedU1 = 7.0;
    point.ProcessedU2 = 8.0;
    const struct {
        TCsvPointValues values;
        TCSVRow fields;
    } cases[] = {
        {TCsvPointValues::Raw, {"50", "-1", "2"}},
        {TCsvPointValues::RawVoltage, {"50", "3", "4"}},
        {TCsvPointValues::Processed, {"50", "-5", ""}},
        {TCsvPointValues::ProcessedVoltage, {"50", "7", "8"}},
    };
    for (const auto& c : cases) {
        TCSVRow row;
        WriteCsvPointValues(row, &point, c.values);
        EXPECT_EQ(row, c.fields);
        TCSVRow missing;
        // A null point still gives three empty fields; a shorter measurement needs them to keep
        // the columns aligned.
        WriteCsvPointValues(missing, nullptr, c.values);
        EXPECT_EQ(missing, (TCSVRow{"", "", ""}));
    }
}

TEST(CsvExport, UnwritableTargetFailsAndLeavesNothingHalfWritten) {
    const ScopedCsvWithSettings withSettings(true);
    TTestData test;
    fillExportTest(test);
    TempDir dir;

    // The folder "missing" does not exist, and the list of names at the end shows that the export
    // does not create it.
    EXPECT_FALSE(ExportCsv(test, dir.file("missing/out.csv")));

    const std::string readOnly = dir.file("old.csv");
    writeFileBytes(readOnly, "previous");
    // Takes away write permission for ordinary users; root is not bound by these bits.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    EXPECT_FALSE(ExportCsv(test, readOnly));
    EXPECT_EQ(readFileBytes(readOnly), "previous");

    // A folder of the same name stands where the file would go.
    std::filesystem::create_directory(dir.file("folder.csv"));
    EXPECT_FALSE(ExportVoltageCsv(test, dir.file("folder.csv")));

    // Only the two entries made by the test itself may be there, so a partial or temporary file
    // left by a failed export would show.
    std::vector<std::string> names = folderEntries(dir.path());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder.csv", "old.csv"}));
}

TEST(CsvExport, ExportReplacesAnEarlierFileWhole) {
    const ScopedCsvWithSettings withoutSettings(false);
    TempDir dir;
    const std::string path = dir.file("out.csv");
    // The old content is far longer than the new, so a file overwritten without being cut would
    // keep a tail of "x".
    writeFileBytes(path, std::string(4096, 'x'));
    const TTestData test;
    ASSERT_TRUE(ExportCsv(test, path));
    EXPECT_EQ(readFileBytes(path), "--- MEASUREMENT ---,\r\n\r\n\r\n\r\n");
}
