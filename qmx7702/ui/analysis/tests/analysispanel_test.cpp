/*
 * Tests the analysis page with its charts and pop-up windows in place. Tests put curves into the
 * global documents, build the page with create(), then post bus messages or click buttons and read
 * back the plotted points, the widgets and the messages the page sent. AutoResponder answers the
 * windows a command opens, ScriptedDialogs the questions and message boxes; both are scripted
 * before the command runs. Bus messages travel as posted events, so they are delivered before a
 * test looks at their effect.
 */
#include "ui/analysis/analysispanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <qcustomplot.h>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/queuereceiver.h"
#include "core/base/topics.h"
#include "core/base/units.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/anacurvecohselwin.h"
#include "ui/analysis/anacurvecompselwin.h"
#include "ui/analysis/anacurvecompwin.h"
#include "ui/analysis/anacurvediffselwin.h"
#include "ui/analysis/anacurveprocwin.h"
#include "ui/analysis/anacursorsetwin.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/pickerstep.h"
#include "ui/analysis/curveinfowin.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/scripted_dialogs.h"

namespace {

using TPoints = std::vector<std::pair<double, double>>;

// The magnitude of point i is magnitudes[i]; every point has phase -10°, U1 2 V and U2 1 V.
TMeasurementData measurement(const std::vector<double>& frequencies, const std::vector<double>& magnitudes) {
    TMeasConfig config;
    // One stage runs from the first to the last frequency with as many points as the list holds,
    // so plan and data agree: the four shared frequencies give {100, 100000, 1, 4}. The list must
    // not be empty, and there must be a magnitude for each frequency, as nothing here checks it.
    config.SetStages({{frequencies.front(), frequencies.back(), 1, static_cast<std::uint16_t>(frequencies.size())}});
    TMeasurementData m(TMeasInfo(), config);
    for (std::size_t i = 0; i < frequencies.size(); ++i)
        m.AddPoint(frequencies[i], magnitudes[i], -10.0, 2.0, 1.0);
    return m;
}

// One point per decade. useMeasurement pairs them with -10, -20, -30 and -40 dB, the values the
// expectations below refer to.
const std::vector<double> Frequencies = {100.0, 1000.0, 10000.0, 100000.0};

void useMeasurement(std::int32_t slot, const std::string& title = "") {
    AnalysisData->Curves.SetMeasurementCurve(slot, "", measurement(Frequencies, {-10.0, -20.0, -30.0, -40.0}), slot,
                                             TDUTInfo());
    if (!title.empty())
        AnalysisData->Curves.SetTitle(slot, title);
}

// Only marks the slot as used and names its sources; no result is calculated here. That is left to
// the page or to a CalcDifference or CalcCoherence call in the test. A difference takes exactly
// the first two sources, and their order counts: {2, 1} is curve 2 minus curve 1. A coherence
// keeps the whole list.
void useComputed(std::int32_t slot, TCurveType type, std::vector<std::uint16_t> sources) {
    TCurve& curve = AnalysisData->Curves.GetCurve(slot);
    curve.Used = 1;
    curve.CurveType = type;
    if (type == TCurveType::Difference) {
        curve.Source1 = sources[0];
        curve.Source2 = sources[1];
    } else {
        curve.CoherenceSources = std::move(sources);
    }
}

// What a graph of the chart holds: gaps are NaN.
TPoints pointsOf(const QCPGraph& graph) {
    TPoints points;
    for (const QCPGraphData& data : *graph.data())
        points.emplace_back(data.key, data.value);
    return points;
}

// Curves count from 1 and graphs from 0, so curve 3 is graph 2.
QCPGraph& curveGraph(const TChartPanel& chart, int curve) {
    return *chart.plotForTests()->graph(curve - 1);
}

// The ten companion graphs follow the ten curves: the companion of curve 3 is graph 12.
QCPGraph& companionGraph(const TChartPanel& chart, int curve) {
    return *chart.plotForTests()->graph(10 + curve - 1);
}

bool rightAxisShown(const TChartPanel& chart) {
    return chart.plotForTests()->yAxis2->visible();
}

// The page alone on the bus with a queue that sees what it broadcasts, on documents of its own.
class AnalysisPanelTest : public testing::Test {
  protected:
    // The documents are globals, so each test gets fresh ones here. They must stand before
    // create() builds the page, which draws the curves it finds in them.
    AnalysisPanelTest() {
        TestData = std::make_unique<TTestData>();
        AnalysisData = std::make_unique<TAnalysisData>();
        SystemData = std::make_unique<TSystemData>();
        ServiceMode = false;
        RegisterWindow(&bus, true);
    }
    ~AnalysisPanelTest() override {
        // The page goes first, while the bus queue and the documents still exist.
        // CurrentMeasurement may point into TestData and is cleared before that document goes.
        page.reset();
        RegisterWindow(&bus, false);
        CurrentMeasurement = nullptr;
        SystemData.reset();
        AnalysisData.reset();
        TestData.reset();
        ServiceMode = false;
    }

    TAnalysisPanel& create() {
        // The assignment would destroy an old page only after the new one is built. A test that
        // needs a second page therefore resets the first, so that the old page has stored its
        // settings before the new one reads them.
        page = std::make_unique<TAnalysisPanel>();
        page->resize(1000, 640);
        page->show();
        page->RegisterOnBus(true);
        // Posted only after the page has joined the bus, as it would not receive the start message
        // otherwise.
        post(WM_SYSTEM_STATE, kSystemStarted, 0);
        return *page;
    }
    // Handles what was posted, and what the handlers posted in turn.
    static void deliver() {
        for (int round = 0; round < 4; ++round)
            QCoreApplication::sendPostedEvents();
    }
    void post(std::uint32_t topic, std::uint32_t wparam, std::uint32_t lparam) {
        BroadcastMessage(topic, wparam, lparam);
        deliver();
    }
    void showTab(int tab) {
        page->pcMain->setCurrentIndex(tab);
        deliver();
    }
    // take() empties the whole queue, so messages of other topics are lost as well. A test that
    // compares several topics calls bus.take() itself and looks at everything at once.
    std::vector<BusMessage> seen(std::uint32_t topic) {
        std::vector<BusMessage> found;
        for (const BusMessage& message : bus.take())
            if (message.topic == topic)
                found.push_back(message);
        return found;
    }
    // The enabling last broadcast for each of the seven commands.
    std::vector<std::uint32_t> commandStates() {
        // The 9 stands for a command that got no state, so a missing broadcast fails the
        // comparison instead of passing as disabled. Messages of the same topic with a larger
        // lparam are not enabling states and are skipped; of several states for one command the
        // last counts.
        std::vector<std::uint32_t> states(7, 9);
        for (const BusMessage& message : seen(WM_ANALYSIS_CONTROL))
            if (message.wparam >= 1 && message.wparam <= 7 && message.lparam <= 1)
                states[message.wparam - 1] = message.lparam;
        return states;
    }
    TChartPanel& chart(std::size_t tab) const { return *page->Chart(tab); }

    QueueReceiver bus;
    ScriptedDialogs dialogs;
    std::unique_ptr<TAnalysisPanel> page;
};

// One row of the enabling table: the curves fill the slots from 1 upwards, and Enabled holds 1 or
// 0 for each command in the order of the page's buttons.
struct TEnablingCase {
    const char* Name;
    int Tab;
    std::vector<TCurveType> Curves;  // slots 1, 2, ...
    std::vector<std::uint32_t> Enabled;  // add, remove, cursors, difference, coherence, processing, comparison
};

// Found by GoogleTest through the argument type; a failing row is then printed by its name and not
// as raw bytes.
void PrintTo(const TEnablingCase& c, std::ostream* os) {
    *os << c.Name;
}

class AnalysisEnablingTest : public AnalysisPanelTest, public testing::WithParamInterface<TEnablingCase> {};

TEST_P(AnalysisEnablingTest, CommandsFollowTheTabAndTheCurves) {
    const TEnablingCase& c = GetParam();
    for (std::size_t i = 0; i < c.Curves.size(); ++i) {
        const auto slot = static_cast<std::int32_t>(i + 1);
        if (c.Curves[i] == TCurveType::Measurement)
            useMeasurement(slot);
        else
            useComputed(slot, c.Curves[i], {1, 2});
    }
    create();
    // The tab widget reports only a real change of tab. Starting from a different one makes sure
    // that the tab under test is entered and its states are broadcast.
    showTab(c.Tab == TAnalysisPanel::MagnitudeTab ? TAnalysisPanel::PhaseTab : TAnalysisPanel::MagnitudeTab);
    // Drops the states sent by the start and by the first tab, so that only those of the tab under
    // test are compared.
    bus.take();
    showTab(c.Tab);
    EXPECT_EQ(commandStates(), c.Enabled);
    for (std::size_t i = 0; i < c.Enabled.size(); ++i)
        EXPECT_EQ(page->Buttons[i]->isEnabled(), c.Enabled[i] == 1) << "button " << i + 1;
}

const std::vector<TCurveType> TwoMeasurements = {TCurveType::Measurement, TCurveType::Measurement};

// The rows pin down what each command needs. Adding needs a free slot, so ten used slots turn it
// off. Removing, cursors and processing need a used curve. Difference, coherence and comparison
// need two Measurement curves: one measurement with a difference makes two used curves, yet all
// three stay off. Comparison is on only on the magnitude tab, coherence is off on the phase tab,
// and the comment and options tabs turn everything off.
INSTANTIATE_TEST_SUITE_P(
    Tabs, AnalysisEnablingTest,
    testing::Values(
        TEnablingCase{"CommentDisablesAll", TAnalysisPanel::CommentTab, TwoMeasurements, {0, 0, 0, 0, 0, 0, 0}},
        TEnablingCase{"OptionsDisablesAll", TAnalysisPanel::OptionsTab, TwoMeasurements, {0, 0, 0, 0, 0, 0, 0}},
        TEnablingCase{"PhaseHasNoCoherenceOrComparison", TAnalysisPanel::PhaseTab, TwoMeasurements,
                      {1, 1, 1, 1, 0, 1, 0}},
        TEnablingCase{"MagnitudeHasAll", TAnalysisPanel::MagnitudeTab, TwoMeasurements, {1, 1, 1, 1, 1, 1, 1}},
        TEnablingCase{"ImpedanceHasNoComparison", TAnalysisPanel::ImpedanceTab, TwoMeasurements,
                      {1, 1, 1, 1, 1, 1, 0}},
        TEnablingCase{"EmptyOnlyAdds", TAnalysisPanel::MagnitudeTab, {}, {1, 0, 0, 0, 0, 0, 0}},
        // Computed curves count as used but not as Measurement curves.
        TEnablingCase{"OneMeasurementAndADifference",
                      TAnalysisPanel::MagnitudeTab,
                      {TCurveType::Measurement, TCurveType::Difference},
                      {1, 1, 1, 0, 0, 1, 0}},
        TEnablingCase{"TenSlotsUsedCannotAdd", TAnalysisPanel::RatioTab,
                      std::vector<TCurveType>(10, TCurveType::Measurement), {0, 1, 1, 1, 1, 1, 0}}),
    [](const testing::TestParamInfo<TEnablingCase>& info) { return std::string(info.param.Name); });

TEST_F(AnalysisPanelTest, DialogsOpenBelowTheButtonOrAtThePageCorner) {
    create();
    // Away from the origin, so that a position in page coordinates cannot pass for one on the
    // screen.
    page->move(40, 30);
    QApplication::processEvents();
    AutoResponder responder;
    QPoint below, corner;
    // Both answers are for the same window and are used up in order: the first serves the remove
    // command, the second the add command.
    responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
        below = dialog.pos();
        static_cast<QDialog&>(dialog).reject();
    });
    responder.Answer("AnaCurveSelWin", [&](QWidget& dialog) {
        corner = dialog.pos();
        static_cast<QDialog&>(dialog).reject();
    });
    useMeasurement(1);
    const TTntBitBtn& remove = *page->Buttons[1];
    const int width = page->CurveSelWin().width();
    // The lparam decides the place. A command from the button centres the popup under that button
    // with a gap of 6 pixels; one from the menu has no button to go by and opens at (200, 6) from
    // the page's corner.
    post(WM_ANALYSIS_CONTROL, kAnalysisRemoveCurve, TAnalysisPanel::FromButton);
    post(WM_ANALYSIS_CONTROL, kAnalysisAddCurve, TAnalysisPanel::FromMenu);

    const QPoint button = remove.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(below, QPoint(button.x() + (remove.width() - width) / 2, button.y() + remove.height() + 6));
    const QPoint pageCorner = page->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(corner, pageCorner + QPoint(200, 6));
    EXPECT_EQ(responder.Answered().size(), 2);
    // Closed without a choice: nothing was added or removed.
    EXPECT_TRUE(seen(WM_ANALYSIS_CHANGED).empty());
    EXPECT_EQ(AnalysisData->Curves.GetUsedCount(), 1);
}

// Starts every removal test with the same dependencies: curve 3 is the difference 2 - 1, and curve
// 4 the coherence of 2, 1 and 5. Curves 1 and 2 thus have two dependants each and curve 5 has one.
class AnalysisRemovalTest : public AnalysisPanelTest {
  protected:
    AnalysisRemovalTest() {
        useMeasurement(1, "first");
        useMeasurement(2, "second");
        useMeasurement(5, "alone");
        useComputed(3, TCurveType::Difference, {2, 1});
        useComputed(4, TCurveType::Coherence, {2, 1, 5});
        create();
        bus.take();
    }
    void removeVia(const char* button) {
        // Scripted before the click, since the click may open the popup and return only when it
        // has closed.
        responder.Click("AnaCurveSelWin", button);
        page->Buttons[1]->click();
        deliver();
    }
    std::vector<std::int32_t> usedSlots() const {
        std::vector<std::int32_t> used;
        for (std::int32_t slot = 1; slot <= 10; ++slot)
            if (AnalysisData->Curves.IsUsed(slot))
                used.push_back(slot);
        return used;
    }
    std::vector<std::uint32_t> changes() {
        std::vector<std::uint32_t> kinds;
        for (const BusMessage& message : seen(WM_ANALYSIS_CHANGED))
            kinds.push_back(message.wparam);
        return kinds;
    }
    AutoResponder responder;
};

// Removing curve 1 takes the difference 3 and the coherence 4 with it, which leaves 2 and 5. The
// three slots cost one question and one announcement.
TEST_F(AnalysisRemovalTest, ASourceGoesWithItsDependantsAfterOneQuestion) {
    dialogs.AnswerOkCancel(true);
    removeVia("sbCurve1");
    EXPECT_EQ(usedSlots(), (std::vector<std::int32_t>{2, 5}));
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    EXPECT_EQ(dialogs.Calls()[0].Text, StrAllAnaCurveRemove);
    EXPECT_EQ(changes(), std::vector<std::uint32_t>{3});
    for (const int slot : {1, 3, 4}) {
        EXPECT_FALSE(chart(TAnalysisPanel::MagnitudeTab).IsSeriesVisible(slot)) << slot;
        EXPECT_FALSE(companionGraph(chart(TAnalysisPanel::MagnitudeTab), slot).visible()) << slot;
    }
    // The last Coherence curve is gone, and with it the right axis.
    EXPECT_FALSE(rightAxisShown(chart(TAnalysisPanel::MagnitudeTab)));
    // Removed slots keep their data.
    EXPECT_EQ(AnalysisData->Curves.GetTitle(1), "first");
    EXPECT_EQ(AnalysisData->Curves.GetMeasurement(1).GetPointCount(), 4);
    EXPECT_EQ(AnalysisData->Curves.GetCurveType(4), TCurveType::Coherence);
}

// The announcement of kind 3 comes even though nothing went, so a receiver must look at the curves
// and not take the message as proof that one is gone.
TEST_F(AnalysisRemovalTest, CancelKeepsEveryCurveAndStillAnnouncesTheRemoval) {
    dialogs.AnswerOkCancel(false);
    removeVia("sbCurve2");
    EXPECT_EQ(usedSlots(), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(changes(), std::vector<std::uint32_t>{3});
    EXPECT_TRUE(chart(TAnalysisPanel::MagnitudeTab).IsSeriesVisible(2));
    EXPECT_TRUE(rightAxisShown(chart(TAnalysisPanel::MagnitudeTab)));
}

TEST_F(AnalysisRemovalTest, ACurveWithoutDependantsGoesWithoutAQuestion) {
    // Redefines curve 4 without source 5, which leaves curve 5 without dependants.
    useComputed(4, TCurveType::Coherence, {2, 1});
    removeVia("sbCurve5");
    EXPECT_EQ(usedSlots(), (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_TRUE(dialogs.Calls().empty());
}

// Removing everything asks nothing, although curves 3 and 4 depend on others, and is announced as
// kind 4 instead of 3. Only the used flags fall: titles and sources stay, as the last two checks
// show.
TEST_F(AnalysisRemovalTest, AllCurvesEmptiesEverySlotAndKeepsTheData) {
    removeVia("sbAllCurves");
    EXPECT_TRUE(usedSlots().empty());
    EXPECT_TRUE(dialogs.Calls().empty());
    EXPECT_EQ(changes(), std::vector<std::uint32_t>{4});
    EXPECT_EQ(chart(TAnalysisPanel::PhaseTab).CountVisibleSeries(), 0);
    EXPECT_EQ(AnalysisData->Curves.GetTitle(5), "alone");
    EXPECT_EQ(AnalysisData->Curves.GetSource(3, 1), 2);
}

TEST_F(AnalysisPanelTest, ADifferenceWithALimitDrawsTheCompanionEverywhereAndTheCurveBeyondIt) {
    create();
    useComputed(3, TCurveType::Difference, {1, 2});
    TCurve& curve = AnalysisData->Curves.GetCurve(3);
    // Each limit is a flag and a value. Magnitude and admittance have theirs switched on; the
    // phase has a value but its flag is 0, so the 1.5 fed in below is drawn although it lies
    // beyond 1.0.
    curve.Limits[cdMagnitude] = {1, 5.0};
    curve.Limits[cdAdmittance] = {1, 0.002};
    curve.Limits[cdPhase] = {0, 1.0};
    page->ShowCurve(3, true, TCurveType::Difference);
    // Differences go below zero, which a logarithmic axis leaves out.
    chart(TAnalysisPanel::AdmittanceTab).SetLeftAxisLog(false);
    // The limit applies to the absolute value, and a value equal to it is still within. At 5 dB
    // only 7 and -8 lie beyond, while 2, 5 and -3 become gaps. At 0.002 S the points -0.003 and
    // 0.0025 are drawn, and 0.002 is a gap.
    const double magnitudes[] = {2.0, 7.0, -8.0, 5.0, -3.0};
    const double admittances[] = {0.001, -0.003, NotGiven(), 0.002, 0.0025};
    for (int i = 0; i < 5; ++i) {
        TData point;
        point.Frequency = 100.0 * (i + 1);
        point.ProcessedMagnitude = magnitudes[i];
        point.ProcessedPhase = 1.5;
        point.Impedance = 10.0;
        point.Admittance = admittances[i];
        point.Ratio = 3.0;
        page->PlotPoint(3, point);
    }
    const double gap = std::nan("");
    // Plain equality will not do: a gap is NaN, which differs from itself, and the factor of 1000
    // from S to mS can leave rounding errors. Two NaN therefore count as equal, and numbers may
    // differ by less than 1e-9. Frequencies must match exactly.
    auto same = [](const TPoints& actual, const TPoints& expected) {
        if (actual.size() != expected.size())
            return false;
        for (std::size_t i = 0; i < actual.size(); ++i)
            if (actual[i].first != expected[i].first ||
                !(std::fabs(actual[i].second - expected[i].second) < 1e-9 ||
                  (std::isnan(actual[i].second) && std::isnan(expected[i].second))))
                return false;
        return true;
    };
    const TChartPanel& magnitude = chart(TAnalysisPanel::MagnitudeTab);
    EXPECT_TRUE(same(pointsOf(companionGraph(magnitude, 3)),
                     {{100, 2.0}, {200, 7.0}, {300, -8.0}, {400, 5.0}, {500, -3.0}}));
    EXPECT_TRUE(same(pointsOf(curveGraph(magnitude, 3)), {{100, gap}, {200, 7.0}, {300, -8.0}, {400, gap}, {500, gap}}));
    EXPECT_TRUE(companionGraph(magnitude, 3).visible());
    // Compared in S, drawn in mS; a missing admittance has neither point nor companion.
    const TChartPanel& admittance = chart(TAnalysisPanel::AdmittanceTab);
    EXPECT_TRUE(same(pointsOf(companionGraph(admittance, 3)), {{100, 1.0}, {200, -3.0}, {400, 2.0}, {500, 2.5}}));
    // The missing admittance at 300 Hz leaves a gap in the curve, while the companion above has no
    // entry for that frequency at all.
    EXPECT_TRUE(same(pointsOf(curveGraph(admittance, 3)), {{100, gap}, {200, -3.0}, {300, gap}, {400, gap}, {500, 2.5}}));
    // Without a limit the curve is drawn whole and the companion stays empty.
    const TChartPanel& phase = chart(TAnalysisPanel::PhaseTab);
    EXPECT_EQ(pointsOf(curveGraph(phase, 3)).size(), 5u);
    EXPECT_TRUE(pointsOf(companionGraph(phase, 3)).empty());
    EXPECT_EQ(pointsOf(curveGraph(chart(TAnalysisPanel::RatioTab), 3)).front().second, 3.0);
}

TEST_F(AnalysisPanelTest, CoherenceGoesOnTheRightAxisOfFourChartsAndNotOnThePhaseChart) {
    useMeasurement(1);
    useMeasurement(2);
    // Both measurements are filled with the same values; this lowers the second point of curve 2
    // from -20 to -23 dB, so that the two differ.
    AnalysisData->Curves.GetCurve(2).Measurement.Series.GetPoint(1)->Magnitude = -23.0;
    useComputed(3, TCurveType::Coherence, {1, 2});
    create();
    // Stops the test when there is no result, because the size comparison in the loop would
    // otherwise pass with 0 points against 0.
    ASSERT_GT(AnalysisData->Curves.GetResult(3).GetCount(), 0) << "the page computes the coherence";
    for (const std::size_t tab : {TAnalysisPanel::MagnitudeTab, TAnalysisPanel::ImpedanceTab,
                                  TAnalysisPanel::AdmittanceTab, TAnalysisPanel::RatioTab}) {
        const TChartPanel& panel = chart(tab);
        EXPECT_TRUE(rightAxisShown(panel)) << tab;
        EXPECT_EQ(curveGraph(panel, 3).valueAxis(), panel.plotForTests()->yAxis2) << tab;
        EXPECT_EQ(curveGraph(panel, 1).valueAxis(), panel.plotForTests()->yAxis) << tab;
        // Coherence lies between 0 and 1; the axis leaves 0.05 free at either end, whatever the
        // data.
        EXPECT_DOUBLE_EQ(panel.GetRightAxisMin(), -0.05);
        EXPECT_DOUBLE_EQ(panel.GetRightAxisMax(), 1.05);
        EXPECT_TRUE(panel.IsSeriesVisible(3)) << tab;
        EXPECT_EQ(pointsOf(curveGraph(panel, 3)).size(),
                  static_cast<std::size_t>(AnalysisData->Curves.GetResult(3).GetCount()));
    }
    EXPECT_FALSE(chart(TAnalysisPanel::PhaseTab).IsSeriesVisible(3));
    EXPECT_FALSE(rightAxisShown(chart(TAnalysisPanel::PhaseTab)));
}

TEST_F(AnalysisPanelTest, ProcessingTitlesAndPaddedLegendTitles) {
    AnalysisData->Filtering = 1;
    AnalysisData->Smoothing = 1;
    useMeasurement(1, "ab");
    useMeasurement(2, "longer title");
    create();
    std::string magnitudeTitle, phaseTitle;
    AnalysisData->GetProcessingTitles(magnitudeTitle, phaseTitle);
    // The title is the first element of the plot's layout. When something else stands there the
    // cast yields null and the helper returns an empty string, which fails the comparison.
    auto titleOf = [&](std::size_t tab) {
        const auto* title = qobject_cast<QCPTextElement*>(chart(tab).plotForTests()->plotLayout()->element(0, 0));
        return title ? title->text().toStdString() : std::string();
    };
    for (const std::size_t tab : {TAnalysisPanel::MagnitudeTab, TAnalysisPanel::ImpedanceTab,
                                  TAnalysisPanel::AdmittanceTab, TAnalysisPanel::RatioTab})
        EXPECT_EQ(titleOf(tab), magnitudeTitle) << tab;
    EXPECT_EQ(titleOf(TAnalysisPanel::PhaseTab), phaseTitle);
    // Makes sure the checks above can tell the two titles apart.
    EXPECT_NE(magnitudeTitle, phaseTitle);
    // Short titles are filled with blanks up to six characters: "ab" gets four. The longer
    // neighbour has no influence, and its own twelve characters stay as they are.
    EXPECT_EQ(curveGraph(chart(TAnalysisPanel::RatioTab), 1).name().toStdString(), "ab    ");
    EXPECT_EQ(curveGraph(chart(TAnalysisPanel::PhaseTab), 2).name().toStdString(), "longer title");
}

TEST_F(AnalysisPanelTest, AReplacedDocumentIsShownAndAProcessingChangeRedrawsTheCurves) {
    create();
    // The document is filled behind the page's back; the page learns of it only through the
    // kAnalysisReplaced message posted below.
    AnalysisData->Comment = {"first line", "second line"};
    AnalysisData->Author = "J. Smith";
    AnalysisData->FileName = "/data/Analysis/Unit 3.qva";
    // A single dip to -40 dB at 300 Hz between neighbours at -10 dB. Any averaging over three
    // points must lift it, so the test needs no exact smoothed value.
    AnalysisData->Curves.SetMeasurementCurve(
        1, "", measurement({100.0, 200.0, 300.0, 400.0, 500.0}, {-10.0, -10.0, -40.0, -10.0, -10.0}), 1, TDUTInfo());
    post(WM_ANALYSIS_CHANGED, kAnalysisReplaced, 0);
    EXPECT_EQ(page->memComment->toPlainText().toStdString(), "first line\nsecond line");
    EXPECT_EQ(page->edAuthor->text().toStdString(), "J. Smith");
    EXPECT_EQ(page->lblFile->text().toStdString(), "Unit 3");
    // The reference stays valid through the processing change below, because the page refills the
    // same graph instead of making a new one.
    const QCPGraph& magnitude = curveGraph(chart(TAnalysisPanel::MagnitudeTab), 1);
    EXPECT_EQ(pointsOf(magnitude)[2].second, -40.0);

    // The processing window changed the smoothing: the dip is smoothed out on the chart.
    AnalysisData->Smoothing = 1;
    AnalysisData->SmoothingPoints = 3;
    post(WM_ANALYSIS_TOOL, kSmoothingChanged, 1);
    EXPECT_GT(pointsOf(magnitude)[2].second, -40.0);
    EXPECT_EQ(pointsOf(magnitude).size(), 5u);
}

TEST_F(AnalysisPanelTest, AddedCurveIsProcessedDrawnAndAnnounced) {
    TMeasConfig config;
    // The measurement goes into TestData, which the selection window offers as its own choice when
    // it opens. The button "btnAdd" can then accept it without loading a file.
    TMeasurementData& stored = *TestData->GetMeasurement(TestData->AddMeasurement(TMeasInfo(), config));
    for (std::size_t i = 0; i < Frequencies.size(); ++i)
        stored.AddPoint(Frequencies[i], -10.0 * static_cast<double>(i + 1), -10.0, 2.0, 1.0);
    create();
    bus.take();
    AutoResponder responder;
    // The order in which the windows come up: first the target slot, then the measurement for it.
    responder.Click("AnaCurveSelWin", "sbCurve4");
    responder.Click("MeasSelWin", "btnAdd");
    page->Buttons[0]->click();
    deliver();
    ASSERT_TRUE(AnalysisData->Curves.IsUsed(4));
    EXPECT_EQ(seen(WM_ANALYSIS_CHANGED).front().wparam, kCurveAdded);
    const TChartPanel& magnitude = chart(TAnalysisPanel::MagnitudeTab);
    EXPECT_TRUE(magnitude.IsSeriesVisible(4));
    EXPECT_EQ(pointsOf(curveGraph(magnitude, 4)),
              (TPoints{{100.0, -10.0}, {1000.0, -20.0}, {10000.0, -30.0}, {100000.0, -40.0}}));
    // Impedance follows from the processed magnitude; the axes span the curve.
    EXPECT_GT(AnalysisData->Curves.GetMeasurement(4).GetPoint(0)->Impedance, 0.0);
    EXPECT_DOUBLE_EQ(magnitude.GetBottomAxisMin(), AnalysisData->Curves.GetMinStartFrequency());
    EXPECT_LE(magnitude.GetLeftAxisMin(), -40.0);
    EXPECT_GE(magnitude.GetLeftAxisMax(), -10.0);
}

// Plays the part of the measuring side: it stores a record or a point in TestData and then posts
// the notice that the page reacts to.
class AnalysisLiveTest : public AnalysisPanelTest {
  protected:
    void startRecord() {
        TMeasConfig config;
        config.SetStages({{100.0, 100000.0, 1, 4}});
        TestData->AddMeasurement(TMeasInfo(), config);
        // Set before the notice goes out, because the page takes the new record from
        // CurrentMeasurement when the message arrives.
        CurrentMeasurement = TestData->GetLastMeasurement();
        post(WM_MEAS_RECORD, kRecordAppended, 0);
        post(WM_THREAD_STATE, kStatePreparing, 3);
    }
    void measurePoint(std::size_t i) {
        // Points must be measured in order from 0: GetPoint(i) is meant to fetch the point just
        // appended. The message carries only the index, so the point has to be complete before it
        // is posted.
        CurrentMeasurement->AddPoint(Frequencies[i], -10.0 * static_cast<double>(i + 1), -10.0, 2.0, 1.0);
        CurrentMeasurement->GetPoint(static_cast<std::int32_t>(i))->ResetProcessed();
        post(WM_POINT_DATA, kMeasurementPointStored, static_cast<std::uint32_t>(i));
    }
    void setOption(bool on, int slotButton) {
        // The box comes first, since the slot buttons are disabled while it is off and a click on
        // a disabled button does nothing. With on = false the earlier slot therefore stays
        // selected. Slots count from 1.
        page->cbShowMeasurement->setChecked(on);
        page->rbLiveSlots[static_cast<std::size_t>(slotButton - 1)]->click();
    }
};

TEST_F(AnalysisLiveTest, TheRunningMeasurementFillsTheLiveSlotPointByPoint) {
    useMeasurement(10, "old");
    create();
    setOption(true, 10);
    startRecord();
    // The slot is replaced without asking.
    EXPECT_TRUE(AnalysisData->Curves.IsUsed(10));
    // The slot held a measurement before, so it being used proves little; the changed title shows
    // that the running record took its place.
    EXPECT_NE(AnalysisData->Curves.GetTitle(10), "old");
    EXPECT_TRUE(dialogs.Calls().empty());
    const TChartPanel& magnitude = chart(TAnalysisPanel::MagnitudeTab);
    EXPECT_TRUE(pointsOf(curveGraph(magnitude, 10)).empty());
    for (std::size_t i = 0; i < 3; ++i)
        measurePoint(i);
    EXPECT_EQ(pointsOf(curveGraph(magnitude, 10)), (TPoints{{100.0, -10.0}, {1000.0, -20.0}, {10000.0, -30.0}}));
    EXPECT_EQ(pointsOf(curveGraph(chart(TAnalysisPanel::PhaseTab), 10)).size(), 3u);

    // The finished series is drawn whole, also where a point was missed.
    CurrentMeasurement->AddPoint(Frequencies[3], -40.0, -10.0, 2.0, 1.0);
    CurrentMeasurement->GetPoint(3)->ResetProcessed();
    post(WM_RUN_DONE, kMeasurementSeriesDone, 0);
    EXPECT_EQ(pointsOf(curveGraph(magnitude, 10)).size(), 4u);

    // "No Save" dropped the record: the slot empties.
    CurrentMeasurement = nullptr;
    post(WM_MEAS_RECORD, kRecordsDropped, 0);
    EXPECT_FALSE(AnalysisData->Curves.IsUsed(10));
    EXPECT_FALSE(magnitude.IsSeriesVisible(10));
}

TEST_F(AnalysisLiveTest, WithTheOptionOffTheRunLeavesTheSlotsAlone) {
    useMeasurement(10, "old");
    create();
    // Selects slot 3 and then turns the option off, so that the run has a slot it could write to
    // if the option were ignored.
    setOption(true, 3);
    setOption(false, 3);
    EXPECT_FALSE(page->rbLiveSlots[0]->isEnabled());
    startRecord();
    measurePoint(0);
    post(WM_RUN_DONE, kMeasurementSeriesDone, 0);
    // Dropping the record empties the live slot only with the option on; here it must leave the
    // measurement in slot 10 in place.
    post(WM_MEAS_RECORD, kRecordsDropped, 0);
    EXPECT_FALSE(AnalysisData->Curves.IsUsed(3));
    EXPECT_EQ(AnalysisData->Curves.GetTitle(10), "old");
    EXPECT_TRUE(AnalysisData->Curves.IsUsed(10));
    EXPECT_EQ(pointsOf(curveGraph(chart(TAnalysisPanel::MagnitudeTab), 3)).size(), 0u);
}

TEST_F(AnalysisLiveTest, ARecordDeletedBeforeItsNoticeIsNotCopied) {
    create();
    setOption(true, 2);
    // Messages are posted, so a record can be gone by the time its notice arrives. The page must
    // then find no measurement and leave the slot unused.
    CurrentMeasurement = nullptr;
    post(WM_MEAS_RECORD, kRecordAppended, 0);
    EXPECT_FALSE(AnalysisData->Curves.IsUsed(2));
}

TEST_F(AnalysisPanelTest, StoredAxesComeBackExactly) {
    useMeasurement(1);
    create();
    TChartPanel& magnitude = chart(TAnalysisPanel::MagnitudeTab);
    magnitude.SetLeftAxisRange(-33.0, -12.5);
    magnitude.SetBottomAxisRange(200.0, 50000.0);
    chart(TAnalysisPanel::ImpedanceTab).SetLeftAxisLog(false);
    page->StoreChartAxes();
    // A reference into the document, so the checks after the restore compare with what is stored
    // there and not with a copy.
    const TChartPara& stored = AnalysisData->ChartPara[cdMagnitude];
    EXPECT_DOUBLE_EQ(stored.LeftMin, -33.0);
    EXPECT_DOUBLE_EQ(stored.LeftMax, -12.5);
    EXPECT_EQ(AnalysisData->ChartPara[cdImpedance].LeftLog, 0);
    // The voltage charts exist only in service mode.
    EXPECT_DOUBLE_EQ(AnalysisData->ChartPara[5].LeftMax, 0.0);

    // Moves every axis under test away from its stored state; without this the restore could do
    // nothing and still pass.
    magnitude.AutoScaleLeftAxis();
    magnitude.SetBottomAxisRange(10.0, 1e6);
    chart(TAnalysisPanel::ImpedanceTab).SetLeftAxisLog(true);
    page->RestoreChartAxes();
    EXPECT_DOUBLE_EQ(magnitude.GetLeftAxisMin(), -33.0);
    EXPECT_DOUBLE_EQ(magnitude.GetLeftAxisMax(), -12.5);
    EXPECT_DOUBLE_EQ(magnitude.GetBottomAxisMin(), stored.BottomMin);
    EXPECT_DOUBLE_EQ(magnitude.GetBottomAxisMax(), stored.BottomMax);
    EXPECT_FALSE(chart(TAnalysisPanel::ImpedanceTab).IsLeftAxisLog());
}

TEST_F(AnalysisPanelTest, ServiceModeSwitchedOnShowsTheVoltageChartsWithTheCurves) {
    useMeasurement(1);
    create();
    EXPECT_EQ(page->Chart(TAnalysisPanel::SourceTab), nullptr);
    EXPECT_FALSE(page->pcMain->isTabVisible(TAnalysisPanel::SourceTab));
    // The flag alone changes nothing on the page. The charts are created when the message below
    // tells it to look at the flag.
    ServiceMode = true;
    post(WM_SYSTEM_STATE, kSystemServiceMode, 0);
    ASSERT_NE(page->Chart(TAnalysisPanel::SourceTab), nullptr);
    ASSERT_NE(page->Chart(TAnalysisPanel::ReceiverTab), nullptr);
    EXPECT_TRUE(page->pcMain->isTabVisible(TAnalysisPanel::SourceTab));
    EXPECT_TRUE(page->pcMain->isTabVisible(TAnalysisPanel::ReceiverTab));
    auto voltages = [&](std::size_t tab, int slot) {
        std::vector<double> values;
        for (const auto& [f, v] : pointsOf(curveGraph(chart(tab), slot)))
            values.push_back(v);
        return values;
    };
    // The source chart draws U1 and the receiver chart U2, which measurement() sets to 2 V and 1 V
    // at all four points. Curve 1 was there before the charts were, so they must be filled on
    // creation.
    EXPECT_EQ(voltages(TAnalysisPanel::SourceTab, 1), std::vector<double>(4, 2.0));
    EXPECT_EQ(voltages(TAnalysisPanel::ReceiverTab, 1), std::vector<double>(4, 1.0));

    useMeasurement(2);
    page->ProcessAndPlotCurve(2);
    EXPECT_EQ(voltages(TAnalysisPanel::SourceTab, 2), std::vector<double>(4, 2.0));
    EXPECT_TRUE(chart(TAnalysisPanel::ReceiverTab).IsSeriesVisible(2));
    // Computed curves have no voltages.
    useComputed(3, TCurveType::Difference, {1, 2});
    page->ShowCurve(3, true, TCurveType::Difference);
    EXPECT_FALSE(chart(TAnalysisPanel::SourceTab).IsSeriesVisible(3));
    EXPECT_FALSE(companionGraph(chart(TAnalysisPanel::SourceTab), 3).visible());
}

TEST_F(AnalysisPanelTest, SettingsAreKeptAndAVoltageTabNeedsServiceMode) {
    // A stored voltage tab is opened again only in service mode, and an index that fits no tab,
    // such as 42, falls back to the magnitude tab just as a hidden one does.
    struct {
        int StoredTab;
        bool Service;
        int OpenedTab;
    } const cases[] = {{TAnalysisPanel::SourceTab, false, TAnalysisPanel::MagnitudeTab},
                       {TAnalysisPanel::ReceiverTab, true, TAnalysisPanel::ReceiverTab},
                       {TAnalysisPanel::OptionsTab, false, TAnalysisPanel::OptionsTab},
                       {42, false, TAnalysisPanel::MagnitudeTab}};
    for (const auto& c : cases) {
        {
            // The inner block closes the file object before the page is built and reads the same
            // file.
            TIniFile ini(GetIniFileName());
            ini.WriteInteger("Main", "AnalysisPageIndex", c.StoredTab);
            ini.WriteBool("Main", "ShowMeasurementInAnalysis", true);
            ini.WriteInteger("Main", "CurveNumberForActiveMeasuringInAnalysis", 4);
            ASSERT_TRUE(ini.UpdateFile());
        }
        ServiceMode = c.Service;
        create();
        EXPECT_EQ(page->pcMain->currentIndex(), c.OpenedTab) << c.StoredTab;
        EXPECT_TRUE(page->cbShowMeasurement->isChecked());
        EXPECT_TRUE(page->rbLiveSlots[3]->isChecked());
        // Destroying the page stores its settings, so it has to happen before the next round
        // writes its own values.
        page.reset();
    }
    create();
    // Clicked while the option is still on from the last case, because the slot buttons are
    // disabled without it. Button 6 stands for slot 7, the value expected in the file.
    page->rbLiveSlots[6]->click();
    page->cbShowMeasurement->setChecked(false);
    showTab(TAnalysisPanel::PhaseTab);
    page.reset();
    const TIniFile ini(GetIniFileName());
    EXPECT_FALSE(ini.ReadBool("Main", "ShowMeasurementInAnalysis", true));
    EXPECT_EQ(ini.ReadInteger("Main", "CurveNumberForActiveMeasuringInAnalysis", 0), 7);
    EXPECT_EQ(ini.ReadInteger("Main", "AnalysisPageIndex", 0), TAnalysisPanel::PhaseTab);
}

TEST_F(AnalysisPanelTest, ButtonsTurnSquareFromTheRightWhenTheBarNarrows) {
    create();
    // A button counts as captioned when it has a text and is wider than high; a square one has
    // lost its caption.
    auto captioned = [&] {
        std::vector<bool> shown;
        for (const TTntBitBtn* button : page->Buttons)
            shown.push_back(!button->text().isEmpty() && button->width() > button->height());
        return shown;
    };
    page->resize(1200, 600);
    QApplication::processEvents();
    EXPECT_EQ(captioned(), std::vector<bool>(7, true));
    page->resize(700, 600);
    QApplication::processEvents();
    const std::vector<bool> narrow = captioned();
    EXPECT_TRUE(narrow.front());
    EXPECT_FALSE(narrow.back());
    for (std::size_t i = 1; i < narrow.size(); ++i) {
        // false sorts before true, so no button may have a caption when its left neighbour has
        // none. The line after it checks that the buttons close up with 3 pixels between them,
        // whatever their widths.
        EXPECT_LE(narrow[i], narrow[i - 1]) << "captions go from the right first";
        EXPECT_EQ(page->Buttons[i]->x(), page->Buttons[i - 1]->x() + page->Buttons[i - 1]->width() + 3);
    }
    page->resize(1200, 600);
    QApplication::processEvents();
    // The caption comes back in full, so the page must keep it somewhere while the button shows
    // none.
    EXPECT_EQ(page->Buttons[6]->text().toStdString(), "Comparison");
}

TEST_F(AnalysisPanelTest, ColoursFollowTheMainWindowAndTheControlsAskForThem) {
    useMeasurement(3);
    create();
    bus.take();
    // The colours are global and count from 0, so this is curve 3. As with the main window, the
    // array is changed first and the message then names the curve.
    AnalysisCurveColors[2] = 0x0000FF00;
    post(WM_CHART_COLOR, kAnalysisColorChanged, 3);
    bus.take();
    for (const std::size_t tab : {TAnalysisPanel::MagnitudeTab, TAnalysisPanel::PhaseTab})
        EXPECT_EQ(chart(tab).GetSeriesColor(3), 0x0000FF00u);
    const QImage swatch = page->imgColors[2]->pixmap().toImage();
    EXPECT_EQ(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2), ToQColor(0x0000FF00));

    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    // The page does not choose a colour itself but asks for it on the bus: the fifth swatch sends
    // curve number 5. The same event object serves for the page label further down.
    QApplication::sendEvent(page->imgColors[4], &click);
    page->btnDefaultColor->click();
    QApplication::sendEvent(page->lblPage, &click);
    const std::vector<BusMessage> asked = bus.take();
    EXPECT_EQ(asked, (std::vector<BusMessage>{{WM_CHART_COLOR, kAskAnalysisColor, 5},
                                              {WM_CHART_COLOR, kAskDefaultAnalysisColors, 0},
                                              {WM_SWITCH_PAGE, kSwitchToMeasurement, 0}}));
    // The fixture does not reset the colours, so the test puts them back for those that follow. It
    // uses EXPECT checks only; an ASSERT that failed above would return before this line.
    AnalysisCurveColors = DefaultCurveColors[ChartBackground];
}

TEST_F(AnalysisPanelTest, ALegendClickOpensTheCurveInformationOnlyFromADisplayTab) {
    useMeasurement(1, "m1");
    useMeasurement(2, "m2");
    useComputed(3, TCurveType::Difference, {1, 2});
    AnalysisData->Curves.CalcDifference(3);
    create();
    showTab(TAnalysisPanel::MagnitudeTab);
    AutoResponder responder;
    // Plays the user: a new title, and a limit of 1 dB for the display the window was opened from.
    responder.Answer("CurveInfoWin", [](QWidget& dialog) {
        auto& window = static_cast<TCurveInfoWin&>(dialog);
        window.edTitle->setText("diff");
        window.rbWithLimit->setChecked(true);
        window.edLimit->setText("1 dB");
        window.btnOK->click();
    });
    post(WM_CHART_COLOR, kLegendClicked, 3);
    EXPECT_EQ(responder.Answered(), QStringList{"CurveInfoWin"});
    EXPECT_DOUBLE_EQ(AnalysisData->Curves.GetLimitValue(3, cdMagnitude), 1.0);
    EXPECT_TRUE(AnalysisData->Curves.GetLimitFlag(3, cdMagnitude));
    // The new title reaches the other charts too, filled up to six characters with two blanks.
    EXPECT_EQ(curveGraph(chart(TAnalysisPanel::PhaseTab), 3).name().toStdString(), "diff  ");
    // The limit of the magnitude display now draws the grey companion there, and only there.
    EXPECT_FALSE(pointsOf(companionGraph(chart(TAnalysisPanel::MagnitudeTab), 3)).empty());
    EXPECT_TRUE(pointsOf(companionGraph(chart(TAnalysisPanel::PhaseTab), 3)).empty());

    // Neither the comment tab nor a free slot opens it; an unexpected window fails the responder.
    showTab(TAnalysisPanel::CommentTab);
    post(WM_CHART_COLOR, kLegendClicked, 1);
    showTab(TAnalysisPanel::MagnitudeTab);
    post(WM_CHART_COLOR, kLegendClicked, 7);
}

// Picks the two cursor curves in the page's picker.
void scriptCursors(AutoResponder& responder, int first, int second) {
    // Each press opens the slot popup and returns only when that has closed, so the two clicks
    // scripted below are used up inside this loop: the first for cursor 1, the second for cursor
    // 2. The press goes to the swatch, where the step's event filter waits for it.
    responder.Answer("AnaCursorSetWin", [](QWidget& dialog) {
        auto& picker = static_cast<TAnaCursorSetWin&>(dialog);
        for (TPickerStep* step : picker.Steps) {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), step->Swatch->mapToGlobal(QPointF(3, 3)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(step->Swatch, &press);
        }
    });
    responder.Click("AnaCurveSelWin", QString("sbCurve%1").arg(first));
    responder.Click("AnaCurveSelWin", QString("sbCurve%1").arg(second));
}

TEST_F(AnalysisPanelTest, CursorsReadTheActiveChartInItsUnitAndFollowTheSteps) {
    useMeasurement(1);
    useMeasurement(2);
    create();
    showTab(TAnalysisPanel::AdmittanceTab);
    // The admittance chart holds mS: curve 1 at 2 mS, curve 2 at 5 mS.
    TChartPanel& admittance = chart(TAnalysisPanel::AdmittanceTab);
    // Overwrites the drawn points with round values, so that the readout can be checked without
    // calculating an admittance. It reads the chart, not the document, and the chart is already in
    // mS.
    for (const int curve : {1, 2}) {
        admittance.ClearCurveSeries(curve);
        for (const double f : Frequencies)
            admittance.AddPoint(curve, f, curve == 1 ? 2.0 : 5.0);
    }
    {
        AutoResponder responder;
        scriptCursors(responder, 1, 2);
        post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Cursors, TAnalysisPanel::FromButton);
    }
    TAnaCursorWin& readout = page->CursorWin();
    ASSERT_TRUE(readout.isVisible());
    EXPECT_EQ(page->CursorTab(), TAnalysisPanel::AdmittanceTab);
    EXPECT_EQ(readout.lblValues[0]->text(), "2 mS");
    EXPECT_EQ(readout.lblValues[1]->text(), "5 mS");
    // 5 mS - 2 mS. Both cursors start at the same frequency, hence the 0 Hz below.
    EXPECT_EQ(readout.lblDiffValue->text(), "3 mS");
    const double x1 = admittance.GetCursorX(1);
    EXPECT_EQ(readout.lblDiffFrequency->text(), "0 Hz");

    // Cursor 2 one point right (or pinned at the end), then cursor 1 ten points left: pinned at 100 Hz.
    post(WM_ANALYSIS_TOOL, kCursor1Left, 10);
    EXPECT_DOUBLE_EQ(admittance.GetCursorX(1), Frequencies.front());
    EXPECT_EQ(readout.lblFrequencies[0]->text(), "100 Hz");
    EXPECT_EQ(readout.lblDiffFrequency->text().toStdString(),
              FormatValueWithUnit(StrUnitHz, true, 3, admittance.GetCursorX(2) - Frequencies.front()));
    // One step moves one measured point, not one pixel: from 100 Hz at the left end to 1000 Hz.
    post(WM_ANALYSIS_TOOL, kCursor1Right, 1);
    EXPECT_DOUBLE_EQ(admittance.GetCursorX(1), Frequencies[1]);
    EXPECT_LE(x1, Frequencies.back());

    // The readout closes by its button and when the curves change.
    readout.btnClose->click();
    deliver();
    EXPECT_FALSE(readout.isVisible());
    {
        AutoResponder responder;
        // Opens the readout again with the curves exchanged. This time a change to the curves
        // closes it, since a cursor could otherwise stay on a curve that is gone.
        scriptCursors(responder, 2, 1);
        post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Cursors, TAnalysisPanel::FromButton);
    }
    EXPECT_TRUE(readout.isVisible());
    post(WM_ANALYSIS_CHANGED, kCurveAdded, 0);
    EXPECT_FALSE(readout.isVisible());
}

TEST_F(AnalysisPanelTest, CursorTextsFollowTheTabAndACoherenceCurveIsBare) {
    struct Case {
        int Tab;
        double Value;
        const char* Text;
    };
    useMeasurement(1);
    useMeasurement(2);
    useComputed(3, TCurveType::Coherence, {1, 2});
    AnalysisData->Curves.CalcCoherence(3);
    create();
    // Values are shown with three significant digits and the unit of the tab: 1500 becomes 1.5 kΩ,
    // and the ratio has no unit at all.
    for (const Case& c : {Case{TAnalysisPanel::MagnitudeTab, -12.345, "-12.3 dB"},
                          Case{TAnalysisPanel::PhaseTab, 45.0, "45 °"},
                          Case{TAnalysisPanel::ImpedanceTab, 1500.0, "1.5 kΩ"},
                          Case{TAnalysisPanel::RatioTab, 3.14159, "3.14"}}) {
        showTab(c.Tab);
        TChartPanel& shown = chart(static_cast<std::size_t>(c.Tab));
        shown.ClearCurveSeries(1);
        for (const double f : Frequencies)
            shown.AddPoint(1, f, c.Value);
        AutoResponder responder;
        // Cursor 2 goes on the coherence curve, except on the phase chart, which does not draw
        // one; an ordinary curve stands in there.
        scriptCursors(responder, 1, c.Tab == TAnalysisPanel::PhaseTab ? 2 : 3);
        post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Cursors, TAnalysisPanel::FromButton);
        EXPECT_EQ(page->CursorWin().lblValues[0]->text().toStdString(), c.Text) << c.Tab;
        if (c.Tab != TAnalysisPanel::PhaseTab) {
            // Coherence has no unit, so its value must appear bare even where the other cursor
            // shows dB or kΩ.
            EXPECT_EQ(page->CursorWin().lblValues[1]->text().toStdString(),
                      FormatValueWithUnit("", false, 3, shown.GetCursorY(2)))
                << "coherence on tab " << c.Tab;
        }
    }
}

TEST_F(AnalysisPanelTest, ProcessingChangesRetitleTheCharts) {
    useMeasurement(1);
    create();
    post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Processing, TAnalysisPanel::FromButton);
    TAnaCurveProcWin& window = page->ProcWin();
    ASSERT_TRUE(window.isVisible());
    window.cbFiltering->setChecked(true);
    deliver();
    auto titleOf = [&](std::size_t tab) {
        const auto* title = qobject_cast<QCPTextElement*>(chart(tab).plotForTests()->plotLayout()->element(0, 0));
        return title ? title->text().toStdString() : std::string();
    };
    // 1 dB and 8 ° are the default limits. One step up multiplies the first by 50/49, about
    // 1.0204, which the title below shows as 1.02 dB.
    EXPECT_EQ(titleOf(TAnalysisPanel::MagnitudeTab), "Filtered: 1 dB");
    EXPECT_EQ(titleOf(TAnalysisPanel::PhaseTab), "Filtered: 8 °");
    window.StepLimit(TAnaCurveProcWin::MagnitudeLimit, true);
    deliver();
    // The ratio chart follows the magnitude limit, so it carries the same title as the magnitude
    // chart.
    EXPECT_EQ(titleOf(TAnalysisPanel::RatioTab), "Filtered: 1.02 dB");
    post(WM_ANALYSIS_CHANGED, kCurveRemoved, 0);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AnalysisPanelTest, DifferenceAndCoherenceCommandsShowAndAnnounceTheirCurves) {
    useMeasurement(1, "a");
    // Differs from curve 1 at every point, so that the difference is not 0: at 100 Hz it is -10 -
    // (-12) = 2 dB.
    AnalysisData->Curves.SetMeasurementCurve(2, "", measurement(Frequencies, {-12.0, -21.0, -33.0, -41.0}), 2,
                                             TDUTInfo());
    AnalysisData->Curves.SetTitle(2, "b");
    create();
    bus.take();
    {
        AutoResponder responder;
        responder.Answer("AnaCurveDiffSelWin", [](QWidget& dialog) {
            // The three steps ask for the first source, the second source and the output slot, in
            // the order of the clicks scripted below.
            for (TPickerStep* step : static_cast<TAnaCurveDiffSelWin&>(dialog).Steps) {
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), step->Swatch->mapToGlobal(QPointF(3, 3)),
                                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(step->Swatch, &press);
            }
        });
        for (const char* button : {"sbCurve1", "sbCurve2", "sbCurve4"})
            responder.Click("AnaCurveSelWin", button);
        post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Difference, TAnalysisPanel::FromButton);
    }
    EXPECT_EQ(AnalysisData->Curves.GetTitle(4), "[a] - [b]");
    EXPECT_EQ(pointsOf(curveGraph(chart(TAnalysisPanel::MagnitudeTab), 4)).front(), std::make_pair(100.0, 2.0));
    EXPECT_EQ(seen(WM_ANALYSIS_CHANGED),
              (std::vector<BusMessage>{{WM_ANALYSIS_CHANGED, kDifferenceAdded, 0}}));

    {
        AutoResponder responder;
        responder.Answer("AnaCurveCohSelWin", [](QWidget& dialog) {
            auto& picker = static_cast<TAnaCurveCohSelWin&>(dialog);
            // The sources are ticked before the output is pressed, as the press asks for the slot
            // that ends the choice.
            picker.cbSources[0]->setChecked(true);
            picker.cbSources[1]->setChecked(true);
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), picker.imgOutput->mapToGlobal(QPointF(3, 3)),
                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(picker.imgOutput, &press);
        });
        responder.Click("AnaCurveSelWin", "sbCurve5");
        post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Coherence, TAnalysisPanel::FromButton);
    }
    EXPECT_EQ(AnalysisData->Curves.GetTitle(5), "C[a][b]");
    EXPECT_TRUE(rightAxisShown(chart(TAnalysisPanel::MagnitudeTab)));
    EXPECT_FALSE(pointsOf(curveGraph(chart(TAnalysisPanel::RatioTab), 5)).empty());
    // One message of its own kind, counted from the last call to seen(), which emptied the queue
    // after the difference.
    EXPECT_EQ(seen(WM_ANALYSIS_CHANGED),
              (std::vector<BusMessage>{{WM_ANALYSIS_CHANGED, kCoherenceAdded, 0}}));
}

TEST_F(AnalysisPanelTest, ComparisonNeedsACommonRange) {
    // The first curve ends at 1 kHz and the second starts at 2 kHz, so they share no frequency.
    AnalysisData->Curves.SetMeasurementCurve(1, "", measurement({10.0, 100.0, 1000.0}, {-1.0, -2.0, -3.0}), 1,
                                             TDUTInfo());
    AnalysisData->Curves.SetMeasurementCurve(2, "", measurement({2000.0, 2e5, 2e6}, {-1.0, -2.0, -3.0}), 2,
                                             TDUTInfo());
    create();
    auto pick = [](AutoResponder& responder, int second) {
        responder.Answer("AnaCurveCompSelWin", [](QWidget& dialog) {
            auto& picker = static_cast<TAnaCurveCompSelWin&>(dialog);
            // As in the other pickers, each press takes one answer for the slot popup. Here a
            // further click, on btnChinese, follows the two steps.
            for (TPickerStep* step : picker.Steps) {
                QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3),
                                  step->Swatch->mapToGlobal(QPointF(3, 3)), Qt::LeftButton, Qt::LeftButton,
                                  Qt::NoModifier);
                QApplication::sendEvent(step->Swatch, &press);
            }
            picker.btnChinese->click();
        });
        responder.Click("AnaCurveSelWin", "sbCurve1");
        responder.Click("AnaCurveSelWin", QString("sbCurve%1").arg(second));
    };
    {
        AutoResponder responder;
        pick(responder, 2);
        post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Comparison, TAnalysisPanel::FromMenu);
    }
    // The message names both ranges, and no comparison window opens; none is scripted for this
    // part.
    EXPECT_EQ(dialogs.Messages(),
              std::vector<std::string>{"No common frequency range between following "
                                       "curves!\r\n\r\n1: 10 Hz -- 1 kHz\r\n2: 2 kHz -- 2 MHz"});
    AutoResponder responder;
    // The same curve twice always has a common range, so the comparison window must open this
    // time.
    pick(responder, 1);
    responder.Answer("AnaCurveCompWin", [](QWidget& dialog) { static_cast<QDialog&>(dialog).accept(); });
    post(WM_ANALYSIS_CONTROL, TAnalysisPanel::Comparison, TAnalysisPanel::FromMenu);
    // The picker comes first because it is answered before the two slot popups opened from within
    // it; the comparison window follows once the picker has closed.
    EXPECT_EQ(responder.Answered(),
              (QStringList{"AnaCurveCompSelWin", "AnaCurveSelWin", "AnaCurveSelWin", "AnaCurveCompWin"}));
}

}  // namespace
