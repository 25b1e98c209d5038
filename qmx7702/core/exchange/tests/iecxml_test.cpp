/*
 * Checks the exchange of frequency-response measurements as IEC XML in both directions: the text
 * of numbers and file names, the exact exported bytes, and the import of exported, foreign and
 * broken files. Export tests start from makeTest or an SFRA import, write into a temporary folder,
 * take the paths from the list that ExportIecXml fills, and then look at the bytes or import the
 * file into a second document. Other import tests read stored data files or text put together by
 * iecText and pointsAt. Tests of a failed import compare saved snapshots of the target before and
 * after. Regional settings are shared global state, so tests that need a decimal comma set it
 * through a scoped object.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/datetime.h"
#include "core/base/xmldocument.h"
#include "core/exchange/iecxml_export.h"
#include "core/exchange/iecxml_import.h"
#include "core/exchange/sfraimport.h"
#include "core/base/notgiven.h"
#include "core/document/testdata.h"
#include "core/document/tests/default_sweep_file.h"
#include "core/exchange/tests/import_target.h"
#include "core/tests/support/fixture_files.h"
#include "core/tests/support/scoped_format_settings.h"
#include "core/tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A test with a nameplate and one measurement per date, each with the given points.
TTestData makeTest(const std::vector<TDateTime>& dates, const std::vector<double>& frequencies) {
    TTestData test;
    test.DUTInfo.Manufacturer = "Trafo & Söhne";
    test.DUTInfo.SerialNumber = "T-4711";
    // The exchange format has no element for this field, so the round trip expects it back empty.
    test.DUTInfo.Type = "not exported";
    for (const TDateTime date : dates) {
        TMeasInfo info;
        info.OilTemperature = 41.5;
        TMeasConfig config;
        config.Voltage = 2.5;
        config.SourceConnected = "H1";
        config.ReceiverConnected = "X1";
        config.ShortCircuited = "X2-X3";
        config.Grounded = "N";
        config.TapPosition = "5";
        // The < has to be escaped in the XML, and the blank middle note shows whether splitting
        // the comment text back into lines keeps empty ones.
        config.Notes = {"first <line>", "", "third"};
        // AddMeasurement returns the index under which GetMeasurement finds the new entry, so the
        // date, serial number and points below go into the stored measurement and not into a local
        // copy.
        TMeasurementData& m = *test.GetMeasurement(test.AddMeasurement(info, config));
        m.DateTime = date;
        m.InstrumentSN = "QX-0042";
        // Magnitude and phase are computed from the frequency so that expected texts can be worked
        // out by hand: 10 gives -20 / 7 = -2.85714 and 90 - 0.01 = 89.99. The division by 7 yields
        // endless digits, which exercises the rounding.
        for (const double f : frequencies)
            m.AddPoint(f, -20 * std::log10(f) / 7.0, 90 - f / 1000.0, 1.0, 0.5);
    }
    return test;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator gives its entries in no specified order, so the names are sorted to
    // make comparisons repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Adds nothing to its base; it gives the tests that build or read measurements the base's set-up
// under a name of their own. The two tests of plain text functions below do without it.
class IecXml : public DefaultSweepFile {};

}  // namespace

TEST(IecPointNumber, SixSignificantDigitsInExponentForm) {
    // The rows cover the edges of the format: negative zero loses its sign, the exponent carries a
    // sign but no padding, and values that are not finite become words. Rounding can carry into
    // the exponent: 9.999996 needs a seventh digit, rounds up to 10.0000 and so is written as
    // 1.00000E+1.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {10, "1.00000E+1"},         {0.25, "2.50000E-1"}, {0, "0.00000E+0"},        {-0.0, "0.00000E+0"},
        {-123456.7, "-1.23457E+5"}, {2e6, "2.00000E+6"},  {1.5e-12, "1.50000E-12"}, {9.999996, "1.00000E+1"},
        {1e100, "1.00000E+100"},    {NAN, "NAN"},         {-INFINITY, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatIecPointNumber(c.value), c.text) << c.value;

    // Set only after the table has run, because the rows above expect a decimal point.
    ScopedFormatSettings comma(commaSettings());
    EXPECT_EQ(FormatIecPointNumber(0.25), "2,50000E-1");
}

TEST(IecFileName, TextsThatCouldLeaveTheFolderAreReplaced) {
    // A separator or control character becomes one underscore, and so does a pair of dots. "../.."
    // is thus pair, slash, pair and gives three underscores, while "..." is one pair plus a single
    // dot that stays. Single dots, spaces and UTF-8 letters are kept.
    const struct {
        const char* text;
        const char* safe;
    } cases[] = {
        {"H1 win", "H1 win"}, {"a/b\\c", "a_b_c"}, {"../..", "___"},       {"tab\there", "tab_here"},
        {"...", "_."},        {"x\x7fy", "x_y"},   {"Süd 1.5", "Süd 1.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileNamePart(c.text), c.safe) << c.text;
}

TEST_F(IecXml, ExportWritesTheExchangeDocumentExactly) {
    // The lower frequency comes second on purpose: points must be written in stored order, not
    // sorted. The 30 seconds are there to be dropped, since the format holds hours and minutes
    // only.
    TTestData test = makeTest({at(2017, 5, 3, 9, 5, 30)}, {10, 0.25});
    test.GetMeasurement(0)->Config.Notes = {"first <line>", "second"};
    TempDir dir;
    std::vector<std::string> written;
    // Only the folder of the given path counts. The file name is built from the serial number, the
    // two terminals, the tap position, the date and the time of the measurement.
    ASSERT_TRUE(ExportIecXml(test, dir.file("Test_20170503-090600.xml"), &written));
    ASSERT_EQ(written, std::vector<std::string>{dir.file("T-4711_H1_X1_5_2017-05-03_09h05.xml")});
    // The whole file is compared, so any change of element order, indentation or fixed text shows
    // up here. Each note ends in a carriage return and line feed, with the carriage return as
    // &#13; because an XML parser would otherwise fold the pair into one line feed. The ?\? in the
    // literal is two question marks; unescaped before a < they would form a trigraph under older
    // language standards.
    EXPECT_EQ(readFileBytes(written[0]),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<IECFraFile Version=\"1.0\">\n"
              "  <Transformer identifier=\"T-4711\">\n"
              "    <Manufacturer>Trafo &amp; Söhne</Manufacturer>\n"
              "    <SerialNumber>T-4711</SerialNumber>\n"
              "    <Date>2017-05-03</Date>\n"
              "    <Time>09h05</Time>\n"
              "  </Transformer>\n"
              "  <MeasurementSetup>\n"
              "    <Date>2017-05-03</Date>\n"
              "    <Time>09h05</Time>\n"
              "    <MeasuringEquipment manufacturer=\"QUORVEL\" instrument=\"QMX7701\" serial=\"QX-0042\"/>\n"
              "    <PeakVoltage unit=\"V\">2.5</PeakVoltage>\n"
              "    <ReferenceTerminal>H1</ReferenceTerminal>\n"
              "    <ResponseTerminal>X1</ResponseTerminal>\n"
              "    <ConnectedTerminals>X2-X3</ConnectedTerminals>\n"
              "    <EarthedTerminals>N</EarthedTerminals>\n"
              "    <OLTC from=\"?\?\">5</OLTC>\n"
              "    <DETC>5</DETC>\n"
              "    <TransformerTemperature unit=\"°C\">41.5</TransformerTemperature>\n"
              "    <Fluidfilled>?\?</Fluidfilled>\n"
              "    <LengthOfUnshieldedConnection unit=\"mm\">200</LengthOfUnshieldedConnection>\n"
              "    <Comments>first &lt;line&gt;&#13;\nsecond&#13;\n</Comments>\n"
              "  </MeasurementSetup>\n"
              "  <MeasurementResult>\n"
              "    <Point frequency=\"1.00000E+1\" amplitude=\"-2.85714E+0\" phase=\"8.99900E+1\"/>\n"
              "    <Point frequency=\"2.50000E-1\" amplitude=\"1.72017E+0\" phase=\"8.99998E+1\"/>\n"
              "  </MeasurementResult>\n"
              "</IECFraFile>\n");
}

TEST_F(IecXml, NumbersAndNotGivenTemperatureFollowTheRegionalSettings) {
    ScopedFormatSettings comma(commaSettings());
    TTestData test = makeTest({at(2017, 5, 3, 9, 5)}, {10});
    // A temperature that is not given is still written, as the word NAN, so that reading back can
    // tell it from zero.
    test.GetMeasurement(0)->Info.OilTemperature = NotGiven();
    TempDir dir;
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(test, dir.file("x.xml"), &written));
    const std::string text = readFileBytes(written.at(0));
    EXPECT_NE(text.find("<PeakVoltage unit=\"V\">2,5</PeakVoltage>"), std::string::npos);
    EXPECT_NE(text.find("<TransformerTemperature unit=\"°C\">NAN</TransformerTemperature>"),
              std::string::npos);
    EXPECT_NE(text.find("frequency=\"1,00000E+1\""), std::string::npos);

    // The import runs while the comma settings are still in force, so it must take 2,5 for 2.5.
    TTestData back;
    ASSERT_TRUE(ImportIecFile(back, written[0], true));
    EXPECT_TRUE(std::isnan(back.GetMeasurement(0)->Info.OilTemperature));
    EXPECT_EQ(back.GetMeasurement(0)->Config.Voltage, 2.5);
}

TEST_F(IecXml, FahrenheitTemperatureIsWrittenInCelsius) {
    TTestData test = makeTest({at(2017, 5, 3, 9, 5)}, {10});
    TMeasInfo& info = test.GetMeasurement(0)->Info;
    info.TemperatureUnit = "°F";
    // 104 °F is (104 - 32) * 5 / 9 = 40 °C, a whole number, so the expected text does not depend
    // on rounding.
    info.OilTemperature = 104;
    TempDir dir;
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(test, dir.file("x.xml"), &written));
    EXPECT_NE(
        readFileBytes(written.at(0)).find("<TransformerTemperature unit=\"°C\">40</TransformerTemperature>"),
        std::string::npos);
}

TEST_F(IecXml, OneFilePerMeasurementAndNoneLostOrReplacedInTheSameMinute) {
    // The first two share the minute; the third is a minute later.
    TTestData test =
        makeTest({at(2017, 5, 3, 9, 5, 1), at(2017, 5, 3, 9, 5, 40), at(2017, 5, 3, 9, 6, 0)}, {10});
    // An empty tap position keeps its place in the file name, hence the two underscores before the
    // date in the third expected name.
    test.GetMeasurement(2)->Config.TapPosition = "";
    TempDir dir;
    // A file already in the folder under the first name, of another export, is kept.
    writeFileBytes(dir.file("T-4711_H1_X1_5_2017-05-03_09h05.xml"), "other export");
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(test, dir.file("base.xml"), &written));
    // The plain name is taken by the file already on disk, so the first measurement gets _2. The
    // second has the same name parts and finds both taken, so it gets _3.
    EXPECT_EQ(written, (std::vector<std::string>{dir.file("T-4711_H1_X1_5_2017-05-03_09h05_2.xml"),
                                                 dir.file("T-4711_H1_X1_5_2017-05-03_09h05_3.xml"),
                                                 dir.file("T-4711_H1_X1__2017-05-03_09h06.xml")}));
    // Three new files and the one that was there before.
    EXPECT_EQ(filesIn(dir.path()).size(), 4u);
    EXPECT_EQ(readFileBytes(dir.file("T-4711_H1_X1_5_2017-05-03_09h05.xml")), "other export");
    for (std::size_t i = 0; i < written.size(); ++i) {
        TTestData back;
        ASSERT_TRUE(ImportIecFile(back, written[i], false));
        // The tolerance is in days: 1e-9 is just under 0.1 ms, so a stray second would fail. The
        // expected times have no seconds because the file does not hold them.
        EXPECT_NEAR(back.GetMeasurement(0)->DateTime, at(2017, 5, 3, 9, i == 2 ? 6 : 5), 1e-9) << i;
    }
}

TEST_F(IecXml, TextsFromTheDocumentCannotLeadOutOfTheFolder) {
    TTestData test = makeTest({at(2017, 5, 3, 9, 5)}, {10});
    // Each text is made safe before the parts are joined with underscores. "../../escaped" becomes
    // four underscores and the word. "H1/..\" becomes H1 and three underscores, and the joining
    // one makes four before X1. The line feed in the receiver also turns into an underscore.
    test.DUTInfo.SerialNumber = "../../escaped";
    test.GetMeasurement(0)->Config.SourceConnected = "H1/..\\";
    test.GetMeasurement(0)->Config.ReceiverConnected = "X1\nX2";
    TempDir root;
    fs::create_directory(root.file("export"));
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(test, root.file("export/base.xml"), &written));
    EXPECT_EQ(written,
              std::vector<std::string>{root.file("export/____escaped_H1____X1_X2_5_2017-05-03_09h05.xml")});
    // Listing the parent folder shows that no file was written beside the export folder, which the
    // returned path alone would not prove.
    EXPECT_EQ(filesIn(root.path()), std::vector<std::string>{"export"});
}

TEST_F(IecXml, ExportWithoutMeasurementsAndFailures) {
    TempDir dir;
    TTestData empty;
    std::vector<std::string> written;
    // Nothing to export counts as success: the list stays empty and no file is made.
    EXPECT_TRUE(ExportIecXml(empty, dir.file("x.xml"), &written));
    EXPECT_TRUE(written.empty());
    EXPECT_TRUE(filesIn(dir.path()).empty());

    TTestData test = makeTest({at(2017, 5, 3, 9, 5)}, {10});
    // The folder must exist already; the export does not create it. The list of written paths is
    // optional and is left out here.
    EXPECT_FALSE(ExportIecXml(test, dir.file("missing-folder/x.xml")));
    // A folder that is a file.
    writeFileBytes(dir.file("plain"), "keep");
    EXPECT_FALSE(ExportIecXml(test, dir.file("plain/x.xml")));
    EXPECT_EQ(readFileBytes(dir.file("plain")), "keep");
    EXPECT_EQ(filesIn(dir.path()).size(), 1u);

    // The document has a single measurement at index 0, so index 1 is out of range, and there is
    // no target either. The call must report failure.
    EXPECT_FALSE(BuildIecXml(test, 1, nullptr));
}

TEST_F(IecXml, RoundTripGivesTheSameMeasurement) {
    // The steps between these values differ, so the import must derive a logarithmic stage, and
    // 1234567.891 has more digits than the file can hold.
    const std::vector<double> frequencies = {10, 12.589254117941673, 15.848931924611136, 1234567.891, 2e6};
    TTestData test = makeTest({at(2019, 12, 31, 23, 59, 59)}, frequencies);
    TempDir dir;
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(test, dir.file("x.xml"), &written));

    TTestData back;
    // The exchange file carries no sequence, so an item present before the import must still be
    // there afterwards; the count is expected to stay 1.
    back.Sequence.AddItem();
    ASSERT_TRUE(ImportIecFile(back, written.at(0), true));
    EXPECT_EQ(back.DUTInfo.Manufacturer, "Trafo & Söhne");
    EXPECT_EQ(back.DUTInfo.SerialNumber, "T-4711");
    EXPECT_EQ(back.DUTInfo.Type, "");
    EXPECT_EQ(back.GetSequenceCount(), 1);
    // The creation date comes from the date in the Transformer element, which the export fills
    // with the date of the measurement.
    EXPECT_NEAR(back.CreationDate, at(2019, 12, 31, 23, 59), 1e-9);
    ASSERT_EQ(back.GetMeasurementCount(), 1);

    const TMeasurementData& original = *test.GetMeasurement(0);
    const TMeasurementData& m = *back.GetMeasurement(0);
    EXPECT_NEAR(m.DateTime, at(2019, 12, 31, 23, 59), 1e-9);  // the format keeps the minute
    EXPECT_EQ(m.InstrumentSN, original.InstrumentSN);
    EXPECT_EQ(m.Config.Voltage, original.Config.Voltage);
    EXPECT_EQ(m.Config.SourceConnected, "H1");
    EXPECT_EQ(m.Config.ReceiverConnected, "X1");
    EXPECT_EQ(m.Config.ShortCircuited, "X2-X3");
    EXPECT_EQ(m.Config.Grounded, "N");
    EXPECT_EQ(m.Config.TapPosition, "5 / 5");  // written to both tap changers
    EXPECT_EQ(m.Config.Notes, original.Config.Notes);
    // Input impedance and zero calibration have no element in the exported file, so these are the
    // values the import puts in by itself.
    EXPECT_EQ(m.Config.InputImpedance, 1);
    EXPECT_EQ(m.Config.ZeroCalibration, 0);
    EXPECT_EQ(m.Info.OilTemperature, 41.5);
    EXPECT_EQ(m.Info.TemperatureUnit, "°C");
    EXPECT_TRUE(std::isnan(m.Info.AmbientTemperature));

    ASSERT_EQ(m.GetPointCount(), original.GetPointCount());
    for (std::int32_t i = 0; i < m.GetPointCount(); ++i) {
        const TData& a = *original.GetPoint(i);
        const TData& b = *m.GetPoint(i);
        // Six significant digits leave a relative error of at most 5e-6, which is why the
        // tolerance scales with the value. For example, 1234567.891 is written as 1.23457E+6 and
        // is off by about 2.1, where about 6.2 is allowed.
        EXPECT_NEAR(b.Frequency, a.Frequency, std::fabs(a.Frequency) * 5e-6) << i;
        EXPECT_NEAR(b.Magnitude, a.Magnitude, std::fabs(a.Magnitude) * 5e-6) << i;
        EXPECT_NEAR(b.Phase, a.Phase, std::fabs(a.Phase) * 5e-6) << i;
        // The original points have both voltages, but a Point element holds just frequency,
        // amplitude and phase, so they come back as not given. The processed values start out
        // equal to the ones read.
        EXPECT_TRUE(std::isnan(b.U1) && std::isnan(b.U2)) << i;
        EXPECT_EQ(b.ProcessedMagnitude, b.Magnitude) << i;
        EXPECT_EQ(b.ProcessedPhase, b.Phase) << i;
    }
    // The sweep stage is not in the file either; the import rebuilds one from the lowest and
    // highest frequency, the spacing and the number of points.
    ASSERT_EQ(m.Config.Stages.size(), 1u);
    EXPECT_EQ(m.Config.Stages[0].StartFrequency, 10);
    EXPECT_EQ(m.Config.Stages[0].StopFrequency, 2e6);
    EXPECT_EQ(m.Config.Stages[0].PointsPerSweep, 5);
    EXPECT_EQ(m.Config.Stages[0].SweepModeLog, 1);
}

TEST_F(IecXml, ControlCharactersInTheTextsAreReplacedSoTheFileReadsBack) {
    TTestData test = makeTest({at(2020, 1, 2, 3, 4)}, {10, 20, 40});
    // Kept as a separate string because a hex escape takes in every hex digit that follows:
    // "H\x011" would be H and one other character, not H, the control character and 1.
    const std::string control = "\x01";
    // The UTF-8 bytes of U+FFFD, the replacement character. XML 1.0 does not allow U+0001 in a
    // document, not even as a character reference, so escaping could not save it.
    const std::string replaced = "\xEF\xBF\xBD";
    test.DUTInfo.Manufacturer = "Maker" + control;
    TMeasurementData& m = *test.GetMeasurement(0);
    m.InstrumentSN = "SN" + control;
    m.Config.SourceConnected = "H" + control + "1";
    m.Config.Notes = {"note" + control};
    TempDir dir;
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(test, dir.file("x.xml"), &written));
    ASSERT_EQ(written.size(), 1u);
    std::string error;
    // Parsing the file by itself first gives the parser's message if it is malformed, which the
    // plain false from the import would not show.
    EXPECT_NE(ParseXmlFile(written[0], error), nullptr) << error;

    TTestData back;
    ASSERT_TRUE(ImportIecFile(back, written[0], true));
    EXPECT_EQ(back.DUTInfo.Manufacturer, "Maker" + replaced);
    const TMeasurementData& read = *back.GetMeasurement(0);
    EXPECT_EQ(read.InstrumentSN, "SN" + replaced);
    EXPECT_EQ(read.Config.SourceConnected, "H" + replaced + "1");
    EXPECT_EQ(read.Config.Notes, std::vector<std::string>{"note" + replaced});
    EXPECT_EQ(read.GetPointCount(), 3);
}

TEST_F(IecXml, VoltagesNotGivenOrNotFiniteReadBack) {
    for (const double voltage : {NotGiven(), HUGE_VAL, -HUGE_VAL}) {
        TTestData test = makeTest({at(2020, 1, 2, 3, 4)}, {10, 20});
        test.GetMeasurement(0)->Config.Voltage = voltage;
        TempDir dir;
        std::vector<std::string> written;
        ASSERT_TRUE(ExportIecXml(test, dir.file("x.xml"), &written));
        TTestData back;
        ASSERT_TRUE(ImportIecFile(back, written.at(0), true)) << voltage;
        const double read = back.GetMeasurement(0)->Config.Voltage;
        // NaN is unequal to itself and needs isnan, while the infinities can be compared directly,
        // which also checks their sign.
        EXPECT_TRUE(std::isnan(voltage) ? std::isnan(read) : read == voltage) << voltage;
    }
}

TEST_F(IecXml, AnSfraImportExportedReadsBackWithItsVoltageStillUnknown) {
    TTestData sfra;
    ASSERT_TRUE(ImportSfraFile(sfra, dataFile("sfra-one-test.sfra"), true));
    // Makes sure the stored file really starts out without a voltage; otherwise the check at the
    // end would prove nothing. A voltage element that is left out reads as 0, so an unknown
    // voltage has to be written in a form that reads back as NaN.
    ASSERT_TRUE(std::isnan(sfra.GetMeasurement(0)->Config.Voltage));
    TempDir dir;
    std::vector<std::string> written;
    ASSERT_TRUE(ExportIecXml(sfra, dir.file("x.xml"), &written));
    TTestData back;
    ASSERT_TRUE(ImportIecFile(back, written.at(0), true));
    EXPECT_TRUE(std::isnan(back.GetMeasurement(0)->Config.Voltage));
    EXPECT_EQ(back.GetMeasurement(0)->GetPointCount(), sfra.GetMeasurement(0)->GetPointCount());
}

TEST_F(IecXml, ImportOfAFileFromAnotherProgram) {
    TTestData test;
    // The import fills the document but must not touch the path it is saved under.
    test.FileName = "/kept.qvm";
    ASSERT_TRUE(ImportIecFile(test, dataFile("iec-two-points.xml"), true));
    EXPECT_EQ(test.FileName, "/kept.qvm");
    EXPECT_EQ(test.DUTInfo.Manufacturer, "Transformatorenwerk Süd");
    EXPECT_NEAR(test.CreationDate, at(2016, 11, 30, 8, 15), 1e-9);
    const TMeasurementData& m = *test.GetMeasurement(0);
    // The measurement takes its date from the set-up, while the creation date above comes from the
    // transformer. The two differ in this file, so mixing them up would fail.
    EXPECT_NEAR(m.DateTime, at(2017, 5, 3, 14, 5), 1e-9);
    EXPECT_EQ(m.InstrumentSN, "SN 77");
    EXPECT_EQ(m.Config.TapPosition, "9");  // DETC blank
    EXPECT_EQ(m.Config.Notes, (std::vector<std::string>{"first line", "second line"}));
    EXPECT_EQ(m.Info.OilTemperature, 41.5);
    // Points stay in file order; the range comes from the lowest and highest frequency.
    ASSERT_EQ(m.GetPointCount(), 2);
    EXPECT_EQ(m.GetPoint(0)->Frequency, 20);
    EXPECT_EQ(m.GetPoint(1)->Phase, -90);
    // The fields are start, stop, logarithmic flag and number of points. Two points give a single
    // step with nothing to compare it to, so the stage counts as linear.
    EXPECT_EQ(m.Config.Stages.at(0), (TSweepStage{10, 20, 0, 2}));
}

TEST_F(IecXml, FileWithoutSetupTakesTheTransformerDate) {
    TTestData test;
    ASSERT_TRUE(ImportIecFile(test, dataFile("iec-without-setup.xml"), true));
    const TMeasurementData& m = *test.GetMeasurement(0);
    EXPECT_NEAR(m.DateTime, at(2015, 2, 1, 10, 30), 1e-9);
    EXPECT_TRUE(std::isnan(m.Info.OilTemperature));
    // A voltage that is left out becomes 0, unlike the temperature, which becomes NaN.
    EXPECT_EQ(m.Config.Voltage, 0);
    EXPECT_EQ(m.InstrumentSN, "");
    EXPECT_EQ(m.GetPointCount(), 1);
}

TEST_F(IecXml, ImportWithoutDataLeavesTheStageOpen) {
    TTestData test;
    // With false as the last argument the points are skipped although the file has two, so there
    // is nothing to derive a stage from. One stage is still made, with open limits, the
    // logarithmic flag set and no points.
    ASSERT_TRUE(ImportIecFile(test, dataFile("iec-two-points.xml"), false));
    const TMeasurementData& m = *test.GetMeasurement(0);
    EXPECT_EQ(m.GetPointCount(), 0);
    ASSERT_EQ(m.Config.Stages.size(), 1u);
    EXPECT_TRUE(std::isnan(m.Config.Stages[0].StartFrequency));
    EXPECT_TRUE(std::isnan(m.Config.Stages[0].StopFrequency));
    EXPECT_EQ(m.Config.Stages[0].SweepModeLog, 1);
    EXPECT_EQ(m.Config.Stages[0].PointsPerSweep, 0);
}

namespace {

// An exchange document with this set-up body and these points.
std::string iecText(const std::string& setup, const std::string& points) {
    // The transformer says 10h00 and the set-up 14h05, so a test can tell which of them a date was
    // read from. Both arguments go in unescaped, which lets callers add whole elements or broken
    // ones.
    return "<?xml version=\"1.0\"?><IECFraFile Version=\"1.0\"><Transformer><Date>2017-05-03</Date>"
           "<Time>10h00</Time></Transformer><MeasurementSetup><Date>2017-05-03</Date><Time>14h05</Time>" +
           setup + "</MeasurementSetup><MeasurementResult>" + points + "</MeasurementResult></IECFraFile>";
}

// The temperature not given, as the program writes it.
const std::string kNoTemperature = "<TransformerTemperature>NAN</TransformerTemperature>";

// Takes the frequencies as text so that the file holds exactly the digits a test gives, with no
// formatting in between.
std::string pointsAt(const std::vector<const char*>& frequencies) {
    std::string text;
    for (const char* f : frequencies)
        text += std::string("<Point frequency=\"") + f + "\" amplitude=\"0\" phase=\"0\"/>";
    return text;
}

}  // namespace

TEST_F(IecXml, SpacingOfThePointsDecidesTheSweepMode) {
    // Flag 0 means evenly spaced and 1 everything else; a constant ratio is not required, as 10 to
    // 50 and then 70 shows. Steps are compared with some tolerance: 1 and 1.0000001 still count as
    // equal. With one or two points there are no two steps to compare, so the stage is linear.
    const struct {
        std::vector<const char*> frequencies;
        std::uint8_t log;
        double start, stop;
    } cases[] = {
        {{"10", "20", "30"}, 0, 10, 30},
        {{"10", "20", "40"}, 1, 10, 40},
        {{"10", "20", "30", "40", "50", "70"}, 1, 10, 70},  // log once one step differs
        {{"1000000", "1000001", "1000002.0000001"}, 0, 1000000, 1000002.0000001},
        {{"10", "1000"}, 0, 10, 1000},
        {{"50"}, 0, 50, 50},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFileBytes(dir.file("f.xml"), iecText(kNoTemperature, pointsAt(c.frequencies)));
        TTestData test;
        ASSERT_TRUE(ImportIecFile(test, dir.file("f.xml"), true));
        const TSweepStage& stage = test.GetMeasurement(0)->Config.Stages.at(0);
        EXPECT_EQ(stage,
                  (TSweepStage{c.start, c.stop, c.log, static_cast<std::uint16_t>(c.frequencies.size())}))
            << c.frequencies.size() << " points from " << c.frequencies[0];
    }
    // A result element without points is valid even when points are asked for, and leaves the
    // limits of the stage open.
    writeFileBytes(dir.file("f.xml"), iecText(kNoTemperature, ""));
    TTestData test;
    ASSERT_TRUE(ImportIecFile(test, dir.file("f.xml"), true));
    const TSweepStage& stage = test.GetMeasurement(0)->Config.Stages.at(0);
    EXPECT_TRUE(std::isnan(stage.StartFrequency) && std::isnan(stage.StopFrequency));
    EXPECT_EQ(stage.PointsPerSweep, 0);
}

TEST_F(IecXml, SetupTextsAsTheFileGivesThem) {
    // The two tap changers are joined with " / " only when both have text; a blank one is dropped
    // along with the separator. Temperature words are read in either case, and an infinite
    // temperature counts as not given. A voltage that is blank or left out gives 0.
    const struct {
        const char* setup;
        const char* tap;
        double temperature;  // NaN: not given
        double voltage;
    } cases[] = {
        {"<OLTC>3</OLTC><DETC>B</DETC><TransformerTemperature>NAN</TransformerTemperature>", "3 / B", NAN, 0},
        {"<OLTC> </OLTC><DETC>B</DETC><TransformerTemperature>NAN</TransformerTemperature>", "B", NAN, 0},
        {"<TransformerTemperature>nan</TransformerTemperature>", "", NAN, 0},
        {"<TransformerTemperature>Inf</TransformerTemperature>", "", NAN, 0},
        {"<TransformerTemperature>-7.25</TransformerTemperature><PeakVoltage>12</PeakVoltage>", "", -7.25,
         12},
        {"<PeakVoltage> </PeakVoltage><TransformerTemperature>NAN</TransformerTemperature>", "", NAN, 0},
        // Other instruments leave the temperature out, or empty, when it is unknown.
        {"", "", NAN, 0},
        {"<TransformerTemperature unit=\"°C\"></TransformerTemperature><PeakVoltage>2</PeakVoltage>", "", NAN, 2},
        {"<TransformerTemperature> </TransformerTemperature>", "", NAN, 0},
    };
    TempDir dir;
    for (const auto& c : cases) {
        writeFileBytes(dir.file("f.xml"), iecText(c.setup, ""));
        TTestData test;
        ASSERT_TRUE(ImportIecFile(test, dir.file("f.xml"), true)) << c.setup;
        const TMeasurementData& m = *test.GetMeasurement(0);
        EXPECT_EQ(m.Config.TapPosition, c.tap) << c.setup;
        EXPECT_EQ(m.Config.Voltage, c.voltage) << c.setup;
        // NaN never equals NaN, so rows without a temperature need their own check.
        if (std::isnan(c.temperature))
            EXPECT_TRUE(std::isnan(m.Info.OilTemperature)) << c.setup;
        else
            EXPECT_EQ(m.Info.OilTemperature, c.temperature) << c.setup;
    }
}

TEST_F(IecXml, BrokenFilesFailAndLeaveTheDocumentAsItWas) {
    const std::string& notGiven = kNoTemperature;
    // Each text has its own reason to fail: malformed XML, a wrong root, an absent attribute, text
    // after a number, or a value too large for a double. The time case swaps the set-up's 14h05
    // for the impossible 25h99; 14h05 occurs once in the text, so the transformer's time stays
    // valid.
    const std::string cases[] = {
        "",
        "not xml at all",
        "<IECFraFile><Transformer></IECFraFile>",
        "<OtherRoot/>",
        iecText(notGiven, "<Point frequency=\"10\" amplitude=\"0\"/>"),
        iecText(notGiven, "<Point frequency=\"10\" amplitude=\"0\" phase=\"x\"/>"),
        iecText(notGiven, "<Point frequency=\"1e999\" amplitude=\"0\" phase=\"0\"/>"),
        iecText(notGiven + "<MeasuringEquipment manufacturer=\"x\"/>", ""),
        iecText(notGiven + "<PeakVoltage>ten</PeakVoltage>", ""),
        iecText("<TransformerTemperature>warm</TransformerTemperature>", ""),
        iecText(notGiven, "").replace(iecText(notGiven, "").find("14h05"), 5, "25h99"),
        iecText("<TransformerTemperature>12 C</TransformerTemperature>", ""),
        "<IECFraFile><MeasurementSetup/></IECFraFile>",  // points asked for, none given
        std::string("<IECFraFile>") + std::string(300, 'x') + "<a>" + std::string(5000, '<') +
            "</IECFraFile>",
        "<!DOCTYPE IECFraFile [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><IECFraFile>&e;</IECFraFile>",
    };
    TempDir dir;
    TTestData test;
    // The target gets content of its own first, since an empty document could not show that a
    // failed import had cleared something.
    fillImportTarget(test);
    const std::string before = documentSnapshot(test);
    for (const std::string& text : cases) {
        writeFileBytes(dir.file("f.xml"), text);
        EXPECT_FALSE(ImportIecFile(test, dir.file("f.xml"), true)) << text;
        EXPECT_EQ(documentSnapshot(test), before) << text;
    }
    EXPECT_FALSE(ImportIecFile(test, dir.file("missing.xml"), true));

    // The nameplate reads before the point that fails, and still the document is left as it was.
    writeFileBytes(dir.file("f.xml"), iecText(notGiven, "<Point frequency=\"10\"/>"));
    EXPECT_FALSE(ImportIecFile(test, dir.file("f.xml"), true));
    EXPECT_EQ(documentSnapshot(test), before);
    // Without points the same file reads.
    EXPECT_TRUE(ImportIecFile(test, dir.file("f.xml"), false));
    // The import that succeeds does change the same document, so the equal snapshots above are not
    // due to an import that never writes.
    EXPECT_NEAR(test.CreationDate, at(2017, 5, 3, 10, 0), 1e-9);
}

TEST_F(IecXml, MorePointsThanASweepCountsAreRefused) {
    std::string points;
    // 70000 points exceed 65535, the most a 16-bit count can hold; cut to 16 bits the number would
    // become 4464. Every point is valid in itself, so the number of points is the reason for the
    // refusal.
    for (int i = 0; i < 70000; ++i)
        points += "<Point frequency=\"" + std::to_string(10 + i) + "\" amplitude=\"0\" phase=\"0\"/>";
    TempDir dir;
    writeFileBytes(dir.file("f.xml"), iecText(kNoTemperature, points));
    TTestData test;
    fillImportTarget(test);
    const std::string before = documentSnapshot(test);
    EXPECT_FALSE(ImportIecFile(test, dir.file("f.xml"), true));
    EXPECT_EQ(documentSnapshot(test), before);
}
