// The service window's charts and what it takes from the bus: the voltages of every stored point
// and the raw record of every acquisition, live during any run.
#include <QEvent>
#include <algorithm>
#include <optional>
#include <string>

#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/base/units.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/document/datapoint.h"
#include "core/document/dataseries.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/pointhandlers.h"
#include "core/sweep/runmode.h"
#include "core/sweep/runseries.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/busreceiver.h"
#include "ui/service/kyrowin.h"

namespace {

constexpr int kShowDataGlyph = 5;

// Both charts show the source on curve 1 and the receiver on curve 2, in volts up to 10.
void setupVoltageCurves(TChartPanel& chart, double leftMin) {
    chart.ApplyColorScheme(ChartBackground);
    chart.SetShowDataGlyph(kShowDataGlyph);
    // The lower end differs by chart: 0 for the voltages per point, -10 for the scope, whose raw
    // samples may be negative.
    chart.SetupLeftAxis(QStringLiteral("Voltage [V]"), false, leftMin, 10.0, 0.0);
    for (const int curve : {1, 2}) {
        chart.SetCurveSeriesVisible(curve, true);
        chart.SetSeriesTitle(curve, curve == 1 ? QStringLiteral("Source") : QStringLiteral("Receiver"));
        // Curves count from 1 but the colours from 0, so curve 2 takes the colour at index 1.
        chart.SetSeriesColor(curve, AnalysisCurveColors[static_cast<std::size_t>(curve - 1)]);
    }
}

QString withUnit(double value, const std::string& unit) {
    return QString::fromStdString(ShownValueWithUnit(unit, true, 6, value));
}

// The run's amplitude is peak to peak, as everywhere in the program.
QString scopeTitle(const TScopeHeader& record) {
    // Built from the header of the record passed in, not from the current run, so the title
    // belongs to the samples drawn with it.
    return QStringLiteral("Generator: ") + withUnit(record.Amplitude, StrUnitVoltPP) + QStringLiteral(" / ") +
           withUnit(record.Frequency, "Hz") + QStringLiteral(" ;   Resolution: ") +
           QString::number(record.Resolution) + QStringLiteral(" Bits ;   Sampling Frequency: ") +
           withUnit(record.SampleFrequency, "Hz") + QStringLiteral(" ;   Number of Samples: ") +
           QString::number(record.RecordLength) + QStringLiteral(" ;   Number of Periods: ") +
           QString::number(record.Periods);
}

}  // namespace

// Called when the system-started message arrives. The axes set here are starting values.
void TKyroWin::InitCharts() {
    VoltageChart->Initialize(false, false, false, true, true, true, false, true);
    setupVoltageCurves(*VoltageChart, 0.0);
    // Logarithmic from 10 Hz to 5 MHz until a run or the stored calibration brings its own range.
    VoltageChart->SetupBottomAxis(QStringLiteral("Frequency [Hz]"), true, 10.0, 5000000.0);

    ScopeChart->Initialize(false, true, false, true, true, true, false, false);
    setupVoltageCurves(*ScopeChart, -10.0);
    ScopeChart->SetupBottomAxis(QStringLiteral("Point"), false, 0.0, 1000.0);
    ScopeChart->SetTitle(QStringLiteral(" "));
}

void TKyroWin::SetFrequencyRange() {
    // runMode_ has to be current, as it picks the sweep. Without a sweep for that mode the axis
    // keeps its range.
    if (const std::optional<TRunSweep> sweep = RunSweep(runMode_))
        VoltageChart->SetBottomAxisRange(sweep->Start, sweep->Stop);
}

void TKyroWin::SetFrequencyScale() {
    const std::optional<TRunSweep> sweep = RunSweep(runMode_);
    // Without a sweep the axis becomes logarithmic, whereas SetFrequencyRange then changes
    // nothing.
    VoltageChart->SetBottomAxisLog(!sweep || sweep->Logarithmic);
}

void TKyroWin::PlotVoltagePoint(const TData& point) {
    // Both voltages share one frequency. Points are appended, so a caller that draws a whole
    // series must clear curves 1 and 2 first.
    VoltageChart->AddPoint(1, point.Frequency, point.ProcessedU1);
    VoltageChart->AddPoint(2, point.Frequency, point.ProcessedU2);
}

void TKyroWin::ShowScopeRecord() {
    // A copy is kept because ScopeData holds the latest acquisition only. If three records arrive
    // while the chart is hidden, the third replaces the others and is the one drawn on showing.
    scopeRecord_ = ScopeData;
    scopeRecordDrawn_ = false;
    if (ScopeChart->isVisible())
        drawScopeRecord();
}

void TKyroWin::drawScopeRecord() {
    // Marks the kept record as drawn, so hiding and showing the chart again does not plot it a
    // second time.
    scopeRecordDrawn_ = true;
    // Cleared first: every step redraws the chart, which costs little once it is empty.
    ScopeChart->ClearSeries(1);
    ScopeChart->ClearSeries(2);
    ScopeChart->SetTitle(scopeTitle(scopeRecord_));
    // Samples are numbered from 0, so a record of 1000 ends at 999.
    ScopeChart->SetBottomAxisRange(0.0, static_cast<double>(scopeRecord_.RecordLength) - 1.0);
    // The smaller of the two lengths limits the loop: a length of 1000 with 800 samples held plots
    // 800 points. A negative length is raised to 0 before the conversion, which would otherwise
    // turn it into a huge unsigned number.
    const std::size_t count = std::min(scopeRecord_.Samples.size(),
                                       static_cast<std::size_t>(std::max(scopeRecord_.RecordLength, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        const double x = static_cast<double>(i);
        ScopeChart->AddPoint(1, x, scopeRecord_.Samples[i].Source);
        ScopeChart->AddPoint(2, x, scopeRecord_.Samples[i].Receiver);
    }
}

bool TKyroWin::eventFilter(QObject* watched, QEvent* event) {
    // Only a record not yet drawn is plotted here, so showing the chart without a new acquisition
    // costs nothing.
    if (watched == ScopeChart && event->type() == QEvent::Show && !scopeRecordDrawn_)
        drawScopeRecord();
    // The event is passed on, not consumed, so the chart still handles its own show.
    return QWidget::eventFilter(watched, event);
}

void TKyroWin::handleMessage(const TBusMessage& message) {
    switch (message.Topic) {
        case WM_SYSTEM_STATE:
            if (message.WParam == kSystemStarted)
                InitCharts();
            break;
        case WM_DEVICE_READY:
            runMode_ = message.LowLParam();
            // The serial number arrives with the ready message, but only a factory run stamps it
            // on the calibration data; other runs leave it alone.
            if (runMode_ == kRunFactoryCalibration && FactCalibrationData)
                FactCalibrationData->SetSerialNumber(std::to_string(message.WParam));
            break;
        case WM_THREAD_STATE:
            // Both members are stored before threadStateChanged is called, since it picks the
            // action from the state and the sweep from the run mode.
            threadState_ = message.LowWParam();
            runMode_ = message.LowLParam();
            threadStateChanged();
            break;
        case WM_POINT_DATA:
            // Raw records go to the scope, stored points to the voltage chart. The point codes are
            // turned into run modes counted from 1: kFactoryPointStored gives 1, the code after it
            // 2. The second parameter is the point's index in its series.
            if (message.WParam == kPresamplingRecord || message.WParam == kRepetitionRecord)
                ShowScopeRecord();
            else if (message.WParam >= kFactoryPointStored && message.WParam <= kMeasurementPointStored)
                plotStoredPoint(static_cast<std::uint8_t>(message.WParam - kFactoryPointStored + 1),
                                message.LParam);
            break;
        case WM_RUN_DONE:
            if (message.WParam >= kFactorySeriesDone && message.WParam <= kMeasurementSeriesDone) {
                // Unlike the point codes above, the series-done code is itself used as the run
                // mode, without an offset.
                replotSeries(static_cast<std::uint8_t>(message.WParam));
            } else if (message.WParam == kFactoryRunEnded && FactCalibrationData) {
                // The message broadcast by btnCalibrateClick ends here. Finishing comes before the
                // labels are refreshed, so they show the data as it stands after the run.
                FactCalibrationData->FinishCalibration(false, static_cast<std::int32_t>(message.LParam));
                ShowCalibrationInfo();
            }
            break;
        default:
            break;
    }
}

void TKyroWin::threadStateChanged() {
    // Preparing empties both curves and takes over the new run's sweep. The voltage axis scales
    // itself while points come in, as their range is not known beforehand.
    if (threadState_ == kStatePreparing) {
        VoltageChart->ClearSeries(1);
        VoltageChart->ClearSeries(2);
        SetFrequencyRange();
        SetFrequencyScale();
        VoltageChart->SetLeftAxisAutomatic(true);
    } else if (threadState_ == kStateFinishing) {
        // Fixes the range the run produced, with head room.
        VoltageChart->SetLeftAxisAutomatic(false);
    }
}

void TKyroWin::plotStoredPoint(std::uint8_t runMode, std::uint32_t index) {
    const TDataSeries* series = RunSeries(runMode);
    // A run without a series, or an index for which the series returns no point, is passed over
    // without drawing.
    if (const TData* point = series ? series->GetPoint(static_cast<std::int32_t>(index)) : nullptr)
        PlotVoltagePoint(*point);
}

void TKyroWin::replotSeries(std::uint8_t runMode) {
    const TDataSeries* series = RunSeries(runMode);
    if (!series)
        return;
    // The curves are cleared only once the series is known to exist. Redrawing it whole replaces
    // the points plotted live with the values the series holds at its end.
    VoltageChart->ClearSeries(1);
    VoltageChart->ClearSeries(2);
    for (std::int32_t i = 0; i < series->GetCount(); ++i)
        PlotVoltagePoint(*series->GetPoint(i));
}
