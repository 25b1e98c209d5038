// The analysis report: one image per chosen display over every used curve, the limit marking of
// Difference curves, Coherence on the right axis and out of the phase image, and the report files.
#include <qcustomplot.h>

#include <QCheckBox>
#include <QImage>
#include <cmath>
#include <vector>

#include "ui/chart/chartpanel.h"
#include "ui/report/tests/reportwin_fixture.h"

namespace {

// Provides an analysis with measurement curves "A" and "B" in slots 1 and 2. Both hold the same
// synthetic answer, so results calculated from them are predictable. The helpers add Coherence and
// Difference curves in further slots, and the graph accessors read back what the window's chart
// really holds.
class AnalysisReport : public ReportWinTest {
  protected:
    void SetUp() override {
        ReportWinTest::SetUp();
        // The base name "a1" reappears in the report folder and in the names of the page files.
        analysis.FileName = testFolders().data + "Analysis/a1.qva";
        for (std::int32_t slot : {1, 2}) {
            // The measurements are added without the Report flag: an analysis report goes by used
            // curves, not by flagged measurements.
            analysis.Curves.SetMeasurementCurve(slot, "t1.qvm", addMeasurement(false), slot, TDUTInfo());
            analysis.Curves.SetTitle(slot, slot == 1 ? "A" : "B");
        }
        // The axes are stored without an image name, so a name found after a run was put there by
        // the run or by the test itself.
        for (std::int32_t display = 0; display < 5; ++display)
            analysis.ChartPara[static_cast<std::size_t>(display)] = {0, -60.0, 10.0, 1, 1e3, 1e5, ""};
    }
    // Slots 1 and 2 must hold their curves before this is called. The ASSERT leaves only this
    // helper when it fails; the calling test goes on.
    void addCoherence(std::int32_t slot) {
        TCurve& curve = analysis.Curves.GetCurve(slot);
        curve.Used = 1;
        curve.CurveType = TCurveType::Coherence;
        curve.Title = "Coh";
        curve.CoherenceSources = {1, 2};
        ASSERT_TRUE(analysis.Curves.CalcCoherence(slot));
    }
    // A Difference curve of slots 1 and 2 whose magnitudes are the given values.
    void addDifference(std::int32_t slot, const std::vector<double>& magnitudes) {
        TCurve& curve = analysis.Curves.GetCurve(slot);
        curve.Used = 1;
        curve.CurveType = TCurveType::Difference;
        curve.Title = "Diff";
        analysis.Curves.SetSources(slot, 1, 2);
        // The result is filled by hand instead of being calculated from the sources, so the tests
        // can compare exact values. The points lie at 1 kHz, 2 kHz and so on.
        curve.Result.Clear();
        for (std::size_t i = 0; i < magnitudes.size(); ++i) {
            curve.Result.AddEmptyPoint();
            TData& point = *curve.Result.GetLastPoint();
            point.Frequency = 1e3 * static_cast<double>(i + 1);
            point.ProcessedMagnitude = magnitudes[i];
        }
    }
    // Slots count from 1 and graphs from 0, with the companions ten places further on: slot 3 is
    // graph 2 and its companion graph 12.
    const QCPGraph& graph(std::int32_t slot, bool companion = false) const {
        return *window->RepChart->plotForTests()->graph(slot - 1 + (companion ? 10 : 0));
    }
    // Gap points are included as NaN, so the size of the result counts them too.
    static std::vector<double> values(const QCPGraph& graph) {
        std::vector<double> found;
        for (auto point = graph.data()->constBegin(); point != graph.data()->constEnd(); ++point)
            found.push_back(point->value);
        return found;
    }
};

TEST_F(AnalysisReport, BothFileTypesNameTheFiveImages) {
    addCoherence(3);
    const std::set<std::string> images{"AR_M.gif", "AR_P.gif", "AR_I.gif", "AR_A.gif", "AR_R.gif"};
    std::set<std::string> sources = images;
    sources.insert("Logo.gif");
    for (const int type : {Html, Xml}) {
        SCOPED_TRACE(type == Html ? "HTML" : "XML");
        // The clock is fixed, so both passes write to the same folder name. Without this, files of
        // the HTML pass would turn up in the listing of the XML pass.
        std::filesystem::remove_all(ReportFolder);
        open(TReportKind::Analysis);
        ASSERT_TRUE(generate(type, Gif));
        const std::string folder = reportFolder("a1");
        std::set<std::string> expected = sources;
        expected.insert(type == Html ? "a1.html" : "a1.xml");
        // The style sheet accompanies only the XML report; the HTML page is complete without it.
        if (type == Xml)
            expected.insert("AnalysisRep.xsl");
        EXPECT_EQ(filesIn(folder), expected);
        EXPECT_EQ(window->ReportFileName, folder + (type == Html ? "a1.html" : "a1.xml"));
        // The HTML is read as it stands, while the XML has to be put through its style sheet
        // before its images and texts can be looked for.
        const QString page = type == Html ? readPage(window->ReportFileName)
                                          : transformInFolder(folder, "AnalysisRep.xsl", "a1.xml");
        EXPECT_EQ(imageSources(page), sources);
        EXPECT_TRUE(page.contains("Coh"));
        if (type == Xml) {
            EXPECT_NE(
                readFileBytes(window->ReportFileName).find(R"(type="text/xsl" href = "AnalysisRep.xsl")"),
                std::string::npos);
        }
        // The plot keeps its height; title, legend and foot come on top of it.
        const QImage magnitude(QString::fromStdString(folder + "AR_M.gif"));
        EXPECT_EQ(magnitude.width(), TReportWin::kChartWidth);
        EXPECT_GT(magnitude.height(), TReportWin::kChartHeight);
    }
    EXPECT_EQ(analysis.ChartPara[3].ImageFile, "AR_A.gif");
}

TEST_F(AnalysisReport, TheStyleSheetShowsEveryValue) {
    markEveryField();
    // SetUp handed the measurements over before they were marked, so the curves are set again with
    // the marked measurements and nameplate.
    for (std::int32_t slot : {1, 2})
        analysis.Curves.SetMeasurementCurve(slot, "file-" + std::to_string(slot) + ".qvm",
                                            *test.GetMeasurement(slot - 1), slot, test.DUTInfo);
    analysis.Curves.SetTitle(1, "first-title");
    analysis.Curves.SetTitle(2, "second-title");
    addDifference(3, {0.5, 1.0});
    addCoherence(4);
    analysis.Author = "the-author";
    analysis.Comment = {"comment-line-1", "comment-line-2"};
    open(TReportKind::Analysis);
    ASSERT_TRUE(generate(Xml, Bmp));
    const std::string folder = reportFolder("a1");
    const QString page = transformInFolder(folder, "AnalysisRep.xsl", "a1.xml");
    // ZeroCalibration is left out of the search because the page words it differently from the
    // attribute's raw value.
    expectEveryValueShown(folder + "a1.xml", page, {"ZeroCalibration"});
    EXPECT_TRUE(page.contains("[first-title] - [second-title]"));
}

TEST_F(AnalysisReport, OnlyCoherenceCurvesLeaveOutThePhaseImage) {
    // The coherence is calculated while its sources are still in use. Switching them off
    // afterwards leaves slot 3 as the only used curve.
    addCoherence(3);
    analysis.Curves.SetUsed(1, false);
    analysis.Curves.SetUsed(2, false);
    // Planted as the leftover of an earlier report, so that the check for an empty name proves it
    // was cleared.
    analysis.ChartPara[1].ImageFile = "AR_P.gif";
    open(TReportKind::Analysis);
    ASSERT_TRUE(generate(Html, Gif));
    const std::string folder = reportFolder("a1");
    EXPECT_FALSE(std::filesystem::exists(folder + "AR_P.gif"));
    EXPECT_TRUE(analysis.ChartPara[1].ImageFile.empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "AR_M.gif"));
    EXPECT_EQ(imageSources(readPage(folder + "a1.html")).count("AR_P.gif"), 0u);
}

TEST_F(AnalysisReport, UncheckedDiagramsAreNeitherDrawnNorNamed) {
    open(TReportKind::Analysis);
    // The boxes belong to the window, so they can be unchecked only after open.
    window->cbAnaImp->setChecked(false);
    window->cbAnaRat->setChecked(false);
    // A leftover name for the unchecked impedance display, which the run has to clear.
    analysis.ChartPara[2].ImageFile = "AR_I.gif";
    ASSERT_TRUE(generate(Html, Jpeg));
    EXPECT_EQ(filesIn(reportFolder("a1")),
              (std::set<std::string>{"AR_M.jpg", "AR_P.jpg", "AR_A.jpg", "Logo.gif", "a1.html"}));
    EXPECT_TRUE(analysis.ChartPara[2].ImageFile.empty());
}

TEST_F(AnalysisReport, ADifferenceBeyondItsLimitIsColouredOnlyThere) {
    analysis.Curves.SetUsed(2, false);
    // Covers a value below the limit, one beyond it on either side, a small one, and one that
    // cannot be drawn.
    addDifference(3, {0.9, 1.5, -2.0, 0.3, std::nan("")});
    // Entry 0 belongs to the magnitude display, the one drawn below; the limit is switched on with
    // the value 1.0.
    analysis.Curves.GetCurve(3).Limits[0] = {1, 1.0};
    // SaveAnalysisImage is called directly here, without the steps that otherwise prepare a
    // folder, so the folder has to exist beforehand.
    std::filesystem::create_directories(ReportFolder);
    open(TReportKind::Analysis);
    window->SaveAnalysisImage(ReportFolder, 0);

    // The coloured graph keeps all five places, with NaN wherever the curve is not beyond its
    // limit.
    const std::vector<double> coloured = values(graph(3));
    ASSERT_EQ(coloured.size(), 5u);
    EXPECT_TRUE(std::isnan(coloured[0]));
    EXPECT_EQ(coloured[1], 1.5);
    EXPECT_EQ(coloured[2], -2.0);
    EXPECT_TRUE(std::isnan(coloured[3]));
    EXPECT_TRUE(std::isnan(coloured[4]));
    // The grey companion carries the whole curve, including the values beyond the limit, but
    // leaves out the NaN point.
    EXPECT_EQ(values(graph(3, true)), (std::vector<double>{0.9, 1.5, -2.0, 0.3}));
    EXPECT_EQ(graph(3, true).pen().color(), QColor(128, 128, 128));
    EXPECT_EQ(graph(3).name(), "Diff  ");
    EXPECT_EQ(graph(1).name(), "A     ");
    EXPECT_EQ(window->RepChart->FootLines().join(' ').count("Diff : [A] - [B]"), 1);

    // With the limit off, the coloured graph takes over all values and the companion is empty,
    // which also shows that a second drawing leaves nothing of the first.
    analysis.Curves.GetCurve(3).Limits[0].WithLimit = 0;
    window->SaveAnalysisImage(ReportFolder, 0);
    EXPECT_EQ(values(graph(3)).size(), 5u);
    EXPECT_EQ(values(graph(3))[0], 0.9);
    EXPECT_TRUE(values(graph(3, true)).empty());
}

TEST_F(AnalysisReport, CoherenceIsDrawnOnTheRightAxisWhichIsHiddenAgain) {
    // The sources are identical, so the coherence is 1 at its highest. The impedance factor would
    // shift that value if it were applied.
    addCoherence(3);
    std::filesystem::create_directories(ReportFolder);
    open(TReportKind::Analysis);
    window->RepChart->setFixedSize(4000, 350);
    window->SaveAnalysisImage(ReportFolder, 2);
    EXPECT_TRUE(window->RepChart->FootLines().join(' ').contains("Coh : [A] / [B]"));
    // The state after saving is what counts: the right axis is hidden and slot 3 belongs to the
    // left axis again, ready for the next display.
    EXPECT_FALSE(window->RepChart->plotForTests()->yAxis2->visible());
    EXPECT_EQ(graph(3).valueAxis(), window->RepChart->plotForTests()->yAxis);
    // Coherence magnitudes without the display's factor.
    EXPECT_NEAR(window->RepChart->GetSeriesMaxY(3), 1.0, 1e-9);
}

TEST_F(AnalysisReport, CurveTitleGovernsTheCurveDetails) {
    TReportWin& win = open(TReportKind::Analysis);
    EXPECT_TRUE(win.pnSetupAna->isVisible());
    EXPECT_FALSE(win.pnSetupMeas->isVisible());
    EXPECT_EQ(win.windowTitle(), "Analysis Report");
    EXPECT_TRUE(win.btnGenerate->isEnabled());
    // The box starts out checked, so this click switches the curve titles off and the boxes for
    // curve details with them; the second click brings them back.
    win.cbAnaCurve->click();
    for (QCheckBox* box : {win.cbAnaDUT, win.cbAnaSetups, win.cbAnaSource})
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    EXPECT_TRUE(win.cbAnaComment->isEnabled());
    win.cbAnaCurve->click();
    EXPECT_TRUE(win.cbAnaSource->isEnabled());

    analysis.Curves.SetUsed(1, false);
    analysis.Curves.SetUsed(2, false);
    // Opening again destroys the first window, so win must not be used from here on. The new
    // window finds no used curve and keeps Generate disabled.
    open(TReportKind::Analysis);
    EXPECT_FALSE(window->btnGenerate->isEnabled());
}

TEST_F(AnalysisReport, TheGeneratingViewHoldsTheWholeChart) {
    open(TReportKind::Analysis);
    // Called directly instead of through the button, so the window can be measured in the layout
    // it has while generating.
    ASSERT_TRUE(window->GenerateAnalysisReport());
    const TChartPanel& chart = *window->RepChart;
    EXPECT_EQ(chart.width(), TReportWin::kChartWidth);
    EXPECT_GT(chart.height(), TReportWin::kChartHeight);
    // The chart's last pixel at the bottom right, in window coordinates; if it lies inside the
    // window, the chart is not cut off there.
    const QPoint corner = chart.mapTo(window.get(), QPoint(chart.width() - 1, chart.height() - 1));
    EXPECT_TRUE(window->rect().contains(corner)) << corner.y() << " below " << window->height();
    EXPECT_FALSE(window->pnSetup->isVisible());
}

}  // namespace
