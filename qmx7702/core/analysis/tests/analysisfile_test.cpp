/*
 * Checks that an analysis document keeps its content through a save and a load, and that a refused
 * load or a failed save leaves the document or the file as it was. Golden files found through
 * dataFile are the reference: saved bytes are compared with them, and loaded fields with values
 * written out in the tests. The refusal tests fill a document with known values, let LoadFromFile
 * fail, then look for those values again and for the fault it reported.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "core/analysis/analysisdata.h"
#include "core/analysis/tests/curve_fixture.h"
#include "core/base/messages.h"
#include "core/tests/support/fixture_files.h"
#include "core/tests/support/scripted_dialogs.h"
#include "core/tests/support/temp_dir.h"

namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with its own directory
// and dialogs. AFailedSaveKeepsThePreviousFile relies on this when it counts the directory's
// entries.
class AnalysisFileTest : public testing::Test {
  protected:
    TempDir dir;
    ScriptedDialogs ui;

    // A document with one Measurement curve, named after a file that is not there.
    static void fillPrevious(TAnalysisData& analysis) {
        analysis.FileName = "/previous.qva";
        analysis.Author = "previous";
        PutCurve(analysis.Curves, 4, MakeCurve({LogStage(10, 1e6, 5)}));
    }
    // These values must match the ones set by fillPrevious. A load that cleared or replaced the
    // curves before it failed would show as another count or as an unused slot 4.
    static void expectPrevious(const TAnalysisData& analysis) {
        EXPECT_EQ(analysis.FileName, "/previous.qva");
        EXPECT_EQ(analysis.Author, "previous");
        EXPECT_EQ(analysis.Curves.GetUsedCount(), 1);
        EXPECT_TRUE(analysis.Curves.IsUsed(4));
    }
};

TEST_F(AnalysisFileTest, AnEmptyDocumentSavesAsTheGoldenFiles) {
    // The two documents differ only in their time of day, 00:00:00 against 03:04:05, and the file
    // with a time is 9 bytes longer (247 against 238).
    for (const auto& [name, date] : {std::pair{"empty-midnight-v22.qva", at(2023, 1, 2)},
                                     std::pair{"empty-time-v22.qva", at(2023, 1, 2, 3, 4, 5)}}) {
        TAnalysisData analysis;
        analysis.DateTime = date;
        const std::string path = dir.file(name);
        ASSERT_TRUE(analysis.SaveToFile(path));
        EXPECT_EQ(readFileBytes(path), readFileBytes(dataFile(name))) << name;
    }
    // The sizes are checked on the golden files themselves, so a change to those files is noticed
    // even when SaveToFile changed in step with them.
    EXPECT_EQ(readFileBytes(dataFile("empty-midnight-v22.qva")).size(), 238u);
    EXPECT_EQ(readFileBytes(dataFile("empty-time-v22.qva")).size(), 247u);
}

TEST_F(AnalysisFileTest, AFileThisProgramWroteComesBackByteForByte) {
    TAnalysisData analysis;
    ASSERT_TRUE(analysis.LoadFromFile(dataFile("three-curves-v22.qva")));
    EXPECT_EQ(analysis.FileName, dataFile("three-curves-v22.qva"));
    EXPECT_EQ(analysis.DateTime, at(2023, 4, 5, 6, 7, 8));
    EXPECT_EQ(analysis.Comment, (std::vector<std::string>{"Before and after", "Ω tap 5"}));
    EXPECT_EQ(analysis.ChartPara[2].LeftLog, 1);
    EXPECT_EQ(analysis.ChartPara[2].LeftMin, 0.5);
    EXPECT_EQ(analysis.FilteringMag, 1.5);
    EXPECT_EQ(analysis.SmoothingPoints, 7);
    // Used slots are counted whether their curve is measured or computed, so the difference in
    // slot 3 is among the four.
    EXPECT_EQ(analysis.Curves.GetUsedCount(), 4);
    EXPECT_EQ(analysis.Curves.GetCurveType(3), TCurveType::Difference);
    EXPECT_TRUE(analysis.Curves.GetLimitFlag(3, cdRatio));
    EXPECT_EQ(analysis.Curves.GetLimitValue(3, cdMagnitude), 2.5);
    EXPECT_EQ(analysis.Curves.GetCoherenceSourceCount(5), 2);
    EXPECT_EQ(analysis.Curves.GetMeasurement(2).GetPointCount(), 11);

    const std::string copy = dir.file("copy.qva");
    // The copy is saved before ProcessCurves runs, so its bytes come from the loaded state alone.
    ASSERT_TRUE(analysis.SaveToFile(copy));
    EXPECT_EQ(readFileBytes(copy), readFileBytes(dataFile("three-curves-v22.qva")));

    // As the page shows it after the open: the stored curves differ by 3 dB and -5°.
    analysis.ProcessCurves(TAnalysisPara());
    // The loop dereferences GetPoint(k) for eleven points, so a wrong count has to end the test
    // here.
    ASSERT_EQ(analysis.Curves.GetResult(3).GetCount(), 11);
    for (std::int32_t k = 0; k < 11; ++k) {
        EXPECT_NEAR(analysis.Curves.GetResult(3).GetPoint(k)->ProcessedMagnitude, 3.0, 1e-9);
        EXPECT_NEAR(analysis.Curves.GetResult(3).GetPoint(k)->ProcessedPhase, -5.0, 1e-9);
    }
    EXPECT_EQ(analysis.Curves.GetResult(5).GetCount(), 11);
}

TEST_F(AnalysisFileTest, OlderVersionsAndTheSiblingProductLoad) {
    TAnalysisData v21;
    ASSERT_TRUE(v21.LoadFromFile(dataFile("v21.qva")));
    EXPECT_EQ(v21.DateTime, at(2021, 3, 4));
    EXPECT_EQ(v21.FilteringMag, 2.0);
    EXPECT_EQ(v21.Curves.GetMeasurement(4).DateTime, at(2021, 3, 5, 13, 14, 15));
    EXPECT_EQ(v21.Curves.GetCurve(4).FileName, "C:\\old.qvm");

    TAnalysisData v20;
    // These three fields get values other than the expected ones, so the checks after the load
    // prove that it replaces them: Filtering goes from 1 to 0, FilteringMag from 3.0 to 1.0 and
    // Smoothing from 1 to 0.
    v20.Filtering = 1;
    v20.FilteringMag = 3.0;
    v20.Smoothing = 1;
    ASSERT_TRUE(v20.LoadFromFile(dataFile("v20.qva")));
    EXPECT_EQ(v20.DateTime, at(2005, 3, 4, 17, 6, 7));
    EXPECT_EQ(v20.Filtering, 0);
    EXPECT_EQ(v20.FilteringMag, 1.0);
    EXPECT_EQ(v20.FilteringPha, 8.0);
    EXPECT_EQ(v20.Smoothing, 0);
    EXPECT_EQ(v20.SmoothingPoints, 9);
    EXPECT_EQ(v20.Curves.GetSource(2, 1), 7);

    TAnalysisData sibling;
    ASSERT_TRUE(sibling.LoadFromFile(dataFile("sibling-v22.qva")));
    EXPECT_EQ(sibling.Author, "sibling");
    // Loading an older version or the sibling's file succeeds without a message to the user.
    EXPECT_TRUE(ui.messages.empty());
}

struct TRefusedCase {
    const char* File;
    TFileFault Fault;
};

// GoogleTest finds this overload by the argument's namespace, so it has to stay next to the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TRefusedCase& c, std::ostream* os) {
    *os << c.File;
}

// WithParamInterface adds the parameter without a second testing::Test base, which TestWithParam
// would bring in beside the one from AnalysisFileTest.
class RefusedFileTest : public AnalysisFileTest, public testing::WithParamInterface<TRefusedCase> {};

TEST_P(RefusedFileTest, LeavesTheDocumentAsItWas) {
    TAnalysisData analysis;
    fillPrevious(analysis);
    // Starting from None shows that the fault compared below was written by LoadFromFile.
    TFileFault fault = TFileFault::None;
    EXPECT_FALSE(analysis.LoadFromFile(dataFile(GetParam().File), &fault));
    expectPrevious(analysis);
    EXPECT_EQ(fault, GetParam().Fault);
    EXPECT_TRUE(ui.messages.empty()) << "the caller tells the user";
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedFileTest,
                         testing::Values(TRefusedCase{"newer-v23.qva", TFileFault::NewerVersion},
                                         TRefusedCase{"slot11.qva", TFileFault::OtherKind},
                                         TRefusedCase{"slot-twice.qva", TFileFault::OtherKind},
                                         TRefusedCase{"type3.qva", TFileFault::OtherKind},
                                         TRefusedCase{"no-digits.qva", TFileFault::Damaged},
                                         TRefusedCase{"v21.json", TFileFault::OtherKind}),
                         [](const testing::TestParamInfo<TRefusedCase>& info) {
                             // Test names may not contain dots or hyphens, so "newer-v23.qva"
                             // becomes "newerv23qva". The shortened names must stay distinct,
                             // since GoogleTest rejects duplicates. The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string name = info.param.File;
                             name.erase(std::remove_if(name.begin(), name.end(),
                                                       [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }),
                                        name.end());
                             return name;
                         });

TEST_F(AnalysisFileTest, AFileCutShortLeavesTheDocumentAsItWas) {
    const std::string bytes = readFileBytes(dataFile("three-curves-v22.qva"));
    const std::string path = dir.file("cut.qva");
    // A single missing byte is enough to be refused as CutOff, while a file of no bytes at all has
    // its own fault, Empty.
    for (const std::size_t length : {bytes.size() - 1, bytes.size() / 2, std::size_t{100}, std::size_t{0}}) {
        writeFileBytes(path, bytes.substr(0, length));
        TAnalysisData analysis;
        fillPrevious(analysis);
        TFileFault fault = TFileFault::None;
        EXPECT_FALSE(analysis.LoadFromFile(path, &fault)) << length;
        EXPECT_EQ(fault, length == 0 ? TFileFault::Empty : TFileFault::CutOff) << length;
        expectPrevious(analysis);
    }
}

TEST_F(AnalysisFileTest, AReadOnlyFileIsRefused) {
    const std::string path = dir.file("locked.qva");
    writeFileBytes(path, readFileBytes(dataFile("empty-time-v22.qva")));
    // The content is what SaveToFile writes for an empty document, so the missing write permission
    // is the reason for the refusal.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    TAnalysisData analysis;
    fillPrevious(analysis);
    TFileFault fault = TFileFault::None;
    EXPECT_FALSE(analysis.LoadFromFile(path, &fault));
    expectPrevious(analysis);
    EXPECT_EQ(fault, TFileFault::ReadOnly);
}

TEST_F(AnalysisFileTest, AFailedSaveKeepsThePreviousFile) {
    const std::string path = dir.file("kept.qva");
    writeFileBytes(path, readFileBytes(dataFile("three-curves-v22.qva")));
    TAnalysisData analysis;
    analysis.Curves.SetUsed(1, true);
    // Curve type 7 in a used slot is what makes this save fail; a document without used slots is
    // saved successfully by the golden file test.
    analysis.Curves.SetCurveType(1, static_cast<TCurveType>(7));
    EXPECT_FALSE(analysis.SaveToFile(path));
    EXPECT_EQ(readFileBytes(path), readFileBytes(dataFile("three-curves-v22.qva")));
    // The default-constructed iterator marks the end of the directory. One entry means that
    // kept.qva is alone there, so the failed save left no partial or temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(AnalysisFileTest, ReportImagesAndTheVoltageDisplaysSurviveALoad) {
    TAnalysisData analysis;
    // Both values are set before the load and expected after it, so a load must not reset
    // ChartPara as a whole.
    analysis.ChartPara[0].ImageFile = "magnitude.gif";
    analysis.ChartPara[5].LeftMax = 3.0;
    ASSERT_TRUE(analysis.LoadFromFile(dataFile("three-curves-v22.qva")));
    EXPECT_EQ(analysis.ChartPara[0].ImageFile, "magnitude.gif");
    EXPECT_EQ(analysis.ChartPara[0].LeftMin, -60.0);
    EXPECT_EQ(analysis.ChartPara[5].LeftMax, 3.0);
}

}  // namespace
