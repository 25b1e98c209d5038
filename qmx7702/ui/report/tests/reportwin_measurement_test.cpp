// The measurement report: its folder, images, foot and report files, and the set-up view's rules.
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QSvgRenderer>
#include <cmath>

#include "core/base/datestamps.h"
#include "core/base/inifile.h"
#include "core/base/messages.h"
#include "core/base/units.h"
#include "ui/chart/chartpanel.h"
#include "ui/dialogs/messagetext.h"
#include "ui/measurement/meashispanel.h"
#include "ui/report/tests/reportwin_fixture.h"

namespace {

// The document name set in SetUp decides the expected names: t1.qvm gives reportFolder("t1") with
// t1.html or t1.xml inside. The base SetUp runs first, and the name is then set before a test
// opens the window.
class MeasurementReport : public ReportWinTest {
  protected:
    void SetUp() override {
        ReportWinTest::SetUp();
        test.FileName = testFolders().data + "Measurement/t1.qvm";
    }
};

// The set comparisons work both ways: a missing image fails the test, and so does an extra file in
// the folder or an image the page names but nobody wrote. Only the first measurement is flagged
// for the report, so only MR_1_ names may appear.
TEST_F(MeasurementReport, HtmlNamesExactlyTheImagesItWrote) {
    addMeasurement(true);
    TMeasurementData& skipped = addMeasurement(false);
    // Stale names are planted on the unflagged measurement. Without them the checks further down
    // for empty names would hold even if generating never cleared anything.
    skipped.ImageVaried = "MR_2_M.gif";
    skipped.ImagePhase = "MR_2_P.gif";
    open(TReportKind::Measurement);
    ASSERT_TRUE(generate(Html, Gif));

    const std::string folder = reportFolder("t1");
    EXPECT_EQ(window->ReportFileName, folder + "t1.html");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"MR_1_M.gif", "MR_1_P.gif", "Logo.gif", "t1.html"}));
    const QString page = readPage(folder + "t1.html");
    EXPECT_EQ(imageSources(page), (std::set<std::string>{"Logo.gif", "MR_1_M.gif", "MR_1_P.gif"}));
    EXPECT_TRUE(page.contains("charset=UTF-8", Qt::CaseInsensitive));
    EXPECT_TRUE(skipped.ImageVaried.empty());
    EXPECT_TRUE(skipped.ImagePhase.empty());
    EXPECT_EQ(test.GetMeasurement(0)->ImageVaried, "MR_1_M.gif");
    for (const char* name : {"MR_1_M.gif", "MR_1_P.gif"}) {
        const QImage image(QString::fromStdString(folder + name));
        EXPECT_EQ(image.size(), QSize(TReportWin::kChartWidth, TReportWin::kChartHeight)) << name;
    }
    // The folder question must be the first dialog, and its text must carry the current
    // ReportFolder.
    EXPECT_EQ(dialogs.Calls().front().Function, "ExecuteSelectFolder");
    EXPECT_EQ(dialogs.Calls().front().Text, "0|" + ReportFolder);
}

// The style sheet has to land beside t1.xml because the processing instruction names it without a
// path. Transforming inside the report folder then shows that the XML, the sheet and the images
// fit together.
TEST_F(MeasurementReport, XmlNamesItsStyleSheetWhichRendersIt) {
    addMeasurement(true);
    addMeasurement(false).ImageVaried = "MR_2_M.gif";
    open(TReportKind::Measurement);
    ASSERT_TRUE(generate(Xml, Gif));

    const std::string folder = reportFolder("t1");
    EXPECT_EQ(window->ReportFileName, folder + "t1.xml");
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"MR_1_M.gif", "MR_1_P.gif", "Logo.gif", "t1.xml",
                                                      "MeasurementRep.xsl"}));
    const std::string xml = readFileBytes(folder + "t1.xml");
    EXPECT_NE(xml.find(R"(<?xml-stylesheet type="text/xsl" href = "MeasurementRep.xsl"?>)"),
              std::string::npos);
    // The search covers the whole file for the prefix, so an MR_2_ name fails the test wherever it
    // stands, not just in an image element.
    EXPECT_EQ(xml.find("MR_2_"), std::string::npos) << "an image of a measurement left out of the report";
    const QString page = transformInFolder(folder, "MeasurementRep.xsl", "t1.xml");
    EXPECT_TRUE(page.contains("<html", Qt::CaseInsensitive));
    EXPECT_EQ(imageSources(page), (std::set<std::string>{"Logo.gif", "MR_1_M.gif", "MR_1_P.gif"}));
}

TEST_F(MeasurementReport, TheStyleSheetShowsEveryValue) {
    addMeasurement(true);
    addMeasurement(true);
    // The fields are marked after both measurements are added and before generate writes the XML,
    // so the marks reach the file that is compared with the page.
    markEveryField();
    open(TReportKind::Measurement);
    ASSERT_TRUE(generate(Xml, Jpeg));
    const std::string folder = reportFolder("t1");
    const QString page = transformInFolder(folder, "MeasurementRep.xsl", "t1.xml");
    // ZeroCalibration is named separately because the page words it instead of showing the stored
    // 0. The pattern below checks that wording and allows white space between the heading cell and
    // the value cell.
    expectEveryValueShown(folder + "t1.xml", page, {"ZeroCalibration"});
    EXPECT_TRUE(page.contains(QRegularExpression(R"(Zero Calibration</th>\s*<td>\s*No\s*<)")))
        << "0 is worded No";
}

// With display 2 the first image is named _A instead of _M, and the axis title must give mS. SVG
// keeps that title as text, so it can be searched for in the file's bytes.
TEST_F(MeasurementReport, VectorImagesOfTheAdmittanceAreInMillisiemens) {
    TMeasurementData& measurement = addMeasurement(true);
    MeasurementDisplay = 2;
    open(TReportKind::Measurement);
    ASSERT_TRUE(generate(Html, Svg));

    const std::string folder = reportFolder("t1");
    for (const char* name : {"MR_1_A.svg", "MR_1_P.svg"}) {
        QSvgRenderer image(QString::fromStdString(folder + name));
        EXPECT_TRUE(image.isValid()) << name;
    }
    EXPECT_NE(readFileBytes(folder + "MR_1_A.svg").find("Admittance [mS]"), std::string::npos);

    // Saving one image directly leaves this measurement's curve on RepChart, where curve 1 can be
    // read back and compared with the raw points.
    window->SaveMeasurementImage(folder, 1, 3, measurement);
    double largest = 0.0;
    for (std::int32_t i = 0; i < measurement.GetPointCount(); ++i)
        largest = std::max(largest, measurement.GetPoint(i)->Admittance);
    // The points hold siemens and the chart millisiemens: a largest value of 0.002 must read 2,
    // and the tolerance is then 2e-9, so it scales with the value.
    EXPECT_NEAR(window->RepChart->GetSeriesMaxY(1), largest * 1000.0, 1e-9 * largest * 1000.0);
}

// Both answers are played through. Yes must remove the left-over file and write a new t1.html; No
// must keep the left-over and write no report.
TEST_F(MeasurementReport, ASecondReportInTheSameSecondAsksBeforeEmptyingTheFolder) {
    addMeasurement(true);
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        // Each pass starts without the report folder, so its first report succeeds without a
        // question and nothing from the previous pass can decide the outcome.
        std::filesystem::remove_all(ReportFolder);
        open(TReportKind::Measurement);
        ASSERT_TRUE(generate(Html, Gif));
        const std::string folder = reportFolder("t1");
        writeFileBytes(folder + "left-over.txt", "x");
        // Removing the page of the first report means that a t1.html found afterwards can only
        // come from the second one.
        std::filesystem::remove(folder + "t1.html");

        open(TReportKind::Measurement);
        dialogs.AnswerYesNo(yes);
        EXPECT_EQ(generate(Html, Gif), yes);
        EXPECT_EQ(dialogs.Calls().back().Function, "AskYesNo");
        // The question must name the very folder that would be emptied.
        EXPECT_EQ(dialogs.Calls().back().Text, FillPlaceholder(StrRepFolderStrExist, "%s", folder));
        EXPECT_EQ(std::filesystem::exists(folder + "left-over.txt"), !yes);
        EXPECT_EQ(std::filesystem::exists(folder + "t1.html"), yes);
    }
}

// The Generate button is followed through each change of the flags: off with none set, on with
// one, off again after None, and on with both after All.
TEST_F(MeasurementReport, GenerateFollowsTheReportFlags) {
    addMeasurement(false);
    addMeasurement(false);
    TReportWin& win = open(TReportKind::Measurement);
    EXPECT_FALSE(win.btnGenerate->isEnabled());
    EXPECT_TRUE(win.tmrRescaleCurves.isActive());

    win.MeasHis->cbReport->click();
    EXPECT_EQ(test.GetMeasurement(0)->Report, 1);
    EXPECT_TRUE(win.btnGenerate->isEnabled());
    win.MeasHis->btnRepNone->click();
    EXPECT_FALSE(win.btnGenerate->isEnabled());
    win.MeasHis->btnRepAll->click();
    EXPECT_TRUE(win.btnGenerate->isEnabled());
    EXPECT_EQ(test.GetReportCount(), 2);

    // Opening the window started the rescale timer, so cancelling has to stop it as well as reject
    // the dialog.
    win.btnCancel->click();
    EXPECT_FALSE(win.tmrRescaleCurves.isActive());
    EXPECT_EQ(win.result(), QDialog::Rejected);
}

TEST_F(MeasurementReport, ACancelledFolderChoiceWritesNothing) {
    addMeasurement(true);
    open(TReportKind::Measurement);
    // An empty optional stands for a folder dialog closed without a choice. The set-up view must
    // then stay in place so that the user can try again.
    dialogs.AnswerSelectFolder(std::nullopt);
    window->btnGenerate->click();
    EXPECT_NE(window->result(), QDialog::Accepted);
    EXPECT_TRUE(window->pnSetup->isVisible());
    EXPECT_FALSE(std::filesystem::exists(reportFolder("t1")));
}

TEST_F(MeasurementReport, FootListsTheSetUpInOrder) {
    TMeasurementData& measurement = addMeasurement(true);
    measurement.Config.Notes = {"first", "second"};
    open(TReportKind::Measurement);
    window->RepChart->setFixedSize(4000, 350);  // one line, so the items read back as they were joined
    window->AddMeasurementFoot("", measurement, true);
    // Empty settings keep their label, as "GND: " shows, so the number of items stays the same.
    // Note lines are joined without a separator: "first" and "second" give "firstsecond".
    const QStringList expected{QString::fromStdString(DateTimeToExportText(measurement.DateTime)),
                               "Src: H1",
                               "Rcv: X1",
                               "1 kHz..100 kHz",
                               "Log",
                               "50 p.",
                               "10 Vpp",
                               "GND: ",
                               "SC: ",
                               "Tap: ",
                               "ZC: No",
                               "Notes: firstsecond"};
    EXPECT_EQ(window->RepChart->FootLines(), QStringList{expected.join(" / ")});
}

TEST_F(MeasurementReport, AFailingReportFileKeepsTheWindowOpen) {
    addMeasurement(true);
    // The sheet is needed for an HTML report too: without it generating fails although no XML was
    // asked for.
    std::filesystem::remove(testFolders().program + "MeasurementRep.xsl");
    open(TReportKind::Measurement);
    EXPECT_FALSE(generate(Html, Bmp));
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{StrErrSaveRepFile});
    EXPECT_TRUE(window->pnGenerate->isVisible());
    // The images are written before the report file, so the bitmap is still there after the
    // failure.
    EXPECT_TRUE(std::filesystem::exists(reportFolder("t1") + "MR_1_M.bmp"));
}

TEST_F(MeasurementReport, SettingsAreWrittenOnDestructionAndReadBack) {
    {
        // The inner scope matters: the settings are written by the destructor, so the ini file may
        // only be read after the closing brace.
        TReportWin fresh(&test, &analysis);
        EXPECT_EQ(fresh.rgFileType->ItemIndex(), 1);
        EXPECT_EQ(fresh.rgImgFmt->ItemIndex(), 3);
        EXPECT_TRUE(fresh.cbAnaSource->isChecked());
        fresh.rgFileType->SetItemIndex(0);
        fresh.rgImgFmt->SetItemIndex(2);
        fresh.cbMeasDUT->setChecked(false);
        fresh.cbAnaCurve->setChecked(false);
    }
    const TIniFile ini(GetIniFileName());
    // The default of -1 differs from the expected 0, so a key that was never written fails the
    // check instead of passing by accident. The true given to ReadBool below does the same.
    EXPECT_EQ(ini.ReadInteger("Report", "ReportFileType", -1), 0);
    EXPECT_EQ(ini.ReadInteger("Report", "ImageFileFormat", -1), 2);
    EXPECT_EQ(ini.ReadSection("Report").size(), 14u);
    EXPECT_FALSE(ini.ReadBool("Report", "MeasurementReportWithDUTInfo", true));

    TReportWin again(&test, &analysis);
    EXPECT_EQ(again.rgFileType->ItemIndex(), 0);
    EXPECT_EQ(again.rgImgFmt->ItemIndex(), 2);
    EXPECT_FALSE(again.cbMeasDUT->isChecked());
    // A box left alone must come back checked, which shows that the changed ones were not simply
    // all read as off.
    EXPECT_TRUE(again.cbMeasSetups->isChecked());
    EXPECT_FALSE(again.cbAnaCurve->isChecked());
    // Turning cbAnaCurve off disables cbAnaDUT. Here no click happened in this window, so the rule
    // has to be applied when the settings are read.
    EXPECT_FALSE(again.cbAnaDUT->isEnabled()) << "the curve title rule after reading";
}

}  // namespace
