/*
 * Tests TMeasHisPanel by working its widgets and handlers directly and then checking both the
 * panel and the document behind it. A typical test fills a TTestData, calls Attach with a mode and
 * then SetTestData, which brings up the first measurement. Edits are committed by a focus-out
 * event, and broadcasts are followed by deliverBus before the result is checked. The display
 * settings and the curve colour are globals shared by all tests, so whatever changes them has to
 * put them back.
 */
#include "ui/measurement/meashispanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <cmath>
#include <string>
#include <vector>

#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/chart/displaysettings.h"
#include "ui/dialogs/tests/test_language.h"
#include "ui/measurement/measurementcharts.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

using Index = TMeasHisPanel::TChartIndex;
// For the tests in which all five charts must be in the same state.
constexpr Index AllCharts[] = {TMeasHisPanel::Magnitude, TMeasHisPanel::Impedance, TMeasHisPanel::Admittance,
                               TMeasHisPanel::Ratio, TMeasHisPanel::Phase};

// The source name serves as a label by which tests recognise a measurement. AddMeasurement's
// result is the index for GetMeasurement, and the reference returned points into the document, so
// later changes through it are what the panel reads. In a stage, the third value is 1 for
// logarithmic and 0 for linear steps, the fourth the number of points.
TMeasurementData& addMeasurement(TTestData& test, const std::string& source,
                                 std::vector<TSweepStage> stages = {{20.0, 2e6, 1, 3}}) {
    TMeasConfig config;
    config.Stages = std::move(stages);
    config.SourceConnected = source;
    TMeasurementData& measurement = *test.GetMeasurement(test.AddMeasurement(TMeasInfo(), config));
    return measurement;
}

// Sends the events waiting in the queue now, so a test can check the effect of a broadcast without
// running an event loop.
void deliverBus() {
    QCoreApplication::sendPostedEvents();
}

// Sends the focus-out event straight to the field, which needs neither a visible window nor real
// focus. It is handled before sendEvent returns, so the document can be checked on the next line.
void leave(QWidget* field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

std::string text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

// The display settings are program-wide: every test starts from magnitude with the phase chart.
class MeasHisPanelTest : public testing::Test {
  protected:
    MeasHisPanelTest() {
        // Set before the panel is built, so that it cannot start from values an earlier test left
        // behind.
        MeasurementDisplay = 0;
        MeasurementDisplayPhase = true;
        panel = std::make_unique<TMeasHisPanel>();
        panel->resize(1000, 640);
    }
    ~MeasHisPanelTest() override {
        // The panel goes first, so no living panel sees the settings being put back.
        panel.reset();
        MeasurementDisplay = 0;
        MeasurementDisplayPhase = true;
    }

    // Numbers 1, 2 and 3 on the panel are A, B and C, at indexes 0, 1 and 2 in the document.
    void threeMeasurements() {
        addMeasurement(test, "A");
        addMeasurement(test, "B");
        addMeasurement(test, "C");
    }

    // The panel is the last member and so is destroyed before the document and the dialogs it
    // uses.
    ScriptedDialogs dialogs;
    TTestData test;
    std::unique_ptr<TMeasHisPanel> panel;
};

TEST_F(MeasHisPanelTest, ADocumentWithoutMeasurementsShowsNothingAndDisablesTheControls) {
    panel->Attach(&test, TMeasHisPanel::EditMode);
    panel->SetTestData(&test);
    EXPECT_EQ(panel->lblMeas->text(), "0");
    EXPECT_EQ(panel->lblMeasT->text(), "0");
    EXPECT_EQ(panel->ShownMeasurement(), nullptr);
    // Searching for the line edits, rather than naming them, also covers fields added later.
    for (QLineEdit* edit : panel->findChildren<QLineEdit*>()) {
        EXPECT_TRUE(edit->text().isEmpty()) << edit->objectName().toStdString();
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    }
    EXPECT_FALSE(panel->memNotes->isEnabled());
    for (QWidget* control :
         std::initializer_list<QWidget*>{panel->btnDelete, panel->cbReport, panel->btnPrev, panel->btnNext})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    // A number outside the document shows nothing either.
    addMeasurement(test, "A");
    // The document now holds one measurement, so only the number 5 can be the reason for a null
    // result. The label's text is what ShowCurrentMeasurement goes by.
    panel->lblMeas->setText("5");
    panel->ShowCurrentMeasurement();
    EXPECT_EQ(panel->ShownMeasurement(), nullptr);
    EXPECT_FALSE(panel->edSrc->isEnabled());
}

// Walks one panel through the messages it obeys in edit mode: a replaced document shows the first
// measurement, a finished series the last. It then deletes from the middle, once refused and once
// confirmed.
TEST_F(MeasHisPanelTest, InEditModeFollowsTheDocumentThroughTheBus) {
    threeMeasurements();
    panel->Attach(&test, TMeasHisPanel::EditMode);
    EXPECT_EQ(panel->lblMeas->text(), "0") << "attaching alone shows nothing";

    BroadcastMessage(WM_TEST_CHANGED, kTestReplaced, 0);
    deliverBus();
    EXPECT_EQ(panel->lblMeas->text(), "1");
    EXPECT_EQ(panel->lblMeasT->text(), "3");
    EXPECT_EQ(text(panel->edSrc), "A");
    // Enabled although the first measurement is shown: the buttons depend on how many there are,
    // and the click handlers stop at the ends.
    EXPECT_TRUE(panel->btnPrev->isEnabled());

    BroadcastMessage(WM_RUN_DONE, kMeasurementSeriesDone, 0);
    deliverBus();
    EXPECT_EQ(panel->lblMeas->text(), "3");
    EXPECT_EQ(panel->ShownMeasurement(), test.GetMeasurement(2));

    panel->btnPrevClick();
    EXPECT_EQ(text(panel->edSrc), "B");
    // The answer has to be queued before the click, as the handler asks while it runs. After a no,
    // the count and the auto-save mark must be untouched.
    dialogs.AnswerYesNo(false);
    panel->btnDeleteClick();
    EXPECT_EQ(test.GetMeasurementCount(), 3);
    EXPECT_EQ(test.AutoSavePending, 0);

    dialogs.AnswerYesNo(true);
    panel->btnDeleteClick();
    deliverBus();
    // Deleting number 2 of A, B, C leaves A and C. The panel stays at number 2, which is now C.
    EXPECT_EQ(panel->lblMeas->text(), "2");
    EXPECT_EQ(panel->lblMeasT->text(), "2");
    EXPECT_EQ(text(panel->edSrc), "C");
    EXPECT_EQ(test.GetMeasurement(0)->Config.SourceConnected, "A");
    EXPECT_EQ(test.AutoSavePending, 1);
    // The refused attempt asked as well, hence two calls. ASSERT stops the test here, since back()
    // on an empty list is undefined.
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_EQ(dialogs.Calls().back().Text, "Delete this curve from the file?");
    EXPECT_EQ(dialogs.Calls().back().Kind, TMessageKind::Warning);
}

TEST_F(MeasHisPanelTest, OtherModesIgnoreDocumentMessagesAndShowOnlyWhatTheOwnerBinds) {
    threeMeasurements();
    for (const auto mode : {TMeasHisPanel::ReadOnlyMode, TMeasHisPanel::ReportMode}) {
        // A new panel for each mode, so the number starts at 0 and a wrongly obeyed message would
        // show.
        TMeasHisPanel frame;
        frame.Attach(&test, mode);
        BroadcastMessage(WM_TEST_CHANGED, kTestReplaced, 0);
        BroadcastMessage(WM_RUN_DONE, kMeasurementSeriesDone, 0);
        deliverBus();
        EXPECT_EQ(frame.lblMeas->text(), "0");
        frame.SetTestData(&test);
        EXPECT_EQ(frame.lblMeas->text(), "1");
    }
}

TEST_F(MeasHisPanelTest, PrevAndNextStopAtTheEnds) {
    threeMeasurements();
    panel->Attach(&test, TMeasHisPanel::ReadOnlyMode);
    panel->SetTestData(&test);
    // Calls the handler itself, so the limit is tested whatever the button's enabled state.
    panel->btnPrevClick();
    EXPECT_EQ(panel->GetCurrentMeasurementNumber(), 1);
    // Four steps from number 1 of 3 go 2, 3, 3, 3.
    for (int i = 0; i < 4; ++i)
        panel->btnNextClick();
    EXPECT_EQ(panel->GetCurrentMeasurementNumber(), 3);
    EXPECT_EQ(text(panel->edSrc), "C");

    // With one measurement there is nowhere to go, so both buttons are off, while the report box
    // still applies to it.
    TTestData single;
    addMeasurement(single, "S");
    panel->SetTestData(&single);
    EXPECT_FALSE(panel->btnPrev->isEnabled());
    EXPECT_FALSE(panel->btnNext->isEnabled());
    EXPECT_TRUE(panel->cbReport->isEnabled());
}

TEST_F(MeasHisPanelTest, ShowsTheSetUpAndConditionsOfTheMeasurement) {
    // One logarithmic and one linear stage, so the sweep mode reads "Mixed". The stages have 101
    // and 100 points but meet at 1000, which counts once: 101 + 100 - 1 = 200.
    TMeasurementData& measurement =
        addMeasurement(test, "H1", {{20.0, 1000.0, 1, 101}, {1000.0, 2e6, 0, 100}});
    measurement.Config.ReceiverConnected = "H0";
    measurement.Config.TapPosition = "9";
    measurement.Config.Voltage = 10.0;
    measurement.Config.ZeroCalibration = 1;
    measurement.Config.Notes = {"first line", "second line"};
    measurement.Info.Operator = "J\u00F6rg";
    measurement.Info.OilTemperature = 24.5;
    measurement.Info.AmbientHumidity = 55.0;
    panel->Attach(&test, TMeasHisPanel::EditMode);
    panel->SetTestData(&test);
    EXPECT_EQ(text(panel->edRcv), "H0");
    EXPECT_EQ(text(panel->edTapPos), "9");
    EXPECT_EQ(text(panel->edAmp), "10 Vpp");
    EXPECT_EQ(text(panel->edSweepPnts), "200");
    EXPECT_EQ(text(panel->edSweepMode), "Mixed");
    EXPECT_EQ(text(panel->edWithCal), "Yes");
    EXPECT_EQ(panel->memNotes->toPlainText(), "first line\nsecond line");
    EXPECT_EQ(text(panel->edOperator), "J\u00F6rg");
    EXPECT_EQ(text(panel->edTempOil), "24.5 \u00B0C");
    EXPECT_EQ(text(panel->edTemp), "") << "a temperature not given shows empty";
    EXPECT_EQ(text(panel->edHumi), "55 %");
    EXPECT_FALSE(panel->lblDateTime->text().isEmpty());
    // These show derived or fixed values, so they stay read-only even in edit mode, which is
    // attached here.
    for (QWidget* display : std::initializer_list<QWidget*>{panel->edAmp, panel->edSweepPnts,
                                                            panel->edSweepMode, panel->edWithCal})
        EXPECT_TRUE(static_cast<QLineEdit*>(display)->isReadOnly());
}

// Four fields are changed but only the last is left, so the one focus-out has to store them all.
// The notes are split at the line break into one string per line.
TEST_F(MeasHisPanelTest, LeavingATextFieldWritesAllTextsBack) {
    addMeasurement(test, "A");
    panel->Attach(&test, TMeasHisPanel::EditMode);
    panel->SetTestData(&test);
    panel->edSrc->setText("H2");
    panel->edSC->setText("X1-X2");
    panel->memNotes->setPlainText("new\nnotes");
    panel->edJobNr->setText("J-17");
    leave(panel->edJobNr);
    const TMeasurementData& measurement = *test.GetMeasurement(0);
    EXPECT_EQ(measurement.Config.SourceConnected, "H2");
    EXPECT_EQ(measurement.Config.ShortCircuited, "X1-X2");
    EXPECT_EQ(measurement.Config.Notes, (std::vector<std::string>{"new", "notes"}));
    EXPECT_EQ(measurement.Info.JobNumber, "J-17");
    EXPECT_EQ(test.AutoSavePending, 1);
}

TEST_F(MeasHisPanelTest, EnterMovesToTheNextFieldAndSoWritesTheText) {
    addMeasurement(test, "A");
    panel->Attach(&test, TMeasHisPanel::EditMode);
    panel->SetTestData(&test);
    // A widget has focus only in a shown and active window, so this test needs a real one;
    // processEvents lets the activation arrive. The ASSERT below stops the test if it did not.
    panel->show();
    panel->activateWindow();
    panel->edOperator->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(panel->edOperator->hasFocus());
    panel->edOperator->setText("Ann");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // No call to leave here: the text must reach the document through the focus change that the
    // key causes.
    QApplication::sendEvent(panel->edOperator, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_FALSE(panel->edOperator->hasFocus());
    EXPECT_EQ(test.GetMeasurement(0)->Info.Operator, "Ann");
}

TEST_F(MeasHisPanelTest, TemperaturesSwitchTheUnitOfBoth) {
    // One entry: the document's unit and values, which field is typed into and what, then the
    // values and unit expected afterwards.
    struct Case {
        const char* unit;
        double oil, ambient;
        bool intoOil;
        const char* typed;
        double oilAfter, ambientAfter;
        const char* unitAfter;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {"\u00B0C", 30.0, 20.0, true, "77 \u00B0F", 77.0, 68.0, "\u00B0F"},
        {"\u00B0F", 77.0, 68.0, false, "25 \u00B0C", 25.0, 25.0, "\u00B0C"},
        {"\u00B0C", 30.0, 20.0, true, "25", 25.0, 20.0, "\u00B0C"},
        // Another spelling of the unit in use converts nothing and keeps the usual spelling.
        {"\u00B0C", 30.0, 20.0, true, "35 \u00B0c", 35.0, 20.0, "\u00B0C"},
        {"\u00B0C", 30.0, 20.0, true, "  ", nan, 20.0, "\u00B0C"},
        {"\u00B0C", 30.0, 20.0, true, "warm", nan, 20.0, "\u00B0C"},
        {"\u00B0C", 30.0, 20.0, true, "77 \u00B0f", 77.0, 68.0, "\u00B0F"},
    };
    for (const Case& c : cases) {
        // A new document each time, so the auto-save mark starts at 0 and no unit carries over
        // from the case before.
        TTestData document;
        TMeasInfo& info = addMeasurement(document, "A").Info;
        info.TemperatureUnit = c.unit;
        info.OilTemperature = c.oil;
        info.AmbientTemperature = c.ambient;
        panel->Attach(&document, TMeasHisPanel::EditMode);
        panel->SetTestData(&document);
        QLineEdit* edit = c.intoOil ? panel->edTempOil : panel->edTemp;
        edit->setText(QString::fromUtf8(c.typed));
        leave(edit);
        SCOPED_TRACE(c.typed);
        // NaN is not equal or near to anything, itself included, so it needs its own check.
        if (std::isnan(c.oilAfter))
            EXPECT_TRUE(std::isnan(info.OilTemperature));
        else
            EXPECT_NEAR(info.OilTemperature, c.oilAfter, 1e-9);
        EXPECT_NEAR(info.AmbientTemperature, c.ambientAfter, 1e-9);
        EXPECT_EQ(info.TemperatureUnit, c.unitAfter);
        // The ambient value is a number in each case, so its field must show the new unit even
        // when only the oil field was typed into.
        EXPECT_TRUE(text(panel->edTemp).ends_with(c.unitAfter));
        EXPECT_EQ(text(panel->edTempOil).empty(), std::isnan(c.oilAfter));
        EXPECT_EQ(document.AutoSavePending, 1);
    }
}

TEST_F(MeasHisPanelTest, HumidityIsStoredAndShownInPercent) {
    addMeasurement(test, "A");
    panel->Attach(&test, TMeasHisPanel::EditMode);
    panel->SetTestData(&test);
    panel->edHumi->setText("45.5");
    leave(panel->edHumi);
    EXPECT_DOUBLE_EQ(test.GetMeasurement(0)->Info.AmbientHumidity, 45.5);
    // The percent sign was not typed; the panel rewrites the field after storing the number.
    EXPECT_EQ(text(panel->edHumi), "45.5 %");
    EXPECT_EQ(test.AutoSavePending, 1);
}

// Goes through the modes on one document. Nothing is edited in the edit-mode case, so the
// auto-save mark must still be 0 in the two modes after it.
TEST_F(MeasHisPanelTest, ReadOnlyAndReportModesChangeNothingAndShapeTheToolStrip) {
    struct Case {
        TMeasHisPanel::TMode mode;
        bool editable, deleteShown, reportShown, shorter;
    };
    const Case cases[] = {{TMeasHisPanel::EditMode, true, true, false, false},
                          {TMeasHisPanel::ReadOnlyMode, false, false, false, true},
                          {TMeasHisPanel::ReportMode, false, false, true, false}};
    addMeasurement(test, "A");
    // Taken before the first Attach, as the full height with which the modes are compared.
    const int fullHeight = panel->pnlTool->height();
    for (const Case& c : cases) {
        panel->Attach(&test, c.mode);
        panel->SetTestData(&test);
        SCOPED_TRACE(static_cast<int>(c.mode));
        EXPECT_EQ(panel->edSrc->isReadOnly(), !c.editable);
        EXPECT_EQ(panel->edTempOil->isReadOnly(), !c.editable);
        EXPECT_EQ(panel->memNotes->isReadOnly(), !c.editable);
        // The panel is never shown here, so isVisible would be false for all its children.
        // isVisibleTo tells whether a control would appear along with the panel.
        EXPECT_EQ(panel->btnDelete->isVisibleTo(panel.get()), c.deleteShown);
        EXPECT_EQ(panel->cbReport->isVisibleTo(panel.get()), c.reportShown);
        EXPECT_EQ(panel->btnRepAll->isVisibleTo(panel.get()), c.reportShown);
        // The distance from the Prev button down to the Delete button is one row of the strip.
        // Read-only mode shows neither deleting nor report controls and is lower by that row.
        const int rowStep = panel->btnDelete->y() - panel->btnPrev->y();
        EXPECT_EQ(panel->pnlTool->height(), c.shorter ? fullHeight - rowStep : fullHeight);
        if (!c.editable) {
            // Read-only stops typing but not setText, so the fields really hold new text here and
            // the panel itself has to refuse to store it.
            panel->edSrc->setText("changed");
            panel->edTempOil->setText("77 \u00B0F");
            leave(panel->edSrc);
            leave(panel->edTempOil);
            // The button is hidden in these modes; calling its handler shows that the mode
            // protects the measurement too.
            panel->btnDeleteClick();
            EXPECT_EQ(test.GetMeasurement(0)->Config.SourceConnected, "A");
            EXPECT_EQ(test.GetMeasurement(0)->Info.TemperatureUnit, "\u00B0C");
            EXPECT_EQ(test.GetMeasurementCount(), 1);
            EXPECT_EQ(test.AutoSavePending, 0);
        }
    }
}

TEST_F(MeasHisPanelTest, ReportFlagsFollowTheBoxAndAllOrNone) {
    threeMeasurements();
    panel->Attach(&test, TMeasHisPanel::ReportMode);
    panel->SetTestData(&test);
    // These buttons act on all measurements, not just the one shown, and the box must follow at
    // once.
    panel->btnRepAll->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test.GetMeasurement(i)->Report, 1);
    EXPECT_TRUE(panel->cbReport->isChecked());
    panel->btnRepNone->click();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(test.GetMeasurement(i)->Report, 0);
    EXPECT_FALSE(panel->cbReport->isChecked());
    // Now at number 2, index 1: the click may change this measurement's flag only.
    panel->btnNextClick();
    panel->cbReport->click();
    EXPECT_EQ(test.GetMeasurement(1)->Report, 1);
    EXPECT_EQ(test.GetMeasurement(0)->Report, 0);
    // Moving loads the box from each measurement: off for the first, on again for the second.
    panel->btnPrevClick();
    EXPECT_FALSE(panel->cbReport->isChecked());
    panel->btnNextClick();
    EXPECT_TRUE(panel->cbReport->isChecked());
}

TEST_F(MeasHisPanelTest, TheStagesChooseTheFrequencyScaleOfAllFiveCharts) {
    struct Case {
        std::vector<TSweepStage> stages;
        bool logarithmic;
        double min, max;
    };
    // Linear stages alone give a linear axis over exactly their range, 100 to 20000. One
    // logarithmic stage is enough for a logarithmic axis, whose ends move out to whole decades: 20
    // goes down to 10 and 2e6 up to 1e7.
    const Case cases[] = {
        {{{100.0, 1000.0, 0, 10}, {1000.0, 20000.0, 0, 10}}, false, 100.0, 20000.0},
        {{{20.0, 1000.0, 0, 10}, {1000.0, 2e6, 1, 10}}, true, 10.0, 1e7},
        {{{20.0, 2e6, 1, 10}}, true, 10.0, 1e7},
    };
    for (const Case& c : cases) {
        TTestData document;
        addMeasurement(document, "A", c.stages);
        panel->Attach(&document, TMeasHisPanel::ReadOnlyMode);
        panel->SetTestData(&document);
        for (const Index index : AllCharts) {
            const TChartPanel& chart = *panel->Chart(index);
            EXPECT_EQ(chart.IsBottomAxisLog(), c.logarithmic) << index;
            EXPECT_DOUBLE_EQ(chart.GetBottomAxisMin(), c.min) << index;
            EXPECT_DOUBLE_EQ(chart.GetBottomAxisMax(), c.max) << index;
        }
    }
}

TEST_F(MeasHisPanelTest, ClickingUnderOneBottomAxisTogglesAllFive) {
    addMeasurement(test, "A");
    panel->Attach(&test, TMeasHisPanel::EditMode);
    panel->SetTestData(&test);
    // The area under the axis gets its size only when the panel is laid out, and the click below
    // aims at its centre.
    panel->show();
    QApplication::processEvents();
    auto* area = panel->Chart(TMeasHisPanel::Phase)->findChild<QWidget*>("imgDummyB");
    ASSERT_NE(area, nullptr);
    ASSERT_FALSE(area->rect().isEmpty());
    // The default stage is logarithmic and so is the axis at first; the first click makes it
    // linear, the second logarithmic again.
    for (const bool logarithmic : {false, true}) {
        const QPointF at = QRectF(area->rect()).center();
        // A release alone is enough to toggle. No button is listed as held, since the left one has
        // just gone up.
        QMouseEvent release(QEvent::MouseButtonRelease, at, area->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(area, &release);
        for (const Index index : AllCharts)
            EXPECT_EQ(panel->Chart(index)->IsBottomAxisLog(), logarithmic) << index;
    }
    // The left axis is linear for the magnitude chart, and the clicks under the bottom axis must
    // not change that.
    EXPECT_FALSE(panel->IsVariedLeftAxisLog());
    EXPECT_TRUE(panel->IsVariedBottomAxisLog());
}

TEST_F(MeasHisPanelTest, DisplaySettingsChooseTheVisibleCharts) {
    // Value 2 selects admittance among the four charts that share one place; the phase chart has
    // its own switch.
    MeasurementDisplay = 2;
    MeasurementDisplayPhase = false;
    // Changing the globals alone does nothing to an existing panel; InitCharts applies them.
    panel->InitCharts();
    for (const Index index : {TMeasHisPanel::Magnitude, TMeasHisPanel::Impedance, TMeasHisPanel::Admittance,
                              TMeasHisPanel::Ratio})
        EXPECT_EQ(panel->Chart(index)->isVisibleTo(panel.get()), index == TMeasHisPanel::Admittance) << index;
    EXPECT_FALSE(panel->Chart(TMeasHisPanel::Phase)->isVisibleTo(panel.get()));
    // Handle 1 is the grip between the two parts of the splitter; without the phase chart there is
    // nothing to drag.
    EXPECT_FALSE(panel->pnDisplay->handle(1)->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->IsVariedLeftAxisLog());
    EXPECT_FALSE(panel->IsPhaseLeftAxisLog());

    // Start-up sets the charts up again from the settings.
    MeasurementDisplay = 1;
    MeasurementDisplayPhase = true;
    // InitCharts is not called this time, and no document was attached, so the message alone must
    // bring the new settings in.
    BroadcastMessage(WM_SYSTEM_STATE, kSystemStarted, 0);
    deliverBus();
    EXPECT_TRUE(panel->Chart(TMeasHisPanel::Impedance)->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->Chart(TMeasHisPanel::Admittance)->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->Chart(TMeasHisPanel::Phase)->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->pnDisplay->handle(1)->isVisibleTo(panel.get()));
}

TEST_F(MeasHisPanelTest, PlotsTheCurvesAndScalesTheShownChart) {
    TMeasurementData& measurement = addMeasurement(test, "A");
    measurement.AddPoint(100.0, -10.0, -30.0, 1.0, 0.3);
    measurement.AddPoint(1000.0, -20.0, 45.0, 1.0, 0.1);
    measurement.AddPoint(10000.0, -30.0, 60.0, 1.0, 0.03);
    measurement.ResetProcessed();
    measurement.CalcImpedance();
    // A gap in the middle of the curve: the chart's maximum must come from the other two points
    // and not turn into NaN.
    measurement.GetPoint(1)->Admittance = std::nan("");
    panel->Attach(&test, TMeasHisPanel::EditMode);
    // Shown before the document is set, because only a chart on display is scaled to its curve.
    panel->show();
    panel->SetTestData(&test);
    const TData& first = *measurement.GetPoint(0);
    EXPECT_DOUBLE_EQ(panel->Chart(TMeasHisPanel::Magnitude)->GetSeriesMinY(1), -30.0);
    EXPECT_DOUBLE_EQ(panel->Chart(TMeasHisPanel::Phase)->GetSeriesMaxY(1), 60.0);
    // The admittance chart draws the stored values times 1000.
    EXPECT_DOUBLE_EQ(panel->Chart(TMeasHisPanel::Admittance)->GetSeriesMaxY(1),
                     std::max(first.Admittance, measurement.GetPoint(2)->Admittance) * 1000.0);
    EXPECT_DOUBLE_EQ(panel->Chart(TMeasHisPanel::Ratio)->GetSeriesMaxY(1), measurement.GetPoint(2)->Ratio);
    // The magnitude chart is the one shown, so it is scaled to the curve: its set-up range
    // (-20 to 0) would cut -30 off.
    EXPECT_LE(panel->Chart(TMeasHisPanel::Magnitude)->GetLeftAxisMin(), -30.0);
    // The phase chart keeps its fixed range, although the curve only spans -30 to 60.
    EXPECT_DOUBLE_EQ(panel->Chart(TMeasHisPanel::Phase)->GetLeftAxisMin(), -180.0);

    // Without a measurement the curves go.
    TTestData empty;
    panel->SetTestData(&empty);
    // A series without points reports 0 as its minimum, so the earlier -30 must be gone.
    EXPECT_DOUBLE_EQ(panel->Chart(TMeasHisPanel::Magnitude)->GetSeriesMinY(1), 0.0);
}

TEST_F(MeasHisPanelTest, ThePhaseChartKeepsItsShareOfTheHeight) {
    panel->show();
    QApplication::processEvents();
    // Both helpers read the sizes when called, so they can be used again after each resize.
    const auto phaseHeight = [&] { return panel->Chart(TMeasHisPanel::Phase)->height(); };
    const auto expected = [&](double ratio) {
        // Rounded to the nearest whole pixel, as a plain cast would cut the fraction off and could
        // be one pixel short.
        return static_cast<int>(std::nearbyint(panel->pnDisplay->height() * ratio));
    };
    EXPECT_DOUBLE_EQ(panel->PhaseHeightRatio(), 0.3);
    EXPECT_EQ(phaseHeight(), expected(0.3));
    panel->resize(1000, 900);
    QApplication::processEvents();
    EXPECT_EQ(phaseHeight(), expected(0.3));

    const int area = panel->pnDisplay->height();
    panel->pnDisplay->setSizes({area / 2, area / 2});
    // setSizes does not send this signal, which Qt keeps for a moved handle, so it is sent by hand
    // to play the user's drag.
    emit panel->pnDisplay->splitterMoved(area / 2, 1);
    // Compared with the height the chart really got, since the handle takes some of the area and
    // the share is not exactly one half.
    EXPECT_NEAR(panel->PhaseHeightRatio(), static_cast<double>(phaseHeight()) / area, 1e-12);
    const double ratio = panel->PhaseHeightRatio();
    // The share set by the drag, no longer 0.3, must now survive a change of size.
    panel->resize(1000, 500);
    QApplication::processEvents();
    EXPECT_EQ(phaseHeight(), expected(ratio));
}

TEST_F(MeasHisPanelTest, ColourMessagesRecolourAllFiveCharts) {
    // The fixture does not reset this global, so the test saves and restores it. EXPECT does not
    // leave the test on a failure, so the last line is still reached.
    const TColor saved = MeasurementCurveColor;
    for (const std::uint32_t wparam : {kMeasurementColorChanged, kSchemeApplied}) {
        // A different colour in each round, so the second message cannot pass on what the first
        // one did.
        MeasurementCurveColor = wparam == kMeasurementColorChanged ? 0x00FF00 : 0x0000FF;
        BroadcastMessage(WM_CHART_COLOR, wparam, 0);
        deliverBus();
        for (const Index index : AllCharts)
            EXPECT_EQ(panel->Chart(index)->GetSeriesColor(1), MeasurementCurveColor) << index;
    }
    MeasurementCurveColor = saved;
}

// Does without the fixture, which would build its panel before the language is set; captions are
// translated as the panel is created.
TEST(MeasHisPanel, IsTranslatedWhenCreated) {
    UseTestLanguage("[TMeasHisPanel]\nbtnDelete.Caption=L\u00F6schen\ngbConditions.Caption=Bedingungen\n");
    TMeasHisPanel panel;
    EXPECT_EQ(panel.btnDelete->text(), "L\u00F6schen");
    // The group box is looked up as a plain QWidget by its object name, so its title is read as a
    // property.
    EXPECT_EQ(panel.findChild<QWidget*>("gbConditions")->property("title").toString(), "Bedingungen");
}

}  // namespace
