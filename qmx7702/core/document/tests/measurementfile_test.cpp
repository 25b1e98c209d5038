/*
 * Checks how a test document is written to and read from its file. Saving is compared byte for
 * byte with stored files, and loading is tried on older versions, a sibling product's file,
 * altered header lines and files cut at every length. LoadFromFile reports its outcome twice, as a
 * bool and as a TFileFault, and shows no message. After a failed load the measurements read
 * completely are kept, and after a failed save the file on disk is as it was.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/base/datetime.h"
#include "core/base/messages.h"
#include "core/base/notgiven.h"
#include "core/document/testdata.h"
#include "core/tests/support/fixture_files.h"
#include "core/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"

namespace {

TMeasConfig setUp(std::vector<TSweepStage> stages, double voltage, const std::string& source,
                  const std::string& receiver) {
    TMeasConfig config;
    config.Stages = std::move(stages);
    config.Voltage = voltage;
    config.SourceConnected = source;
    config.ReceiverConnected = receiver;
    return config;
}

// The document that "one-measurement-v22.qvm" was built to hold.
TTestData oneMeasurementTest() {
    // Every value here is also in the stored file, so changing one breaks the byte comparisons
    // until that file is changed to match.
    TTestData test;
    test.CreationDate = at(2021, 3, 4, 5, 6, 7);
    TDUTInfo& dut = test.DUTInfo;
    dut.Type = "ODAF 40 MVA";
    dut.Built = "1998";
    dut.SerialNumber = "T-4711";
    dut.Manufacturer = "Müller & Söhne";
    dut.Description = "Step-up transformer";
    dut.User = "Stadtwerke";
    dut.Location = "Substation Nord";
    dut.InventoryNumber = "INV-0815";
    dut.Item1Title = "Vector group";
    dut.Item1Content = "YNd11";
    dut.Item2Title = "Cooling";
    dut.Item2Content = "ONAN";
    dut.Notes = {"First line", "Ω checked"};

    TSequenceItem& item = test.Sequence.AddItem();
    item.Enabled = 1;
    item.Config = setUp({{20.0, 1000.0, 1, 100}, {1000.0, 2e6, 0, 400}}, 10.0, "H1 winding", "X1");
    item.Config.Grounded = "H0";
    item.Config.TapPosition = "5";

    TMeasInfo info;
    info.Operator = "A. Smith";
    info.Supervisor = "B. Jones";
    info.JobNumber = "J-42";
    info.OilTemperature = 45.5;
    info.AmbientHumidity = 61.0;
    TMeasConfig config = setUp({{10.0, 2e6, 1, 2}}, 2.5, "H1", "X1");
    config.InputImpedance = 0;
    config.ZeroCalibration = 1;
    config.Notes = {"note"};
    // AddMeasurement returns the index of the new measurement, and the reference then reaches the
    // object inside the document, so the lines below fill in the stored measurement and not a
    // copy.
    TMeasurementData& measurement = *test.GetMeasurement(test.AddMeasurement(info, config));
    // A new measurement carries the current time; without a fixed one the saved bytes would differ
    // on each run.
    measurement.DateTime = at(2021, 3, 4, 5, 10, 11, 250);
    measurement.InstrumentSN = "VK7-12345";
    measurement.AddPoint(10.0, -20.0, -45.5, 0.5, 0.05);
    measurement.AddPoint(2e6, 0.0, 179.25, 0.25, 0.25);
    return test;
}

// Replaces one line, counted from 0, and leaves its line end in place. The loop steps past one CR
// LF pair per line, so index 0 starts at the first byte and index 1 just after the first pair. The
// text must have a CR LF after the line asked for, as the header lines of the stored files do.
std::string replaceLine(std::string bytes, std::size_t lineIndex, const std::string& text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < lineIndex; ++i)
        start = bytes.find("\r\n", start) + 2;
    return bytes.replace(start, bytes.find("\r\n", start) - start, text);
}

// Gives each test its own temporary folder and scripted dialogs. An empty ui.messages after a load
// shows that the document reported the problem to its caller without displaying anything.
class MeasurementFile : public testing::Test {
  protected:
    TempDir dir;
    ScriptedDialogs ui;
};

TEST_F(MeasurementFile, SavesTheLayoutByteForByte) {
    TTestData empty;
    empty.CreationDate = at(2021, 3, 4);  // midnight: the date alone
    ASSERT_TRUE(empty.SaveToFile(dir.file("empty.qvm")));
    EXPECT_EQ(readFileBytes(dir.file("empty.qvm")), readFileBytes(dataFile("empty-v22.qvm")));

    ASSERT_TRUE(oneMeasurementTest().SaveToFile(dir.file("one.qvm")));
    EXPECT_EQ(readFileBytes(dir.file("one.qvm")), readFileBytes(dataFile("one-measurement-v22.qvm")));
}

TEST_F(MeasurementFile, ReadsBackWhatItWrites) {
    TTestData loaded;
    // Loading and saving again must reproduce the file exactly, so a field that is skipped or
    // altered by the reader shows here even if no check names it.
    ASSERT_TRUE(loaded.LoadFromFile(dataFile("one-measurement-v22.qvm")));
    ASSERT_TRUE(loaded.SaveToFile(dir.file("again.qvm")));
    EXPECT_EQ(readFileBytes(dir.file("again.qvm")), readFileBytes(dataFile("one-measurement-v22.qvm")));

    const TMeasurementData& measurement = *loaded.GetMeasurement(0);
    EXPECT_EQ(loaded.FileName, dataFile("one-measurement-v22.qvm"));
    EXPECT_EQ(measurement.DateTime, at(2021, 3, 4, 5, 10, 11, 250));
    EXPECT_EQ(measurement.Report, 0);
    // Processed values start as the raw ones.
    EXPECT_EQ(measurement.GetPoint(1)->ProcessedPhase, 179.25);
    EXPECT_EQ(measurement.GetPoint(0)->ProcessedU2, 0.05);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(MeasurementFile, NotGivenNumbersKeepTheirBitPattern) {
    TTestData test = oneMeasurementTest();
    TMeasInfo& info = test.GetMeasurement(0)->Info;
    info.OilTemperature = NotGiven();
    // A second NaN with other bits than NotGiven(): the file must carry the eight bytes of a
    // double as they are, without turning every NaN into one pattern.
    info.AmbientTemperature = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(test.SaveToFile(dir.file("nan.qvm")));

    TTestData loaded;
    ASSERT_TRUE(loaded.LoadFromFile(dir.file("nan.qvm")));
    const TMeasInfo& read = loaded.GetMeasurement(0)->Info;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.OilTemperature), kNotGivenBits);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.AmbientTemperature),
              std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN()));
    // The ordinary number beside the two NaNs must come back unchanged.
    EXPECT_EQ(read.AmbientHumidity, 61.0);
}

TEST_F(MeasurementFile, ReadsVersion21WithTextDatesInTheSavingComputersFormats) {
    TTestData test;
    ASSERT_TRUE(test.LoadFromFile(dataFile("v21.qvm")));

    EXPECT_EQ(test.CreationDate, at(2021, 3, 4));
    ASSERT_EQ(test.GetMeasurementCount(), 2);
    EXPECT_EQ(test.GetMeasurement(0)->DateTime, at(2021, 3, 5, 13, 14, 15));
    // The second measurement's text holds a date without a time, which reads as midnight, while
    // the first one has both.
    EXPECT_EQ(test.GetMeasurement(1)->DateTime, at(2021, 3, 6));
    EXPECT_EQ(test.GetMeasurement(1)->GetPointCount(), 2);
    EXPECT_EQ(test.GetMeasurement(1)->Info.OilTemperature, 20.0);
    ASSERT_EQ(test.GetSequenceCount(), 1);
    EXPECT_EQ(test.Sequence.GetItem(0)->Enabled, 0);
    // The checks on the sequence and on the second measurement's points matter because fields
    // follow one another in the file: a date text read with the wrong length would shift all that
    // comes after it.
    EXPECT_EQ(test.Sequence.GetItem(0)->Config.Stages, (std::vector<TSweepStage>{{10.0, 1e6, 1, 300}}));
    EXPECT_EQ(test.DUTInfo.Notes, std::vector<std::string>{"old"});
}

TEST_F(MeasurementFile, ReadsVersion20WithOneStageAndALeadingWordPerMeasurement) {
    TTestData test;
    ASSERT_TRUE(test.LoadFromFile(dataFile("v20.qvm")));

    EXPECT_EQ(test.CreationDate, at(2005, 3, 4, 17, 6, 7));
    EXPECT_EQ(test.Sequence.GetItem(0)->Config.Stages, (std::vector<TSweepStage>{{20.0, 2e6, 1, 500}}));
    ASSERT_EQ(test.GetMeasurementCount(), 2);
    const TMeasurementData& first = *test.GetMeasurement(0);
    // The second measurement shows that the leading word is consumed for each record and not just
    // for the first. If it were left in the stream, the date, job number and terminal below would
    // be read from the wrong place.
    const TMeasurementData& second = *test.GetMeasurement(1);
    EXPECT_EQ(first.DateTime, at(2005, 3, 5, 9));
    EXPECT_EQ(first.InstrumentSN, "OLD-1");
    EXPECT_EQ(first.Config.Stages.size(), 1U);
    EXPECT_EQ(first.GetPoint(0)->Magnitude, -20.0);
    EXPECT_EQ(second.DateTime, at(2005, 3, 5, 12, 30));
    EXPECT_EQ(second.Info.JobNumber, "7");
    EXPECT_EQ(second.Config.SourceConnected, "H2");
    EXPECT_EQ(second.Config.InputImpedance, 0);
    // A measurement without points is valid and loads as an empty one.
    EXPECT_EQ(second.GetPointCount(), 0);
}

TEST_F(MeasurementFile, ReadsTheSiblingProductsFiles) {
    TTestData test;
    ASSERT_TRUE(test.LoadFromFile(dataFile("sibling-v22.qvm")));
    EXPECT_EQ(test.DUTInfo.Type, "Sibling");
    EXPECT_EQ(test.CreationDate, at(2019, 12, 31, 23, 59, 59));
    ASSERT_EQ(test.GetMeasurementCount(), 1);
    // The degree sign must arrive as UTF-8 text, whatever form the file stores it in.
    EXPECT_EQ(test.GetMeasurement(0)->Info.TemperatureUnit, "°F");
    EXPECT_EQ(test.GetMeasurement(0)->Info.AmbientTemperature, 68.0);
}

// The load shows nothing itself: it tells what is wrong, and the caller shows one message.
TEST_F(MeasurementFile, AcceptsItsOwnKindsAndVersionsOnly) {
    struct Case {
        std::size_t line;
        std::string text;
        TFileFault fault;
    };
    const Case cases[] = {
        {1, "2.2.0", TFileFault::None},
        {1, "V2.2", TFileFault::None},
        {1, "2.3", TFileFault::NewerVersion},
        {1, "2.10", TFileFault::NewerVersion},
        {1, "3", TFileFault::NewerVersion},
        {1, "2.x", TFileFault::Damaged},
        {1, "not a version", TFileFault::Damaged},
        {1, "", TFileFault::Damaged},
        {0, "QMX7701 Measurement Data", TFileFault::None},
        {0, "QMX7702 Analysis Data", TFileFault::OtherKind},
        {0, "qmx7702 measurement data", TFileFault::OtherKind},
    };
    const std::string golden = readFileBytes(dataFile("one-measurement-v22.qvm"));
    for (const Case& c : cases) {
        writeFileBytes(dir.file("case.qvm"), replaceLine(golden, c.line, c.text));
        ui.messages.clear();
        TTestData test;
        // No row expects Empty, so this start value shows that LoadFromFile sets the fault on each
        // outcome, including None on success.
        TFileFault fault = TFileFault::Empty;
        EXPECT_EQ(test.LoadFromFile(dir.file("case.qvm"), &fault), c.fault == TFileFault::None) << c.text;
        EXPECT_EQ(fault, c.fault) << c.text;
        EXPECT_TRUE(ui.messages.empty()) << c.text;
        if (c.fault == TFileFault::None) {
            // The serial number lies beyond the header, so an accepted file has been read on into
            // its measurement and not just recognised.
            EXPECT_EQ(test.GetMeasurement(0)->InstrumentSN, "VK7-12345") << c.text;
        }
    }
}

TEST_F(MeasurementFile, RefusesAReadOnlyFile) {
    const std::string path = dir.file("read-only.qvm");
    writeFileBytes(path, readFileBytes(dataFile("empty-v22.qvm")));
    // Write permission is taken away from everyone; the contents remain a valid empty document, so
    // nothing but the permission can cause the refusal.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    TTestData test;
    TFileFault fault = TFileFault::None;
    EXPECT_FALSE(test.LoadFromFile(path, &fault));

    EXPECT_EQ(fault, TFileFault::ReadOnly);
    EXPECT_TRUE(ui.messages.empty());
    // The path is recorded even though the load was refused.
    EXPECT_EQ(test.FileName, path);
}

class TruncatedFile : public MeasurementFile {
  protected:
    // Three equal measurements of two points; returns the size of the file holding the first two.
    std::size_t writeThreeMeasurements(const std::string& path) {
        TTestData test = oneMeasurementTest();
        test.AddMeasurementCopy(*test.GetMeasurement(0));
        EXPECT_TRUE(test.SaveToFile(path));
        // The size is taken between the two saves to the same path, because the second save
        // replaces the smaller file.
        const std::size_t twoMeasurements = std::filesystem::file_size(path);
        test.AddMeasurementCopy(*test.GetMeasurement(0));
        EXPECT_TRUE(test.SaveToFile(path));
        // The count word is the same size either way, so the two files differ by one record.
        return twoMeasurements;
    }
};

TEST_F(TruncatedFile, KeepsTheMeasurementsReadCompletely) {
    const std::string path = dir.file("three.qvm");
    const std::size_t twoMeasurements = writeThreeMeasurements(path);
    const std::size_t recordSize = std::filesystem::file_size(path) - twoMeasurements;
    // The cut falls in the middle of the third record. The count in the file still promises three
    // measurements, so the reader has to notice the early end while keeping the two records it has
    // finished.
    std::filesystem::resize_file(path, twoMeasurements + recordSize / 2);

    TTestData test;
    EXPECT_FALSE(test.LoadFromFile(path));

    ASSERT_EQ(test.GetMeasurementCount(), 2);
    // The last point of each kept measurement is checked, as that is where a partly read record
    // would show first.
    for (std::int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(test.GetMeasurement(i)->GetPointCount(), 2);
        EXPECT_EQ(test.GetMeasurement(i)->GetPoint(1)->Phase, 179.25);
    }
    EXPECT_EQ(test.DUTInfo.Type, "ODAF 40 MVA");
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(TruncatedFile, NoCutLoads) {
    const std::string path = dir.file("three.qvm");
    writeThreeMeasurements(path);
    const std::string whole = readFileBytes(path);
    // A file cut inside its first line no longer names its kind.
    const std::size_t kindLine = std::string("QMX7702 Measurement Data").size();
    // Each length from 0 to one byte short of the whole file is tried, so the end falls inside
    // every field once. Even a single missing byte at the very end must fail the load.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        writeFileBytes(path, whole.substr(0, size));
        TTestData test;
        TFileFault fault = TFileFault::None;
        EXPECT_FALSE(test.LoadFromFile(path, &fault)) << size << " of " << whole.size() << " bytes";
        // The kind text is 24 bytes long: length 0 is Empty, 1 to 23 are OtherKind, and from 24 on
        // the kind is known and the file is CutOff, even before the line end has been reached.
        const TFileFault expected = size == 0          ? TFileFault::Empty
                                    : size < kindLine ? TFileFault::OtherKind
                                                      : TFileFault::CutOff;
        EXPECT_EQ(fault, expected) << size << " of " << whole.size() << " bytes";
    }
}

TEST_F(MeasurementFile, AFailedSaveLeavesThePreviousFile) {
    const std::string path = dir.file("kept.qvm");
    TTestData test = oneMeasurementTest();
    ASSERT_TRUE(test.SaveToFile(path));
    const std::string before = readFileBytes(path);

    // More notes than the count word can hold: refused rather than stored cut short.
    test.DUTInfo.Notes.assign(65536, "n");
    // The document now differs from the saved one in a second way, so if any part of the refused
    // save reached the file, the comparison below would show it. The 65536 notes are one more than
    // a 16-bit count can express.
    test.AddMeasurementCopy(*test.GetMeasurement(0));
    EXPECT_FALSE(test.SaveToFile(path));

    EXPECT_EQ(readFileBytes(path), before);
    // Only "kept.qvm" may be in the folder: a refused save must not leave a temporary or partial
    // file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    // A folder that does not exist makes the save return false; it is not created and no exception
    // reaches the caller.
    EXPECT_FALSE(test.SaveToFile(dir.file("no-such-folder/test.qvm")));
}

}  // namespace
