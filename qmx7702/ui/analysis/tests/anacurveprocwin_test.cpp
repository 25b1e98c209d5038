/*
 * Tests the processing window on an analysis document of its own: what the controls change must
 * land in the document and be announced on the bus as a WM_ANALYSIS_TOOL message. A queue on the
 * bus collects the messages, and tools() delivers and drains them, so a test compares everything
 * announced since the last drain.
 */
#include "ui/analysis/anacurveprocwin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <cmath>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/messagebus.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "ui/dialogs/bitbtn.h"

namespace {

class AnaCurveProcWinTest : public testing::Test {
  protected:
    AnaCurveProcWinTest() { RegisterWindow(&bus, true); }
    // This body runs before the members are destroyed, so the queue leaves the bus while it still
    // exists.
    ~AnaCurveProcWinTest() override { RegisterWindow(&bus, false); }
    std::vector<BusMessage> tools() {
        QCoreApplication::sendPostedEvents();
        std::vector<BusMessage> found;
        for (const BusMessage& message : bus.take())
            if (message.topic == WM_ANALYSIS_TOOL)
                found.push_back(message);
        return found;
    }

    QueueReceiver bus;
    TAnalysisData data;
    TAnaCurveProcWin window;
};

// Filling a control fires the same change signals as the user does, so an empty queue shows that
// ShowFor keeps them apart.
TEST_F(AnaCurveProcWinTest, ShowingFillsTheControlsWithoutAnnouncingAnything) {
    data.Filtering = 1;
    data.FilteringMag = 2.5;
    data.FilteringPha = 12.0;
    data.SmoothingPoints = 23;
    window.ShowFor(data);
    EXPECT_TRUE(window.cbFiltering->isChecked());
    EXPECT_EQ(window.edLimits[0]->text(), "2.5 dB");
    EXPECT_EQ(window.edLimits[1]->text(), "12 °");
    EXPECT_TRUE(window.udLimits[1]->isEnabled());
    EXPECT_FALSE(window.cbSmoothing->isChecked());
    EXPECT_EQ(window.cbPoints->currentText(), "23");
    EXPECT_FALSE(window.cbPoints->isEnabled());
    EXPECT_TRUE(tools().empty());
}

TEST_F(AnaCurveProcWinTest, StepsMultiplyTheLimitWithinItsBoundsAndAnnounceEachChange) {
    data.Filtering = 1;
    window.ShowFor(data);
    for (int i = 0; i < 3; ++i)
        window.StepLimit(TAnaCurveProcWin::MagnitudeLimit, true);
    // From the default of 1 dB, three steps up give (50/49)^3, about 1.0625, shown as 1.06 dB.
    EXPECT_NEAR(data.FilteringMag, std::pow(50.0 / 49.0, 3), 1e-12);
    EXPECT_EQ(window.edLimits[0]->text(), "1.06 dB");
    window.cbX10[0]->setChecked(true);
    window.StepLimit(TAnaCurveProcWin::MagnitudeLimit, false);
    // With the x10 box ticked a step down multiplies by 0.8, here to about 0.85. The box belongs
    // to the magnitude alone: the phase step below still uses 50/49.
    EXPECT_NEAR(data.FilteringMag, std::pow(50.0 / 49.0, 3) * 0.8, 1e-12);
    // The up-down's arrows go the same way as StepLimit.
    window.udLimits[1]->stepUp();
    EXPECT_NEAR(data.FilteringPha, 8.0 * 50.0 / 49.0, 1e-12);
    EXPECT_EQ(tools(), (std::vector<BusMessage>{{WM_ANALYSIS_TOOL, kFilterChanged, 2},
                                                {WM_ANALYSIS_TOOL, kFilterChanged, 2},
                                                {WM_ANALYSIS_TOOL, kFilterChanged, 2},
                                                {WM_ANALYSIS_TOOL, kFilterChanged, 2},
                                                {WM_ANALYSIS_TOOL, kFilterChanged, 3}}));

    // The x10 box is still ticked and is needed here: a hundred plain steps give a factor of about
    // 7.5, while 0.85 to 50 takes about 59.
    for (int i = 0; i < 100; ++i)
        window.StepLimit(TAnaCurveProcWin::MagnitudeLimit, true);
    EXPECT_DOUBLE_EQ(data.FilteringMag, 50.0);
    for (int i = 0; i < 500; ++i) {
        window.StepLimit(TAnaCurveProcWin::MagnitudeLimit, false);
        window.StepLimit(TAnaCurveProcWin::PhaseLimit, false);
    }
    EXPECT_DOUBLE_EQ(data.FilteringMag, 0.001);
    EXPECT_DOUBLE_EQ(data.FilteringPha, 0.1);
}

TEST_F(AnaCurveProcWinTest, TypedLimitsAreClampedAndUnreadableOnesIgnored) {
    data.Filtering = 1;
    window.ShowFor(data);
    struct Case {
        int Limit;
        const char* Typed;
        double Stored;
        const char* Shown;
    };
    // The order matters: "abc" expects the 0.1 that the case before it stored. It is also the case
    // that announces nothing, hence three messages for four entries.
    for (const Case& c : {Case{0, "3 dB", 3.0, "3 dB"}, Case{0, "90", 50.0, "50 dB"},
                          Case{1, "0.01", 0.1, "0.1 °"}, Case{1, "abc", 0.1, "0.1 °"}}) {
        QLineEdit& edit = *window.edLimits[static_cast<std::size_t>(c.Limit)];
        edit.setText(c.Typed);
        // setText does not emit editingFinished, so the test does.
        emit edit.editingFinished();
        EXPECT_DOUBLE_EQ(c.Limit == 0 ? data.FilteringMag : data.FilteringPha, c.Stored) << c.Typed;
        EXPECT_EQ(edit.text().toStdString(), c.Shown) << c.Typed;
    }
    EXPECT_EQ(tools(), (std::vector<BusMessage>{{WM_ANALYSIS_TOOL, kFilterChanged, 2},
                                                {WM_ANALYSIS_TOOL, kFilterChanged, 2},
                                                {WM_ANALYSIS_TOOL, kFilterChanged, 3}}));
}

TEST_F(AnaCurveProcWinTest, SwitchesWriteTheDocumentAndClosingIsAnnounced) {
    window.ShowFor(data);
    window.cbFiltering->setChecked(true);
    EXPECT_EQ(data.Filtering, 1);
    EXPECT_TRUE(window.edLimits[0]->isEnabled());
    window.cbSmoothing->setChecked(true);
    EXPECT_EQ(data.Smoothing, 1);
    EXPECT_TRUE(window.cbPoints->isEnabled());
    window.cbPoints->setCurrentText("45");
    EXPECT_EQ(data.SmoothingPoints, 45);
    window.btnClose->click();
    // The last number tells what changed: 1 the switch, 2 the number of points. Closing carries 0.
    EXPECT_EQ(tools(), (std::vector<BusMessage>{{WM_ANALYSIS_TOOL, kFilterChanged, 1},
                                                {WM_ANALYSIS_TOOL, kSmoothingChanged, 1},
                                                {WM_ANALYSIS_TOOL, kSmoothingChanged, 2},
                                                {WM_ANALYSIS_TOOL, kProcessingClosed, 0}}));
}

}  // namespace
