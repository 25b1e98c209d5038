// The service window in the program under "/sim /8047": a factory calibration made, saved and
// shown, the instrument's own date read, and Calibrate left alone while the measurement page sweeps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/datestamps.h"
#include "core/base/datetime.h"
#include "core/base/datetimetext.h"
#include "core/base/folders.h"
#include "core/base/formatsettings.h"
#include "core/base/messages.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "ui/chart/chartpanel.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/main/tests/journeys/journey_fixture.h"
#include "ui/measurement/measpromptwin.h"
#include "ui/service/kyrowin.h"

namespace {

// Adds only the way into the service window, so that both tests reach it as a user does, through
// the menu item, and not by constructing it themselves.
class ServiceJourney : public MeasurementJourney {
  protected:
    // The program in service mode with its service window shown from the menu.
    TKyroWin& openServiceWindow() {
        // Has to come first, as the lines below already work on the running program's main window.
        start({"/sim", "/8047"});
        EXPECT_TRUE(window->miKyro->isVisible());
        window->miKyro->trigger();
        return *window->KyroWin();
    }
};

TEST_F(ServiceJourney, AFactoryCalibrationIsRunSavedAndShown) {
    TKyroWin& kyro = openServiceWindow();
    ASSERT_TRUE(kyro.isVisible());
    // These bytes are looked for again in the backup file after the save, which shows that the
    // earlier calibration was kept and not simply overwritten.
    writeFileBytes(GetCalibrationFileName(), "the calibration before");
    // The flag is set by hand and the labels refreshed so that lblDefCalib starts out visible.
    // Without that, finding it hidden after the run would prove nothing.
    FactCalibrationData->DefaultFile = true;
    kyro.ShowCalibrationInfo();
    ASSERT_TRUE(kyro.lblDefCalib->isVisible());

    QString title, okCaption;
    // Registered before the click, because the prompt opens inside it. The title and caption are
    // copied out here and compared only after the run.
    responder.Answer(Prompt, [&](QWidget& dialog) {
        auto& prompt = static_cast<TMeasPromptWin&>(dialog);
        title = prompt.windowTitle();
        okCaption = prompt.btnOK->text();
        prompt.btnOK->click();
    });
    // Answers the question whether to save, which the run asks at its end.
    dialogs.AnswerYesNo(true);
    const TChartPanel& chart = *kyro.VoltageChart;
    // Holds what the chart showed in mid-run, since its left axis is changed when the run ends.
    // Seen tells a real snapshot from these starting values.
    struct {
        bool Seen = false;
        double BottomMin = 0.0, BottomMax = 0.0;
        bool BottomLog = true, LeftAutomatic = false;
    } running;
    // The snapshot waits until the device thread is measuring and at least ten points are in, so
    // the axes are read during the sweep and not before it.
    during([] { return DevThread->GetState() == kStateMeasuring && FactCalibrationData->GetCount() >= 10; },
           [&] {
               running = {true, chart.GetBottomAxisMin(), chart.GetBottomAxisMax(), chart.IsBottomAxisLog(),
                          chart.IsLeftAxisAutomatic()};
           });
    // The whole run goes on inside the click.
    kyro.btnCalibrate->click();
    // Valid marks the calibration as finished. The events still waiting are then processed so that
    // the labels are up to date before they are read.
    ASSERT_TRUE(waitFor([] { return FactCalibrationData->Valid; })) << "the calibration was not finished";
    QApplication::processEvents();

    EXPECT_EQ(title, "Factory Calibration");
    EXPECT_EQ(okCaption, "Calibrate");
    // Exactly one question and no message: a run that goes well asks about saving and says nothing
    // else.
    EXPECT_EQ(questions(), std::vector<std::string>{StrCaliDoneSave});
    EXPECT_TRUE(messages().empty());
    ASSERT_TRUE(running.Seen);
    EXPECT_DOUBLE_EQ(running.BottomMin, TFactCalibrationData::kDefaultStart);
    EXPECT_DOUBLE_EQ(running.BottomMax, TFactCalibrationData::kDefaultStop);
    EXPECT_EQ(running.BottomLog, TFactCalibrationData::kDefaultLogarithmic != 0);
    EXPECT_TRUE(running.LeftAutomatic);
    // Fixed at the end of the run around what it produced, with head room.
    EXPECT_FALSE(chart.IsLeftAxisAutomatic());
    // The comparisons are strict, so a limit lying exactly on a curve's highest or lowest value
    // fails as well.
    for (const int curve : {1, 2}) {
        EXPECT_GT(chart.GetLeftAxisMax(), chart.GetSeriesMaxY(curve)) << curve;
        EXPECT_LT(chart.GetLeftAxisMin(), chart.GetSeriesMinY(curve)) << curve;
    }

    EXPECT_EQ(readFileBytes(GetCalibrationBackupFileName()), "the calibration before");
    // Loaded into an object of its own, so that the checks compare what is on disk with the
    // calibration in memory.
    TFactCalibrationData saved;
    ASSERT_TRUE(saved.LoadFromFile(GetConfigFolder() + "QMX7702.qvc"));
    EXPECT_EQ(saved.GetCount(), TFactCalibrationData::kDefaultPoints);
    EXPECT_EQ(saved.SerialNumber, FactCalibrationData->SerialNumber);
    // Keeps the comparison above from passing on two empty serial numbers.
    EXPECT_FALSE(saved.SerialNumber.empty());
    EXPECT_FALSE(kyro.lblDefCalib->isVisible());
    EXPECT_EQ(kyro.lblCaliDate->text().toStdString(), DateTimeToDisplayText(FactCalibrationData->Date));

    kyro.btnRetrive->click();
    // Only the date is compared, at the start of the label, so whatever text follows it does not
    // matter.
    const std::string today = FormatDateTime(FormatSettings.ShortDateFormat, Now(), FormatSettings);
    EXPECT_TRUE(kyro.lblScopeCaliDate->text().startsWith(QString::fromStdString(today)))
        << kyro.lblScopeCaliDate->text().toStdString();
}

// The press comes from within a running sweep of 100 points, once three are measured. The sweep
// must still end with all its points, as if nothing had been pressed.
TEST_F(ServiceJourney, CalibratePressedWhileTheMeasurementPageSweepsDoesNothing) {
    TKyroWin& kyro = openServiceWindow();
    setManual("1 kHz", "100 kHz", "100", false);
    setSaving(page().rbAskSave);
    responder.Click(Prompt, "btnOK");
    // Declines to save the sweep. The measurement stays in TestData all the same, which the checks
    // on its points rely on.
    dialogs.AnswerYesNo(false);
    // Set beforehand so that the last check can tell whether the press disturbed the state of the
    // calibration.
    FactCalibrationData->Valid = true;
    bool pressed = false;
    during([] { return measuredPoints(3); },
           [&] {
               kyro.btnCalibrate->click();
               pressed = true;
           });
    run();

    // If the press had never happened, the other checks would pass on an ordinary sweep, so this
    // one comes first.
    EXPECT_TRUE(pressed);
    EXPECT_EQ(runResult(), 1u);
    EXPECT_EQ(questions(), std::vector<std::string>{StrMeasDoneSave});
    // The one prompt answered is the sweep's own. A calibration that started would have to show a
    // second.
    EXPECT_EQ(responder.Answered().size(), 1);
    ASSERT_EQ(TestData->GetMeasurementCount(), 1);
    EXPECT_EQ(TestData->GetMeasurement(0)->GetPointCount(), 100);
    EXPECT_EQ(TestData->NewMeasurementCount, 1);
    EXPECT_TRUE(FactCalibrationData->Valid);
}

}  // namespace
