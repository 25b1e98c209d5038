// The analysis page's dialogs: the cursor, difference and coherence pickers half-way through a
// choice, the comparison of two equal curves and of two that end at 500 kHz, the processing
// settings, the cursor readout and the curve information of each kind of curve.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTemporaryDir>
#include <string>
#include <tuple>
#include <utility>

#include "core/analysis/analysisdata.h"
#include "core/analysis/curvearray.h"
#include "core/base/messages.h"
#include "core/base/units.h"
#include "core/document/testdata.h"
#include "qmxchartshots_support.h"
#include "ui/analysis/anacursorsetwin.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/anacurvecohselwin.h"
#include "ui/analysis/anacurvecompselwin.h"
#include "ui/analysis/anacurvecompwin.h"
#include "ui/analysis/anacurvediffselwin.h"
#include "ui/analysis/anacurveprocwin.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/curveinfowin.h"
#include "ui/analysis/pickerstep.h"
#include "ui/chart/chartsettings.h"

namespace {

// These follow slots 1 to 5, which fillCurves gives to the plain measurements and the two computed
// curves.
constexpr std::int32_t kThreeStageSlot = 6, kShortSlot1 = 7, kShortSlot2 = 8;

// The measurement's points up to stop.
TMeasurementData endingAt(const TMeasurementData& measurement, double stop) {
    // A copy, so the source measurement keeps its own stages.
    TMeasConfig config = measurement.Config;
    config.Stages = {{20.0, stop, 1, 300}};
    TMeasurementData shortened(measurement.Info, config);
    // A point exactly at stop is kept. On the made-up sweep of 20 * 10^(5i/399) Hz and a stop of
    // 500 kHz, point 350 near 486 kHz is the last one taken, and point 351 near 501 kHz is left
    // out.
    for (std::int32_t i = 0; i < measurement.Series.GetCount(); ++i) {
        const TData& point = *measurement.Series.GetPoint(i);
        if (point.Frequency <= stop)
            shortened.AddPoint(point.Frequency, point.Magnitude, point.Phase, point.U1, point.U2);
    }
    // Only the raw values were passed to AddPoint, so the processed values and the impedance are
    // made afresh once all points are in.
    shortened.ResetProcessed();
    shortened.CalcImpedance();
    return shortened;
}

// Slots 1 to 3 the test's measurements of one stage, 4 the difference of 1 and 2, 5 the coherence
// of all three, 6 the first measured in three stages, 7 and 8 the first two ending at 500 kHz.
void fillCurves(TCurveArray& curves, const TTestData& test) {
    const std::string file = "/data/Transformer T1.qvm";
    // Slots count from 1 and measurements from 0, so slot 1 takes measurement 0. The test must
    // hold at least three measurements.
    for (std::int32_t slot = 1; slot <= 3; ++slot)
        curves.SetMeasurementCurve(slot, file, *test.GetMeasurement(slot - 1), slot, test.DUTInfo);
    // Builds its titles from those of slots 1 to 3, so these have to be filled first.
    AddComputedCurves(curves);
    // The test is const, so the stages are changed on a copy. Its points stay those of the single
    // sweep; only the configuration differs.
    TMeasurementData staged = *test.GetMeasurement(0);
    staged.Config.Stages = {{20.0, 2e3, 1, 100}, {2e3, 200e3, 1, 200}, {200e3, 2e6, 0, 100}};
    curves.SetMeasurementCurve(kThreeStageSlot, file, staged, 1, test.DUTInfo);
    // Both short curves are cut at the same frequency, so the comparison of slots 7 and 8 works on
    // equal ranges.
    curves.SetMeasurementCurve(kShortSlot1, file, endingAt(*test.GetMeasurement(0), 500e3), 1, test.DUTInfo);
    curves.SetMeasurementCurve(kShortSlot2, file, endingAt(*test.GetMeasurement(1), 500e3), 2, test.DUTInfo);
}

bool pickerShots(const QString& folder, TCurveArray& curves) {
    const QString prefix = folder + QStringLiteral("/popup-analysis-");
    // Shared by all three pickers, which take it in their constructors. It is declared before them
    // and so is destroyed after them.
    TAnaCurveSelWin slotPopup(curves);
    TAnaCursorSetWin cursors(slotPopup);
    // Emitting the first step's signal stands in for the user picking slot 1 there. The later
    // steps stay open, which gives the half-way state.
    bool written = ShootModal(
        cursors, prefix + "cursorset.png", [&] { emit cursors.Steps[0]->Picked(1); },
        [&] { cursors.Execute(); });
    TAnaCurveDiffSelWin difference(curves, slotPopup);
    written = ShootModal(
                  difference, prefix + "diffsel.png", [&] { emit difference.Steps[0]->Picked(1); },
                  [&] { difference.Execute(); }) &&
              written;
    TAnaCurveCohSelWin coherence(curves, slotPopup);
    written = ShootModal(
                  coherence, prefix + "cohsel.png",
                  [&] {
                      // Two of the sources are ticked through their check boxes; this picker is
                      // not driven by a step signal as the other two are.
                      coherence.cbSources[0]->setChecked(true);
                      coherence.cbSources[1]->setChecked(true);
                  },
                  [&] { coherence.Execute(); }) &&
              written;
    return written;
}

// The zone chart is drawn again a moment after the window shows.
void afterRepaint() {
    // Keeps the event loop turning for twice the repaint delay instead of sleeping, because a
    // blocked loop would never run the delayed drawing. Each call handles events for at most about
    // 20 ms, so the elapsed time is checked often.
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 2 * TAnaCurveCompWin::RepaintDelayMs)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool comparisonShots(const QString& prefix, const TCurveArray& curves) {
    bool written = true;
    // The first pair compares slot 1 with itself, which gives two equal curves; the second takes
    // the two shortened measurements.
    for (const auto& [first, second, name] :
         {std::tuple{1, 1, "equal"}, std::tuple{kShortSlot1, kShortSlot2, "500k"}}) {
        // A new window for each pair, so nothing from the first comparison carries over into the
        // second picture.
        TAnaCurveCompWin comparison;
        written =
            ShootModal(comparison, prefix + QStringLiteral("comparison-%1.png").arg(name), afterRepaint,
                       [&, first = first, second = second] {
                           // The slots reach this lambda through init-captures because structured
                           // bindings cannot be captured directly before C++20.
                           comparison.Execute(TAnaCurveCompSelWin::ChineseStandard, curves, first, second);
                       }) &&
            written;
    }
    return written;
}

// The readout as the page fills it with cursor 1 on slot 1 and cursor 2 on slot 2, a point apart.
bool cursorShot(const QString& prefix, const TCurveArray& curves) {
    // Neighbouring indexes on the same frequency grid: point 200 lies near 6.42 kHz and point 201
    // near 6.60 kHz, so the frequency difference is small but not zero.
    const TData& one = *curves.GetMeasurement(1).Series.GetPoint(200);
    const TData& two = *curves.GetMeasurement(2).Series.GetPoint(201);
    auto value = [](double dB) { return QString::fromStdString(FormatValueWithUnit("dB", false, 3, dB)); };
    auto frequency = [](double hertz) {
        return QString::fromStdString(FormatValueWithUnit(StrUnitHz, true, 3, hertz));
    };
    TAnaCursorWin readout;
    readout.ShowCursors(1, 2);
    readout.SetCursorText(1, value(one.ProcessedMagnitude), frequency(one.Frequency));
    readout.SetCursorText(2, value(two.ProcessedMagnitude), frequency(two.Frequency));
    // Cursor 2 minus cursor 1 in both fields, so the frequency difference is positive here, about
    // 188 Hz.
    readout.SetDifferenceText(value(two.ProcessedMagnitude - one.ProcessedMagnitude),
                              frequency(two.Frequency - one.Frequency));
    // The readout has no modal Execute in this use, so it is saved directly and withdrawn
    // afterwards.
    const bool written = SaveShot(readout, prefix + "cursors.png");
    readout.Withdraw();
    return written;
}

// A measurement's on the tab of its sweep set-up, where one stage and several differ.
bool curveInfoShots(const QString& prefix, TCurveArray& curves) {
    bool written = true;
    for (const auto& [slot, name] : {std::pair{1, "measurement"}, std::pair{kThreeStageSlot, "stages"},
                                     std::pair{4, "difference"}, std::pair{5, "coherence"}}) {
        TCurveInfoWin info;
        // Selects the last tab by count rather than by a fixed index. It runs for all four curves,
        // the computed ones included.
        const auto configurationTab = [&] {
            info.pcMeasurement->setCurrentIndex(info.pcMeasurement->count() - 1);
        };
        written = ShootModal(info, prefix + QStringLiteral("curveinfo-%1.png").arg(name), configurationTab,
                             [&, slot = slot] { info.Execute(curves, slot, cdMagnitude); }) &&
                  written;
    }
    return written;
}

}  // namespace

bool AnalysisDialogShots(const QString& folder, const TTestData& test) {
    const QTemporaryDir config;
    // Comes before any window is built, so that settings are not looked up in the user's own
    // folder. The temporary folder lives until this function returns.
    if (!UseOwnConfigFolder(config))
        return false;
    // Both are globals, and AnalysisPageShots, which DocumentShots runs earlier, ends its loop
    // with scheme 1. Setting them here makes the pictures independent of that order.
    ChartBackground = 0;
    AnalysisCurveColors = DefaultCurveColors[0];
    TCurveArray curves;
    fillCurves(curves, test);
    const QString prefix = folder + QStringLiteral("/dialog-analysis-");
    bool written = pickerShots(folder, curves);
    written = comparisonShots(prefix, curves) && written;
    // Declared before the window that shows it, so it outlives that window.
    TAnalysisData processing;
    TAnaCurveProcWin settings;
    settings.ShowFor(processing);
    written = SaveShot(settings, prefix + "processing.png") && written;
    settings.hide();
    written = cursorShot(prefix, curves) && written;
    written = curveInfoShots(prefix, curves) && written;
    return written;
}
