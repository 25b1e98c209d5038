/*
 * Tests the prompt dialog that comes before a calibration or a measurement, without any device.
 * The fixture fills the global test document and zero calibration, and Prepare and Execute take
 * their captions, connections and button states from these globals, so a test sets them before the
 * call. Layout tests call Prepare and read the widgets of a dialog that is not shown. The other
 * tests call Execute, which returns when the dialog closes, so the AutoResponder that answers it
 * has to be set up first.
 */
#include "ui/measurement/measpromptwin.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "core/base/programswitches.h"
#include "core/calibration/zerocalibrationdata.h"
#include "core/document/measinfo.h"
#include "core/document/testdata.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/tests/support/auto_responder.h"

namespace {

const std::vector<TSweepStage> Sweep = {{1e3, 1e5, 1, 50}};

// The prompt is a member, so it is built before the constructor body fills the globals and
// destroyed after the destructor body has cleared them. The dialog can therefore rely on them
// between those two points only.
class MeasPromptTest : public testing::Test {
  protected:
    MeasPromptTest() {
        TestData = std::make_unique<TTestData>();
        ZeroCalibrationData = std::make_unique<TZeroCalibrationData>();
        TMeasConfig config;
        config.Stages = Sweep;
        config.SourceConnected = "HV A";
        config.ReceiverConnected = "HV B";
        config.Grounded = "Tank";
        config.ShortCircuited = "LV a-b-c";
        config.TapPosition = "9b";
        config.Notes = {"first line", "second line"};
        TestData->AddMeasurement(TMeasInfo{}, config);
        CurrentMeasurement = TestData->GetLastMeasurement();
    }
    ~MeasPromptTest() override {
        // CurrentMeasurement points at a record owned by TestData, so it is cleared before the
        // document goes. AutoStartSeconds returns to 0 so that prompts in later tests do not start
        // by themselves.
        CurrentMeasurement = nullptr;
        TestData.reset();
        ZeroCalibrationData.reset();
        AutoStartSeconds = 0;
    }

    TMeasPromptWin prompt;
};

TEST_F(MeasPromptTest, EachModeShowsItsPanelAndCaptions) {
    struct Case {
        std::uint8_t mode;
        bool adjustment;
        const char* form;
        const char* ok;
        QWidget* TMeasPromptWin::*panel;
        bool useLastShown;
    };
    // Mode 1 is listed twice because the adjustment flag changes its texts but not its panel. One
    // prompt runs through all cases, so each Prepare must also undo what the one before it showed.
    const Case cases[] = {
        {1, false, "Factory Calibration", "Calibrate", &TMeasPromptWin::pnFactCali, false},
        {1, true, "Probes Adjustment", "Adjust", &TMeasPromptWin::pnFactCali, false},
        {2, false, "Zero Calibration", "Calibrate", &TMeasPromptWin::pnZeroCali, true},
        {3, false, "Measurement Connection", "Start", &TMeasPromptWin::pnMeas, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        prompt.Prepare(c.mode, c.adjustment);
        EXPECT_EQ(prompt.windowTitle().toStdString(), c.form);
        EXPECT_EQ(prompt.btnOK->text().toStdString(), c.ok);
        // isHidden tells the widget's own state. isVisible would be false for all three panels,
        // because the dialog is never shown here.
        for (QWidget* panel : {prompt.pnFactCali, prompt.pnZeroCali, prompt.pnMeas})
            EXPECT_EQ(panel->isHidden(), panel != prompt.*c.panel);
        EXPECT_EQ(prompt.btnUseLast->isHidden(), !c.useLastShown);
        if (c.mode == 1) {
            EXPECT_EQ(prompt.Label3->isHidden(), !c.adjustment);
            EXPECT_EQ(prompt.Label4->isHidden(), c.adjustment);
        }
    }
    // The last case was mode 3, so the connection labels now hold the record's configuration, with
    // the two notes joined by a line break.
    EXPECT_EQ(prompt.lblST->text(), "HV A");
    EXPECT_EQ(prompt.lblRT->text(), "HV B");
    EXPECT_EQ(prompt.lblGT->text(), "Tank");
    EXPECT_EQ(prompt.lblSCT->text(), "LV a-b-c");
    EXPECT_EQ(prompt.lblTP->text(), "9b");
    EXPECT_EQ(prompt.memNotes->toPlainText(), "first line\nsecond line");
}

TEST_F(MeasPromptTest, UseLastNeedsAValidZeroCalibrationOfTheSameSetUp) {
    struct Case {
        const char* name;
        bool valid;
        std::vector<TSweepStage> stages;
        bool enabled;
    };
    // The third case differs from the record in the point count alone, 60 against 50, which is
    // enough to refuse the old calibration.
    const Case cases[] = {
        {"none yet", false, {}, false},
        {"invalid", false, Sweep, false},
        {"other sweep", true, {{1e3, 1e5, 1, 60}}, false},
        {"same sweep", true, Sweep, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Works on a copy, so the record keeps its own sweep and the later cases still compare
        // against it.
        TMeasConfig config = CurrentMeasurement->Config;
        config.Stages = c.stages;
        ZeroCalibrationData->AssignConfig(config);
        ZeroCalibrationData->Valid = c.valid;
        prompt.Prepare(2, false);
        EXPECT_EQ(prompt.btnUseLast->isEnabled(), c.enabled);
    }
}

TEST_F(MeasPromptTest, TheButtonsAnswerExecute) {
    // A matching, valid calibration enables btnUseLast, which the second case has to press.
    ZeroCalibrationData->AssignConfig(CurrentMeasurement->Config);
    ZeroCalibrationData->Valid = true;
    struct Case {
        const char* button;
        bool result, useLast;
    };
    for (const Case c : {Case{"btnOK", true, false}, Case{"btnUseLast", true, true}, Case{"bbtnCancel", false, false}}) {
        SCOPED_TRACE(c.button);
        AutoResponder responder;
        responder.Click("MeasPromptWin", c.button);
        EXPECT_EQ(prompt.Execute(2, false), c.result);
        // OK and Use Last both make Execute return true, so UseLast is what tells them apart.
        EXPECT_EQ(prompt.UseLast(), c.useLast);
    }
}

// The dialog closes itself when the timer works; a watchdog rejects it when it does not.
void awaitAutoStart(AutoResponder& responder, bool& timerActive) {
    // The timer is read while the dialog is open, because it is stopped again once Execute has
    // returned. An idle timer leads to Cancel at once; otherwise the 20 s limit makes Execute
    // return false, so the test fails instead of hanging.
    responder.Answer("MeasPromptWin", [&timerActive](QWidget& dialog) {
        auto& win = static_cast<TMeasPromptWin&>(dialog);
        timerActive = win.Timer2->isActive();
        if (!timerActive)
            win.bbtnCancel->click();
        else
            QTimer::singleShot(20000, &win, [&win] { win.reject(); });
    });
}

TEST_F(MeasPromptTest, OnlyTheMeasurementPromptStartsByItself) {
    // One second is expected as an interval of 1000 ms. The setting stays the same for both
    // blocks, so the mode alone decides. The first block leaves timerActive true, so a false after
    // the second shows that the responder really ran.
    AutoStartSeconds = 1;
    bool timerActive = false;
    {
        AutoResponder responder;
        awaitAutoStart(responder, timerActive);
        EXPECT_TRUE(prompt.Execute(3, false));
        EXPECT_TRUE(timerActive);
        EXPECT_EQ(prompt.Timer2->interval(), 1000);
        EXPECT_FALSE(prompt.UseLast());
        EXPECT_FALSE(prompt.Timer2->isActive());
    }
    {
        AutoResponder responder;
        awaitAutoStart(responder, timerActive);
        EXPECT_FALSE(prompt.Execute(2, false));
        EXPECT_FALSE(timerActive);
    }
}

}  // namespace
