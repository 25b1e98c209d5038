// The analysis page in the whole program under the simulated instrument: curves added from the
// program's test, a measurement file and an imported file, their difference, coherence, comparison
// and processing, the analysis saved and opened again; the running measurement drawn live in its
// slot; and an analysis reported from the page.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabWidget>
#include <qcustomplot.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/folders.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "ui/analysis/anacurvecohselwin.h"
#include "ui/analysis/anacurvecompselwin.h"
#include "ui/analysis/anacurvediffselwin.h"
#include "ui/analysis/anacurveprocwin.h"
#include "ui/analysis/analysispanel.h"
#include "ui/analysis/pickerstep.h"
#include "ui/analysis/measselwin.h"
#include "ui/chart/chartpanel.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/main/tests/journeys/journey_fixture.h"
#include "ui/main/tests/journeys/report_journey.h"

namespace {

// What a command line printed on stdout, and its exit status.
struct TToolRun {
    std::string Output;
    // Stays -1 when the command could not be started, so a check for 0 fails then as well.
    int Status = -1;
};

// Runs the command through the shell and reads until its output ends. Error output is not
// captured, so it is missing from Output when a test prints it.
TToolRun runTool(const std::string& command) {
    TToolRun run;
    // The deleter closes the pipe if appending to the output throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        run.Output.append(buffer.data(), read);
    // Released first, so that pclose runs once and its result is kept; the deleter would drop it.
    // The value is a wait status, not the bare exit code: on Linux an exit code of 1 arrives as
    // 256. Compare it with 0 only.
    run.Status = pclose(pipe.release());
    return run;
}

// Single quotes keep spaces and "$" from the shell. The text itself must not contain a single
// quote, which would end the quoting.
std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

// Drives the analysis page through its own buttons and the main window's menu. Answers for the
// windows a click leads to are registered before the click. An ASSERT inside a helper leaves only
// that helper, and the test goes on with its next line.
class AnalysisJourney : public MeasurementJourney {
  protected:
    // The call builds the page when it does not exist yet, so asking for it is enough to create
    // it.
    TAnalysisPanel& analysis() { return window->AnalysisPanel(); }
    TChartPanel& magnitudeChart() { return *analysis().Chart(TAnalysisPanel::MagnitudeTab); }

    void switchToAnalysis() {
        window->miAnalysis->trigger();
        QApplication::processEvents();
        ASSERT_TRUE(waitFor([&] { return analysis().isVisible(); }));
    }
    // Add Curve into slot, with the measurement chosen by choose inside the selection window.
    void addCurve(int slot, const std::function<void(TMeasSelWin&)>& choose) {
        responder.Click("AnaCurveSelWin", QString("sbCurve%1").arg(slot));
        // The handler takes its own copy of choose, because it runs only when the selection window
        // is up. The cast relies on the window's name alone to tell its type.
        responder.Answer("MeasSelWin", [choose](QWidget& dialog) {
            auto& selection = static_cast<TMeasSelWin&>(dialog);
            choose(selection);
            selection.btnAdd->click();
        });
        ASSERT_TRUE(waitFor([&] { return analysis().Buttons[0]->isEnabled(); }));
        analysis().Buttons[0]->click();
        // The slot must have been empty before: for a used one this wait would end at once and
        // prove nothing.
        ASSERT_TRUE(waitFor([&] { return AnalysisData->Curves.IsUsed(slot); })) << "slot " << slot;
    }
    // Each entry joins slot and title, in slot order, so comparing two lists also finds a curve
    // that came back in another slot.
    std::vector<std::string> titles() const {
        std::vector<std::string> found;
        for (std::int32_t slot = 1; slot <= 10; ++slot)
            if (AnalysisData->Curves.IsUsed(slot))
                found.push_back(std::to_string(slot) + ":" + AnalysisData->Curves.GetTitle(slot));
        return found;
    }
    // Runs the page's command by its button, once the button is enabled.
    void command(int item) {
        // Items count from 1 in the order of the Function menu's analysis items, the buttons from
        // 0: command(5), Coherence, clicks Buttons[4].
        QPushButton* button = analysis().Buttons[static_cast<std::size_t>(item - 1)];
        ASSERT_TRUE(waitFor([&] { return button->isEnabled(); })) << item;
        button->click();
    }
    // Runs the page's command from the main window's Function menu. The item is enabled through
    // the bus, not always with the button: Qt drops a trigger of a disabled item.
    void menuCommand(QAction* item) {
        ASSERT_TRUE(waitFor([&] { return item->isVisible() && item->isEnabled(); }))
            << item->objectName().toStdString();
        item->trigger();
    }
    // Counts the points the graph holds, whether or not the series is visible; visibility is
    // checked separately. Slot 1 is graph 0.
    std::size_t drawnPoints(int slot) {
        return static_cast<std::size_t>(magnitudeChart().plotForTests()->graph(slot - 1)->data()->size());
    }
};

// Presses a picker's swatch as the user would.
void pressOn(QWidget& widget) {
    // A press without a release, 3 pixels inside the widget's corner. sendEvent delivers it before
    // returning and does not take ownership, so the event may live on the stack.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), widget.mapToGlobal(QPointF(3, 3)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// The stages build on each other: slots 1 to 3 take the measured curves, 4 the difference and 5
// the coherence. The analysis is saved, emptied and opened twice, first with the measured curves
// alone, then with the computed ones.
TEST_F(AnalysisJourney, CurvesFromThreeSourcesAndTheirComputedCurvesAreSavedAndOpenedAgain) {
    start();
    // The slash at the end is needed, since file names are appended to the folder as they are.
    AnalysisFolder = folder.file("Analysis/");
    std::filesystem::create_directories(AnalysisFolder);
    setSaving(page().rbAskSave);
    const std::string measurementFile = MeasurementFolder + "t1.qvm";
    for (int run = 0; run < 2; ++run) {
        // A run leaves the page on its Display tab.
        setManual("1 kHz", "100 kHz", "30", false);
        responder.Click(Prompt, "btnOK");
        dialogs.AnswerYesNo(true);
        // Only the first run is given a file name; the second answers just the question.
        if (run == 0)
            dialogs.AnswerSave(measurementFile);
        // The loop's counter hides the fixture's method of the same name, hence the explicit this.
        this->run();
    }
    ASSERT_EQ(TestData->GetMeasurementCount(), 2);
    ASSERT_TRUE(std::filesystem::exists(measurementFile));
    // This count is the reference for all three curves, as both runs use the same sweep settings.
    // More than one point is required, so that the comparisons below mean something.
    const auto points = static_cast<std::size_t>(TestData->GetMeasurement(0)->GetPointCount());
    ASSERT_GT(points, 1u);

    const std::string iecFolder = folder.file("iec/");
    std::filesystem::create_directories(iecFolder);
    const TToolRun exported =
        runTool(quoted(QMX_FILE_TOOL) + " export-iec " + quoted(measurementFile) + " " + quoted(iecFolder));
    ASSERT_EQ(exported.Status, 0) << exported.Output;
    std::string iecFile;
    // Directory order is not fixed: should the export write several files, whichever comes last is
    // taken.
    for (const auto& entry : std::filesystem::directory_iterator(iecFolder))
        iecFile = entry.path().string();
    ASSERT_FALSE(iecFile.empty());

    switchToAnalysis();
    // One curve for each source: the program's own test, a measurement file and an imported file.
    // The name for the open dialog is queued before the curve is added, because the click inside
    // the selection window asks for it.
    addCurve(1, [](TMeasSelWin& selection) { selection.btnActual->click(); });
    dialogs.AnswerOpen(measurementFile);
    addCurve(2, [](TMeasSelWin& selection) { selection.btnExternalFile->click(); });
    dialogs.AnswerOpen(iecFile);
    addCurve(3, [this](TMeasSelWin& selection) {
        // Registered before the import button is clicked, which brings up the window this answers.
        responder.Click("ImportMeasWin", "sbIec");
        selection.btnImport->click();
    });
    EXPECT_EQ(AnalysisData->Curves.GetCurve(2).FileName, measurementFile);
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_EQ(drawnPoints(slot), points) << slot;
    const std::vector<std::string> added = titles();
    ASSERT_EQ(added.size(), 3u);

    // A zoomed magnitude axis goes into the file.
    magnitudeChart().SetLeftAxisRange(-57.5, -41.25);
    const std::string analysisFile = AnalysisFolder + "a1.qva";
    dialogs.AnswerSave(analysisFile);
    window->miSaveAs->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(std::filesystem::exists(analysisFile));

    window->miNew->trigger();
    ASSERT_TRUE(waitFor([&] { return AnalysisData->Curves.GetUsedCount() == 0; }));
    // The wait above watches the data only; the chart gets its turn here, before its series is
    // checked.
    QApplication::processEvents();
    EXPECT_FALSE(magnitudeChart().IsSeriesVisible(1));
    // Moves the axis away from the saved range. Without this, the old range could still be
    // standing and the check after opening would pass even if the file had brought nothing.
    magnitudeChart().SetLeftAxisRange(-20.0, 0.0);

    dialogs.AnswerOpen(analysisFile);
    window->miOpen->trigger();
    ASSERT_TRUE(waitFor([&] { return AnalysisData->Curves.GetUsedCount() == 3; }));
    QApplication::processEvents();
    EXPECT_EQ(titles(), added);
    EXPECT_DOUBLE_EQ(magnitudeChart().GetLeftAxisMin(), -57.5);
    EXPECT_DOUBLE_EQ(magnitudeChart().GetLeftAxisMax(), -41.25);
    for (int slot = 1; slot <= 3; ++slot) {
        EXPECT_TRUE(magnitudeChart().IsSeriesVisible(slot)) << slot;
        EXPECT_EQ(drawnPoints(slot), points) << slot;
    }
    // The label shows the file's name without folder and extension: "a1.qva" gives "a1".
    EXPECT_EQ(analysis().lblFile->text().toStdString(), "a1");

    const TToolRun dump = runTool(quoted(QMX_FILE_TOOL) + " dump " + quoted(analysisFile));
    ASSERT_EQ(dump.Status, 0);
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_NE(dump.Output.find("\"Slot\": " + std::to_string(slot)), std::string::npos) << dump.Output;
    // Slot 4 was still empty when the file was saved, so it must not appear in it.
    EXPECT_EQ(dump.Output.find("\"Slot\": 4"), std::string::npos);

    // Difference of slots 1 and 2 into slot 4, from the menu.
    responder.Answer("AnaCurveDiffSelWin", [](QWidget& dialog) {
        for (TPickerStep* step : static_cast<TAnaCurveDiffSelWin&>(dialog).Steps)
            pressOn(*step->Swatch);
    });
    // One click for each swatch pressed above, in the same order: the two sources, then the slot
    // for the result.
    for (const char* button : {"sbCurve1", "sbCurve2", "sbCurve4"})
        responder.Click("AnaCurveSelWin", button);
    menuCommand(window->miAnaDifference);
    ASSERT_TRUE(waitFor([&] { return AnalysisData->Curves.IsUsed(4); }));

    // Coherence of slots 1 and 2 into slot 5, on the right axis.
    responder.Answer("AnaCurveCohSelWin", [](QWidget& dialog) {
        auto& picker = static_cast<TAnaCurveCohSelWin&>(dialog);
        // The source boxes count from 0, so these are slots 1 and 2. Only the output is chosen
        // through the curve selection window.
        picker.cbSources[0]->setChecked(true);
        picker.cbSources[1]->setChecked(true);
        pressOn(*picker.imgOutput);
    });
    responder.Click("AnaCurveSelWin", "sbCurve5");
    command(5);
    ASSERT_TRUE(waitFor([&] { return AnalysisData->Curves.IsUsed(5); }));
    QApplication::processEvents();
    EXPECT_TRUE(magnitudeChart().plotForTests()->yAxis2->visible());

    // Comparison of slots 1 and 2 shows its window.
    responder.Answer("AnaCurveCompSelWin", [](QWidget& dialog) {
        auto& picker = static_cast<TAnaCurveCompSelWin&>(dialog);
        for (TPickerStep* step : picker.Steps)
            pressOn(*step->Swatch);
        picker.btnChinese->click();
    });
    // Two choices are enough, since a comparison shows a window and fills no slot.
    responder.Click("AnaCurveSelWin", "sbCurve1");
    responder.Click("AnaCurveSelWin", "sbCurve2");
    responder.Click("AnaCurveCompWin", "btnClose");
    command(7);
    ASSERT_TRUE(waitFor([&] { return responder.Answered().contains("AnaCurveCompWin"); }));

    // Processing with the filter on retitles the charts.
    command(6);
    ASSERT_TRUE(waitFor([&] { return analysis().ProcWin().isVisible(); }));
    analysis().ProcWin().cbFiltering->setChecked(true);
    ASSERT_TRUE(waitFor([&] {
        // The cast gives null while the top left cell holds something other than a text, and the
        // wait then simply goes on.
        const auto* title = qobject_cast<QCPTextElement*>(magnitudeChart().plotForTests()->plotLayout()->element(0, 0));
        return title && title->text() == "Filtered: 1 dB";
    }));
    analysis().ProcWin().close();

    const std::vector<std::string> before = titles();
    // Three measured curves and two computed ones; neither the comparison nor the filter has added
    // a curve.
    ASSERT_EQ(before.size(), 5u);
    // Taken now, because New empties the slots before the file is opened again.
    const TDataSeries difference = AnalysisData->Curves.GetResult(4);
    const TDataSeries coherence = AnalysisData->Curves.GetResult(5);
    // Two empty series would count as the same below, so both must hold points here.
    ASSERT_GT(difference.GetCount(), 0);
    ASSERT_GT(coherence.GetCount(), 0);

    const std::string computedFile = AnalysisFolder + "a2.qva";
    dialogs.AnswerSave(computedFile);
    window->miSaveAs->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(std::filesystem::exists(computedFile));
    window->miNew->trigger();
    ASSERT_TRUE(waitFor([&] { return AnalysisData->Curves.GetUsedCount() == 0; }));
    dialogs.AnswerOpen(computedFile);
    window->miOpen->trigger();
    ASSERT_TRUE(waitFor([&] { return AnalysisData->Curves.GetUsedCount() == 5; }));
    QApplication::processEvents();
    EXPECT_EQ(titles(), before);
    // Compares without any tolerance: the file has to bring back each frequency, magnitude and
    // phase exactly. A NaN differs even from itself, so a series holding one never counts as the
    // same.
    auto same = [](const TDataSeries& a, const TDataSeries& b) {
        if (a.GetCount() != b.GetCount())
            return false;
        for (std::int32_t i = 0; i < a.GetCount(); ++i)
            if (a.GetPoint(i)->Frequency != b.GetPoint(i)->Frequency || a.GetPoint(i)->Magnitude != b.GetPoint(i)->Magnitude || a.GetPoint(i)->Phase != b.GetPoint(i)->Phase)
                return false;
        return true;
    };
    EXPECT_TRUE(same(AnalysisData->Curves.GetResult(4), difference));
    EXPECT_TRUE(same(AnalysisData->Curves.GetResult(5), coherence));
}


TEST_F(AnalysisJourney, TheRunningSweepIsDrawnInTheLiveSlot) {
    start();
    switchToAnalysis();
    analysis().pcMain->setCurrentIndex(TAnalysisPanel::OptionsTab);
    analysis().cbShowMeasurement->setChecked(true);
    // Index 9 is slot 10, the slot read in the rest of this test.
    analysis().rbLiveSlots[9]->click();
    analysis().pcMain->setCurrentIndex(TAnalysisPanel::MagnitudeTab);
    // The sweep is set up and started on the measurement page, so the live slot has to fill while
    // the analysis page is not the one shown.
    window->miMeasurement->trigger();
    QApplication::processEvents();

    setManual("1 kHz", "100 kHz", "25", false);
    setSaving(page().rbAutoSave);
    dialogs.AnswerSave(MeasurementFolder + "live.qvm");
    responder.Click(Prompt, "btnOK");
    std::size_t drawnWhileRunning = 0;
    // The chart follows the device thread through the message loop, so under load it may lag a
    // point or two behind; what matters is that points appear while the sweep still runs.
    during([&] { return measuredPoints(5) && drawnPoints(10) >= 4; },
           [&] { drawnWhileRunning = drawnPoints(10); });
    run();
    const auto points = static_cast<std::size_t>(TestData->GetLastMeasurement()->GetPointCount());
    ASSERT_TRUE(AnalysisData->Curves.IsUsed(10));
    // At least 4 points, yet fewer than the finished sweep has: together these show that the curve
    // grew during the run and was not drawn in one go at its end.
    EXPECT_GE(drawnWhileRunning, 4u);
    EXPECT_LT(drawnWhileRunning, points);
    EXPECT_EQ(drawnPoints(10), points);
    EXPECT_EQ(static_cast<std::size_t>(AnalysisData->Curves.GetMeasurement(10).GetPointCount()), points);
    EXPECT_EQ(AnalysisData->Curves.GetUsedCount(), 1);

    // A second run that is not saved: its curve must not stay behind in the live slot, neither in
    // the data nor on the chart.
    setManual("1 kHz", "100 kHz", "25", false);
    setSaving(page().rbNoSave);
    responder.Click(Prompt, "btnOK");
    run();
    EXPECT_FALSE(AnalysisData->Curves.IsUsed(10));
    EXPECT_FALSE(magnitudeChart().IsSeriesVisible(10));
}

TEST_F(AnalysisJourney, TwoCurvesAreReportedAsHtmlAndOpened) {
    // A named object, so that it lasts until the test ends; an unnamed one would be gone after
    // this line.
    const TReportWindowInUse reportWindow(dialogs);
    start();
    AnalysisFolder = folder.file("Analysis/");
    std::filesystem::create_directories(AnalysisFolder);
    measureAndSave("t1.qvm");
    switchToAnalysis();
    for (int slot = 1; slot <= 2; ++slot)
        addCurve(slot, [](TMeasSelWin& selection) { selection.btnActual->click(); });
    // Saved before reporting, because the report's folder and page take their names from the file:
    // "a1.qva" leads to "a1_Rep_" and "a1.html".
    dialogs.AnswerSave(AnalysisFolder + "a1.qva");
    window->miSaveAs->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(std::filesystem::exists(AnalysisFolder + "a1.qva"));

    const std::string chosen = folder.file("Chosen/");
    std::filesystem::create_directories(chosen);
    dialogs.AnswerSelectFolder(chosen);
    responder.Answer(ReportWindow, GenerateHtmlWithGifs);
    window->miReport->trigger();
    QApplication::processEvents();

    // Calling back() on an empty list is undefined, so the test stops here if no window was
    // answered.
    ASSERT_FALSE(responder.Answered().isEmpty());
    EXPECT_EQ(responder.Answered().back(), ReportWindow);
    const auto [name, files] = OnlyReportFolderIn(chosen);
    EXPECT_TRUE(name.starts_with("a1_Rep_")) << name;
    // The whole set is compared, so one file too many fails as surely as a missing one: five chart
    // pictures, the logo and the page.
    EXPECT_EQ(files, (std::set<std::string>{"AR_M.gif", "AR_P.gif", "AR_I.gif", "AR_A.gif", "AR_R.gif",
                                            "Logo.gif", "a1.html"}));
    EXPECT_EQ(AnalysisData->ChartPara[0].ImageFile, "AR_M.gif");
    ASSERT_FALSE(dialogs.Calls().empty());
    // Opening the finished page must be the last thing asked of the dialogs.
    EXPECT_EQ(dialogs.Calls().back().Function, "OpenWithShell");
    EXPECT_EQ(dialogs.Calls().back().Text, chosen + name + "/a1.html");
}

// Closing the program with a changed analysis: Cancel, a cancelled and a failed save keep the
// window open; Yes with a file name saves and closes.
TEST_F(AnalysisJourney, ClosingAsksToSaveAChangedAnalysisAndStaysOpenUntilItIsSaved) {
    start();
    AnalysisFolder = folder.file("Analysis/");
    std::filesystem::create_directories(AnalysisFolder);
    measureAndSave("t1.qvm");
    switchToAnalysis();
    addCurve(1, [](TMeasSelWin& selection) { selection.btnActual->click(); });

    // Answers for three closes in turn: Cancel; Yes with the save dialog cancelled; Yes with a
    // file in a folder that does not exist yet, so that writing it fails. The texts in the loop
    // below only label a failure.
    dialogs.AnswerYesNoCancel(TAnswer::Cancel);
    dialogs.AnswerYesNoCancel(TAnswer::Yes);
    dialogs.AnswerSave(std::nullopt);
    dialogs.AnswerYesNoCancel(TAnswer::Yes);
    dialogs.AnswerSave(folder.file("missing/a1.qva"));
    for (const char* answer : {"Cancel", "Yes, save dialog cancelled", "Yes, save failed"}) {
        EXPECT_FALSE(window->close()) << answer;
        EXPECT_TRUE(window->isVisible()) << answer;
    }
    // Only the failed save reports an error; the two cancelled closes stay silent.
    EXPECT_EQ(messages(), std::vector<std::string>{StrErrSaveFile});
    // Once the chosen folder is there, Yes saves under the name chosen.
    std::filesystem::create_directories(folder.file("missing"));
    // No file name is queued this time: the one chosen in the failed attempt has to be still in
    // use.
    dialogs.AnswerYesNoCancel(TAnswer::Yes);
    EXPECT_TRUE(window->close());
    // A separate object reads the file, so the check does not depend on what the program still
    // holds in memory.
    TAnalysisData saved;
    ASSERT_TRUE(saved.LoadFromFile(folder.file("missing/a1.qva")));
    EXPECT_EQ(saved.Curves.GetUsedCount(), 1);
    std::vector<std::string> asked;
    for (const TDialogCall& call : dialogs.Calls())
        if (call.Function == "AskYesNoCancel")
            asked.push_back(call.Text);
    // Four questions: one for each of the three refused closes and one for the close that
    // succeeded.
    EXPECT_EQ(asked, std::vector<std::string>(4, StrAnaChangedSave));
}

// No closes without saving: the analysis file keeps what it had.
TEST_F(AnalysisJourney, ClosingWithoutSavingAChangedAnalysisLeavesItsFile) {
    start();
    AnalysisFolder = folder.file("Analysis/");
    std::filesystem::create_directories(AnalysisFolder);
    measureAndSave("t1.qvm");
    switchToAnalysis();
    addCurve(1, [](TMeasSelWin& selection) { selection.btnActual->click(); });
    dialogs.AnswerSave(AnalysisFolder + "a1.qva");
    window->miSaveAs->trigger();
    QApplication::processEvents();
    // Added after the save, this curve is the change that the close asks about.
    addCurve(2, [](TMeasSelWin& selection) { selection.btnActual->click(); });

    dialogs.AnswerYesNoCancel(TAnswer::No);
    EXPECT_TRUE(window->close());
    TAnalysisData saved;
    ASSERT_TRUE(saved.LoadFromFile(AnalysisFolder + "a1.qva"));
    // One curve is what the file had when it was saved; two would mean that the close had written
    // it after all.
    EXPECT_EQ(saved.Curves.GetUsedCount(), 1);
}

}  // namespace
