/*
 * Runs the analysis document through its processing texts, chart axes, commands, change tracking,
 * CSV sections and XML report. The command tests queue answers for scripted dialogs, call a
 * command, then compare the messages shown, the dialogs opened and the state the document is left
 * in. A bus receiver records the notices the document sends, and files are written to a temporary
 * folder. The report tests build one small document and read its XML back through libxml2.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/analysis/tests/curve_fixture.h"
#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "core/base/xmldocument.h"
#include "core/document/testdata.h"
#include "core/exchange/csvdata.h"
#include "core/tests/support/fixture_files.h"
#include "core/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"

namespace {

// One row of the processing table: two switches and the four texts expected from them. Name also
// becomes the suffix of the generated test's name, so it must be unique and hold just letters,
// digits or underscores.
struct TProcessingCase {
    const char* Name;
    bool Filtering;
    bool Smoothing;
    const char* MagnitudeTitle;
    const char* PhaseTitle;
    const char* First;
    const char* Second;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failure would print the raw bytes of the case.
void PrintTo(const TProcessingCase& c, std::ostream* os) {
    *os << c.Name;
}

class ProcessingTextTest : public testing::TestWithParam<TProcessingCase> {};

TEST_P(ProcessingTextTest, TellsTheFilterAndTheSmoothing) {
    TAnalysisData analysis;
    // The limits and the number of smoothing points stay at their defaults, so the expected "1
    // dB", "8 °" and "9 pnts" pin those defaults too.
    analysis.Filtering = GetParam().Filtering ? 1 : 0;
    analysis.Smoothing = GetParam().Smoothing ? 1 : 0;
    std::string magnitude, phase, first, second;
    analysis.GetProcessingTitles(magnitude, phase);
    analysis.GetProcessingText(first, second);
    EXPECT_EQ(magnitude, GetParam().MagnitudeTitle);
    EXPECT_EQ(phase, GetParam().PhaseTitle);
    EXPECT_EQ(first, GetParam().First);
    EXPECT_EQ(second, GetParam().Second);
}

// The four combinations of the two switches. A single active step moves up into the first text and
// leaves the second empty; with both on, the filter comes first and the smoothing second.
INSTANTIATE_TEST_SUITE_P(
    Settings, ProcessingTextTest,
    testing::Values(TProcessingCase{"Raw", false, false, "Raw Data", "Raw Data", "Raw Data", ""},
                    TProcessingCase{"Both", true, true, "Filtered: 1 dB  /  Smoothed: 9 pnts",
                                    "Filtered: 8 °  /  Smoothed: 9 pnts", "Filtered: 1 dB / 8 °", "Smoothed: 9 pnts"},
                    TProcessingCase{"SmoothingAlone", false, true, "Smoothed: 9 pnts", "Smoothed: 9 pnts",
                                    "Smoothed: 9 pnts", ""},
                    TProcessingCase{"FilterAlone", true, false, "Filtered: 1 dB", "Filtered: 8 °",
                                    "Filtered: 1 dB / 8 °", ""}),
    [](const testing::TestParamInfo<TProcessingCase>& info) { return std::string(info.param.Name); });

TEST(ProcessingText, GivesTheLimitsThreeDigits) {
    TAnalysisData analysis;
    analysis.Filtering = 1;
    // Three significant digits, not three decimals: 1.23456 becomes 1.23, where three decimals
    // would give 1.235, and 12.5 stays as it is.
    analysis.FilteringMag = 1.23456;
    analysis.FilteringPha = 12.5;
    std::string first, second;
    analysis.GetProcessingText(first, second);
    EXPECT_EQ(first, "Filtered: 1.23 dB / 12.5 °");
}

TEST(ChartAxes, StoringThemKeepsTheReportImage) {
    TAnalysisData analysis;
    analysis.ChartPara[1].ImageFile = "phase.gif";
    // The image name passed here differs from the stored one, so copying the whole structure over
    // the entry would be noticed below.
    analysis.StoreChartAxes(1, {1, 0.5, 2000.0, 1, 10.0, 2e6, "ignored.gif"});
    EXPECT_EQ(analysis.ChartPara[1].LeftLog, 1);
    EXPECT_EQ(analysis.ChartPara[1].LeftMin, 0.5);
    EXPECT_EQ(analysis.ChartPara[1].LeftMax, 2000.0);
    EXPECT_EQ(analysis.ChartPara[1].BottomLog, 1);
    EXPECT_EQ(analysis.ChartPara[1].BottomMin, 10.0);
    EXPECT_EQ(analysis.ChartPara[1].BottomMax, 2e6);
    EXPECT_EQ(analysis.ChartPara[1].ImageFile, "phase.gif");
}

// Gives each command test an empty document, a temporary folder, scripted dialogs and a receiver
// for the document's notices.
class AnalysisCommandTest : public testing::Test {
  protected:
    TempDir dir;
    ScriptedDialogs ui;
    QueueReceiver bus;
    TAnalysisData analysis;

    void SetUp() override {
        // Registration hands out the address of a member, so TearDown has to withdraw it before
        // the fixture is destroyed.
        RegisterWindow(&bus, true);
        // This folder setting outlives a single test and SaveAs changes it, so it is set anew for
        // each one.
        AnalysisFolder = dir.path();
    }
    void TearDown() override { RegisterWindow(&bus, false); }

    void addCurve(std::int32_t slot) { PutCurve(analysis.Curves, slot, MakeCurve({LogStage(10, 1e6, 5)})); }
    // Counts the direct entries of the folder: a subfolder counts as one and its contents are not
    // visited.
    std::size_t filesInFolder() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
    }
};

TEST_F(AnalysisCommandTest, SavingWithoutCurvesWritesNothing) {
    EXPECT_FALSE(analysis.Save());
    // With a name set, the refusal can no longer come from the missing name, which leaves the
    // missing curves as the reason.
    analysis.FileName = dir.file("named.qva");
    EXPECT_FALSE(analysis.Save());
    EXPECT_FALSE(analysis.SaveAs());
    const ShownMessage noCurve{TMessageKind::Information, StrNoCurveToSave};
    EXPECT_EQ(ui.messages, (std::vector<ShownMessage>{noCurve, noCurve, noCurve}));
    // The document is refused before a dialog opens, even for SaveAs.
    EXPECT_TRUE(ui.saveCalls.empty());
    EXPECT_EQ(filesInFolder(), 0u);
}

TEST_F(AnalysisCommandTest, SaveAsNamesTheDocumentAndSaveWritesItAgain) {
    addCurve(2);
    const std::string path = dir.file("sub/first.qva");
    std::filesystem::create_directories(dir.file("sub"));
    // Consumed in order: the first Save meets the cancel, the second gets the path.
    ui.saveChoices = {std::nullopt, path};
    EXPECT_FALSE(analysis.Save());  // unnamed: asks, cancelled
    EXPECT_TRUE(analysis.Save());
    EXPECT_EQ(analysis.FileName, path);
    // The folder of the chosen file is remembered for later, with its trailing slash.
    EXPECT_EQ(AnalysisFolder, dir.file("sub/"));
    ASSERT_EQ(ui.saveCalls.size(), 2u);
    EXPECT_EQ(ui.saveCalls[1].question, TExistingFileQuestion::Overwrite);
    addCurve(3);
    EXPECT_TRUE(analysis.Save());
    // A second document reads the file back. Finding slots 2 and 3 there shows that the last Save
    // went to the name already held.
    TAnalysisData stored;
    ASSERT_TRUE(stored.LoadFromFile(path));
    EXPECT_EQ(stored.Curves.GetUsedCount(), 2);
}

TEST_F(AnalysisCommandTest, AFailedOpenKeepsTheDocumentAndItsName) {
    addCurve(1);
    analysis.FileName = dir.file("mine.qva");
    const std::string broken = dir.file("broken.qva");
    const std::string bytes = readFileBytes(dataFile("three-curves-v22.qva"));
    // Losing the last 30 bytes leaves the beginning intact, so the damage shows up late in the
    // reading.
    writeFileBytes(broken, bytes.substr(0, bytes.size() - 30));
    const std::string random = dir.file("random.qva");
    // A fixed seed gives the same 64 bytes on each run, so a failure can be repeated.
    std::mt19937 noise(7702);
    std::string noiseBytes;
    for (int i = 0; i < 64; ++i)
        noiseBytes += static_cast<char>(noise() & 0xFF);
    writeFileBytes(random, noiseBytes);
    const std::string cut = dir.file("cut.qva");
    TAnalysisData large;
    for (std::int32_t slot = 1; slot <= 4; ++slot)
        PutCurve(large.Curves, slot, MakeCurve({LogStage(10, 1e6, 50)}));
    ASSERT_TRUE(large.SaveToFile(cut));
    // Guards the next step: resize_file would lengthen a smaller file with zero bytes instead of
    // cutting it.
    ASSERT_GT(std::filesystem::file_size(cut), 3000u);
    std::filesystem::resize_file(cut, 3000);
    const std::string empty = dir.file("empty.qva");
    writeFileBytes(empty, "");
    // One message each, naming the file and what is wrong with it.
    const std::pair<std::string, const std::string*> cases[] = {
        {broken, &StrFileCutOff},           {cut, &StrFileCutOff},     {random, &StrNotValidAnaFile},
        {empty, &StrFileEmpty},             {dataFile("newer-v23.qva"), &StrNewVersionFile}};
    for (const auto& [path, reason] : cases) {
        // Cleared per file, so that the count of one message below belongs to this file alone.
        ui.messages.clear();
        ui.openChoices = {path};
        EXPECT_FALSE(analysis.Open()) << path;
        EXPECT_EQ(analysis.FileName, dir.file("mine.qva"));
        // TCurveArray::LoadFromFile clears the used flags before it reads, so loading straight
        // into the open document could lose the curve that is counted here.
        EXPECT_EQ(analysis.Curves.GetUsedCount(), 1);
        ASSERT_EQ(ui.messages.size(), 1u) << path;
        const std::string& text = ui.messages[0].text;
        const std::filesystem::path file(path);
        // File name and folder are looked for separately, each in its own quotes, so the wording
        // around them is free to change.
        EXPECT_NE(text.find("\"" + file.filename().string() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + file.parent_path().string() + "\""), std::string::npos) << text;
        EXPECT_NE(text.find(*reason), std::string::npos) << text;
    }
    // The receiver is not emptied inside the loop, so this covers the five failed opens together:
    // none may announce a replaced document.
    EXPECT_TRUE(bus.take().empty());
}

TEST_F(AnalysisCommandTest, OpenAndNewReplaceTheDocumentAndSaySo) {
    ui.openChoices = {dataFile("three-curves-v22.qva")};
    // Set before Open and still expected after New, so neither command may reset the image name,
    // while the axis minimum is expected at -60 after New.
    analysis.ChartPara[0].ImageFile = "kept.gif";
    ASSERT_TRUE(analysis.Open());
    EXPECT_EQ(analysis.FileName, dataFile("three-curves-v22.qva"));
    EXPECT_EQ(AnalysisFolder, dataFile(""));
    // The sample holds four used slots, whatever its file name suggests.
    EXPECT_EQ(analysis.Curves.GetUsedCount(), 4);
    analysis.Filtering = 1;
    ASSERT_TRUE(analysis.New());
    EXPECT_EQ(analysis.FileName, "");
    EXPECT_EQ(analysis.Author, "");
    EXPECT_TRUE(analysis.Comment.empty());
    EXPECT_EQ(analysis.Filtering, 0);
    EXPECT_EQ(analysis.Curves.GetUsedCount(), 0);
    EXPECT_EQ(analysis.ChartPara[0].ImageFile, "kept.gif");
    EXPECT_EQ(analysis.ChartPara[0].LeftMin, -60.0);
    const BusMessage changed{WM_ANALYSIS_CHANGED, kAnalysisReplaced, 0};
    // Two equal notices are expected, one from Open and one from New.
    EXPECT_EQ(bus.take(), (std::vector<BusMessage>{changed, changed}));
}

TEST_F(AnalysisCommandTest, ReportNeedsACurveAndANameThenOpensTheReport) {
    EXPECT_FALSE(analysis.Report());
    addCurve(1);
    EXPECT_FALSE(analysis.Report());
    analysis.FileName = dir.file("a.qva");
    // Curve and name are both present now, so the call reaches the report window. An empty result
    // there gives false without a further message.
    EXPECT_FALSE(analysis.Report());  // the window produced nothing
    ui.reportFile = dir.file("report.html");
    EXPECT_TRUE(analysis.Report());
    EXPECT_EQ(ui.messages, (std::vector<ShownMessage>{{TMessageKind::Information, StrNoCurveToReport},
                                                      {TMessageKind::Information, StrSaveAnaFirst}}));
    // The first two calls stop at their messages; the third and fourth get as far as the window,
    // and just the fourth has a file to open.
    EXPECT_EQ(ui.reportRuns, 2);
    EXPECT_EQ(ui.shellOpened, (std::vector<std::string>{dir.file("report.html")}));
}

// The desktop has nothing to open the report with: the user is told where it is.
TEST_F(AnalysisCommandTest, AReportTheDesktopCannotOpenIsNamedWithItsFolder) {
    addCurve(1);
    analysis.FileName = dir.file("a.qva");
    ui.reportFile = dir.file("a_Rep/a.html");
    ui.shellOpens = false;
    // Still a success, because the report itself was written; the failed opening is told as
    // information, not as an error.
    EXPECT_TRUE(analysis.Report());
    EXPECT_EQ(ui.shellOpened, (std::vector<std::string>{dir.file("a_Rep/a.html")}));
    EXPECT_EQ(ui.messages,
              (std::vector<ShownMessage>{
                  {TMessageKind::Information,
                   "The report has been written, but no program was found to open it.\r\n\r\nOpen "
                   "it with a web browser:\r\nFile: \"a.html\"\r\nFolder: \"" +
                       dir.file("a_Rep") + "\""}}));
}

// What the document holds against its file: curves, their titles and the processing count, the
// chart axes do not; a saved or opened document is unchanged until something changes again.
TEST_F(AnalysisCommandTest, ChangesAreTheCurvesAndTheProcessingAgainstTheFile) {
    EXPECT_FALSE(analysis.IsChanged()) << "nothing to save";
    addCurve(1);
    EXPECT_TRUE(analysis.IsChanged()) << "never saved";
    ui.saveChoices = {dir.file("a.qva")};
    ASSERT_TRUE(analysis.SaveAs());
    EXPECT_FALSE(analysis.IsChanged());
    // Axis settings do not count as a change, even though they belong to the document object.
    analysis.ChartPara[0].LeftMin = -120.0;
    EXPECT_FALSE(analysis.IsChanged()) << "a view";

    // One edit per entry. Each is applied to a freshly loaded document, so a change that goes
    // unnoticed cannot hide behind an earlier one.
    const std::function<void(TAnalysisData&)> changes[] = {
        [](TAnalysisData& a) { PutCurve(a.Curves, 2, MakeCurve({LogStage(10, 1e6, 5)})); },
        [](TAnalysisData& a) { a.Curves.SetTitle(1, "renamed"); },
        [](TAnalysisData& a) { a.Filtering = 1; },
        [](TAnalysisData& a) { a.SmoothingPoints = 23; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        TAnalysisData saved;
        ASSERT_TRUE(saved.LoadFromFile(dir.file("a.qva")));
        // Checked before the edit: a document that counted as changed right after loading would
        // make the check below pass for the wrong reason.
        EXPECT_FALSE(saved.IsChanged()) << "as opened";
        changes[i](saved);
        EXPECT_TRUE(saved.IsChanged());
    }
    ASSERT_TRUE(analysis.New());
    EXPECT_FALSE(analysis.IsChanged());
}

// Before the document is dropped: Cancel and a save that is cancelled or fails keep it, No leaves
// it unsaved, Yes saves it; an unchanged document asks nothing.
TEST_F(AnalysisCommandTest, AChangedDocumentIsOfferedForSaving) {
    addCurve(1);
    // Used up in call order. The second answer, Yes, meets the cancelled save dialog and the
    // fourth gets the path. The unchanged document takes no answer, so the fifth is left for the
    // save that fails at the end.
    ui.threeWayAnswers = {TAnswer::Cancel, TAnswer::Yes, TAnswer::No, TAnswer::Yes, TAnswer::Yes};
    ui.saveChoices = {std::nullopt, dir.file("a.qva")};
    EXPECT_FALSE(analysis.AskSaveChanges()) << "Cancel";
    EXPECT_FALSE(analysis.AskSaveChanges()) << "save dialog cancelled";
    EXPECT_TRUE(analysis.AskSaveChanges()) << "No";
    // Covers the three calls so far: Cancel, a cancelled dialog and No must leave nothing on disk.
    EXPECT_EQ(filesInFolder(), 0u);
    EXPECT_TRUE(analysis.AskSaveChanges()) << "Yes";
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.qva")));
    EXPECT_TRUE(analysis.AskSaveChanges()) << "unchanged: asks nothing";
    // Its folder gone since, the save fails.
    addCurve(2);
    // The name points into a folder that was not created. Since the document has a name, saving
    // goes straight to that path without a dialog.
    analysis.FileName = dir.file("gone/a.qva");
    EXPECT_FALSE(analysis.AskSaveChanges()) << "save failed";
    const ShownMessage question{TMessageKind::Warning, StrAnaChangedSave};
    // Six calls but five questions, because the unchanged document asks none; the error follows
    // the last question.
    EXPECT_EQ(ui.messages, (std::vector<ShownMessage>{question, question, question, question, question,
                                                      {TMessageKind::Error, StrErrSaveFile}}));
}

TEST_F(AnalysisCommandTest, ExportAsksForAnAnalysisExportAndWritesTheCsv) {
    addCurve(1);
    // Refused for the missing name before the export dialog opens, which is why a single dialog
    // call is counted after the next export.
    EXPECT_FALSE(analysis.Export());
    EXPECT_EQ(ui.messages, (std::vector<ShownMessage>{{TMessageKind::Information, StrSaveAnaFirst}}));
    analysis.FileName = dir.file("plant.qva");
    const std::string folder = dir.file("export/");
    std::filesystem::create_directories(folder);
    // Differs from the type chosen in the dialog, so the checks can tell the preset handed to the
    // dialog from the choice that decides what is written.
    ExportType = TExportType::IecXml;
    ui.exportChoices = {TExportChoice{folder, TExportType::Csv}, TExportChoice{dir.file("missing/"), TExportType::Csv}};
    EXPECT_TRUE(analysis.Export());
    ASSERT_EQ(ui.exportCalls.size(), 1u);
    EXPECT_EQ(ui.exportCalls[0].kind, TDocumentKind::Analysis);
    EXPECT_EQ(ui.exportCalls[0].startFolder, dir.path());
    EXPECT_EQ(ui.exportCalls[0].type, TExportType::IecXml);
    const auto entries = std::filesystem::directory_iterator(folder);
    const std::string name = std::filesystem::begin(entries)->path().filename().string();
    // The part of the name between the document's own name and the extension is left open.
    EXPECT_TRUE(name.starts_with("plant_") && name.ends_with(".csv")) << name;
    // Takes the second scripted choice, a folder that does not exist, so the export fails while
    // writing.
    EXPECT_FALSE(analysis.Export());
    EXPECT_EQ(ui.messages.back(), (ShownMessage{TMessageKind::Error, StrErrExportFile}));
}

TEST(AnalysisCsv, CurvesOfDifferentLengthsFillTheLongerOnesRows) {
    TAnalysisData analysis;
    TMeasurementData shorter = MakeCurve({LogStage(10, 2e6, 800)});
    shorter.Config.SourceConnected = "H1";
    PutCurve(analysis.Curves, 2, shorter);
    PutCurve(analysis.Curves, 5, MakeCurve({LogStage(10, 2e6, 1000)}));
    // Slot 7 is used but is no Measurement curve; counting it would add a third group of columns
    // to the six expected below.
    analysis.Curves.SetUsed(7, true);  // a Difference curve takes no part
    analysis.Curves.SetCurveType(7, TCurveType::Difference);
    TCSVData csv;
    ASSERT_TRUE(analysis.Curves.WriteCsvAnalysis(csv, "Raw Data", ""));
    // Three heading rows, one row per point of the longer curve and an empty closing row make
    // 1004.
    ASSERT_EQ(csv.GetCount(), 3 + 1000 + 1);
    EXPECT_EQ(*csv.GetRow(0), (TCSVRow{"--- ANALYSIS ---", "Raw Data", ""}));
    // Slots 2 and 5 are renumbered 1 and 2, and each number stands over three columns.
    EXPECT_EQ(*csv.GetRow(1), (TCSVRow{"1", "1", "1", "2", "2", "2"}));
    // The first curve has a source connection but no receiver, which shows as a question mark; the
    // second has neither.
    EXPECT_EQ(csv.GetRow(2)->at(0), "Frequency[Hz]_H1-?");
    EXPECT_EQ(csv.GetRow(2)->at(4), "Magnitude[dB]_?-?");
    EXPECT_EQ(csv.GetRow(3)->at(0), "10");
    // The last point of the 800-point curve. From the next row on its three cells are empty, but
    // they must still be there so that the longer curve stays in its own columns.
    EXPECT_EQ(csv.GetRow(3 + 799)->at(1), "-20");
    for (const std::int32_t row : {3 + 800, 3 + 999}) {
        EXPECT_EQ(csv.GetRow(row)->at(0), "");
        EXPECT_EQ(csv.GetRow(row)->at(1), "");
        EXPECT_EQ(csv.GetRow(row)->at(2), "");
        EXPECT_EQ(csv.GetRow(row)->at(4), "-20");
    }
    EXPECT_TRUE(csv.GetRow(3 + 1000)->empty());
}

TEST(AnalysisCsv, VoltagesAndSetupsHaveTheirSections) {
    TAnalysisData analysis;
    PutCurve(analysis.Curves, 3, MakeCurve({LogStage(10, 2e6, 2)}));
    TCSVData csv;
    // Both sections go into the same data, so the order fixes the row numbers: heading, curve
    // numbers and column names, two points in rows 3 and 4, a closing row, then the setup from row
    // 6.
    ASSERT_TRUE(analysis.Curves.WriteCsvVoltage(csv) && analysis.Curves.WriteCsvSetup(csv));
    EXPECT_EQ(*csv.GetRow(0), (TCSVRow{"--- ANALYSIS [Voltage in RMS] ---"}));
    EXPECT_EQ(*csv.GetRow(2), (TCSVRow{"Frequency[Hz]_?-?", "?[V]", "?[V]"}));
    // 0.1 V against 1 V is a ratio of -20 dB, the magnitude that the CSV test above expects from
    // the same curve helper.
    EXPECT_EQ(*csv.GetRow(3), (TCSVRow{"10", "1", "0.1"}));
    EXPECT_EQ(*csv.GetRow(6), (TCSVRow{"--- SETUP ---"}));
    EXPECT_EQ(csv.GetRow(7)->at(0), "Counter");
    EXPECT_EQ(csv.GetRow(8)->at(0), "1");
    EXPECT_TRUE(csv.GetRow(9)->empty());
}

// Puts a Measurement curve in slot 3 and a Coherence curve in slot 7, so the report has both kinds
// and a gap in the slot numbers to close.
class AnalysisReportTest : public testing::Test {
  protected:
    TempDir dir;
    TAnalysisData analysis;
    const TAnalysisReportOptions all{true, true, true, true, true};

    void SetUp() override {
        TMeasurementData measurement = MakeCurve({LogStage(10, 1e6, 5)});
        measurement.Config.SourceConnected = "H1";
        // Holds characters that XML has to escape, so text written raw would break the file or
        // come back altered.
        measurement.Config.ReceiverConnected = "X1 <a&b>";
        analysis.Curves.SetMeasurementCurve(3, "/data/a.qvm", measurement, 1, TDUTInfo());
        analysis.Curves.SetUsed(7, true);
        analysis.Curves.SetCurveType(7, TCurveType::Coherence);
        analysis.Curves.SetTitle(7, "Coh");
        // The same slot twice: both entries must reach the report, without merging.
        analysis.Curves.GetCurve(7).CoherenceSources = {3, 3};
        analysis.Author = "A. Smith";
        analysis.Comment = {"one", "two"};
        analysis.ChartPara[4].ImageFile = "ratio.gif";
    }
};

// Names come in document order, so comparing the list pins the order of the attributes as well as
// their presence.
std::vector<std::string> attributeNames(xmlNodePtr element) {
    std::vector<std::string> names;
    for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next)
        names.push_back(reinterpret_cast<const char*>(attribute->name));
    return names;
}

std::string attribute(xmlNodePtr element, const char* name) {
    std::string value;
    // A missing attribute is recorded as a failure under its name, and the test goes on with an
    // empty text.
    EXPECT_TRUE(GetAttributeText(element, name, value)) << name;
    return value;
}

TEST_F(AnalysisReportTest, SavedFileNamesItsStyleSheetAndNumbersTheUsedCurves) {
    const std::string path = dir.file("report.xml");
    ASSERT_TRUE(analysis.SaveReportXml(path, all));
    const std::string text = readFileBytes(path);
    const auto instruction = text.find("<?xml-stylesheet type=\"text/xsl\" href = \"AnalysisRep.xsl\"?>");
    ASSERT_NE(instruction, std::string::npos);
    // If the XML declaration were missing, find would give npos, the largest value, and this
    // comparison would fail as well.
    EXPECT_LT(text.find("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), instruction);
    EXPECT_LT(instruction, text.find("<KYRODOC"));
    // Needs xmllint on the search path; the shell's result is nonzero when the tool is missing or
    // the file is not well-formed. The quotes keep a path with spaces in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);

    std::string error;
    const XmlDocument document = ParseXmlFile(path, error);
    ASSERT_TRUE(document) << error;
    xmlNodePtr root = FindTopElement(document.get(), "KYRODOC");
    ASSERT_TRUE(root);
    EXPECT_EQ(attributeNames(root), (std::vector<std::string>{"Name", "Version", "Creation", "DateFormat", "TimeFormat"}));
    EXPECT_EQ(attribute(root, "Name"), "QMX7702 Analysis Report Data");
    EXPECT_EQ(attribute(FindChildElement(root, "ImageFile"), "Ratio"), "ratio.gif");
    xmlNodePtr comment = FindChildElement(root, "Comment");
    EXPECT_EQ(attribute(comment, "Author"), "A. Smith");
    EXPECT_EQ(CountChildElements(comment), 2);

    xmlNodePtr first = FindChildElement(FindChildElement(root, "CurveList"), "Curve");
    ASSERT_TRUE(first);
    EXPECT_EQ(attribute(first, "CurveNumber"), "1");
    // The full text would be "H1 -> X1 <a&b>"; the title ends after 12 characters, and the escaped
    // characters come back as written.
    EXPECT_EQ(attribute(first, "Title"), "H1 -> X1 <a&");
    EXPECT_EQ(attribute(first, "CurveType"), "Measurement");
    EXPECT_EQ(attribute(FindChildElement(first, "FileName"), "Value"), "/data/a.qvm");
    EXPECT_TRUE(FindChildElement(first, "DUTInfo"));
    xmlNodePtr measurement = FindChildElement(first, "Measurement");
    ASSERT_TRUE(measurement);
    EXPECT_TRUE(FindChildElement(measurement, "Configurations"));
    // The measurement written inside a curve carries no image entry of its own.
    EXPECT_FALSE(FindChildElement(measurement, "ImageFile"));

    xmlNodePtr second = xmlNextElementSibling(first);
    ASSERT_TRUE(second);
    // Numbers count the used curves, so slot 7 is curve 2 here.
    EXPECT_EQ(attribute(second, "CurveNumber"), "2");
    EXPECT_EQ(attribute(second, "CurveType"), "Coherence");
    xmlNodePtr sources = FindChildElement(second, "SourceCurve");
    EXPECT_EQ(CountChildElements(sources), 2);
    // A source is given by the title of its curve, not by its slot number.
    EXPECT_EQ(attribute(FindChildElement(sources, "Curve"), "Value"), "H1 -> X1 <a&");
}

TEST_F(AnalysisReportTest, FilledDocumentLeavesOutWhatIsNotChosen) {
    const XmlDocument document(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    // The document already has a root, and filling it must put the report's root in its place
    // rather than add to the old one.
    xmlDocSetRootElement(document.get(), xmlNewDocNode(document.get(), nullptr, reinterpret_cast<const xmlChar*>("old"), nullptr));
    ASSERT_TRUE(analysis.FillReportXml(document.get(), {.CurveTitles = true}));
    xmlNodePtr root = xmlDocGetRootElement(document.get());
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "KYRODOC");
    EXPECT_FALSE(FindChildElement(root, "Comment"));
    xmlNodePtr first = FindChildElement(FindChildElement(root, "CurveList"), "Curve");
    EXPECT_FALSE(FindChildElement(first, "DUTInfo"));
    EXPECT_FALSE(FindChildElement(first, "Measurement"));
    EXPECT_FALSE(FindChildElement(xmlNextElementSibling(first), "SourceCurve"));
    // The style sheet instruction belongs to the saved file, so a document that is just filled
    // must have none at its top level.
    for (xmlNodePtr node = document->children; node; node = node->next)
        EXPECT_NE(node->type, XML_PI_NODE);
}

TEST_F(AnalysisReportTest, ACurveOfAnUnknownTypeFailsTheReport) {
    // The cast gives a type value the report has no name for. The failure must also leave no file
    // behind, although the curve in slot 3 is valid and comes first.
    analysis.Curves.SetCurveType(7, static_cast<TCurveType>(4));
    EXPECT_FALSE(analysis.SaveReportXml(dir.file("report.xml"), all));
    EXPECT_FALSE(std::filesystem::exists(dir.file("report.xml")));
}

}  // namespace
