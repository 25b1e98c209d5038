/*
 * Plots the sampling settings of each measured point over frequency, one chart per tab. Bus
 * messages drive it: a preparing state clears the curves and puts the axes back, and a ready point
 * is read from the global ScopeData, added to each page and used to widen that page's left axis
 * where needed. The PageSetups table ties titles, starting range and value getter to the page
 * index. The input range page alone has a second curve, which is handled next to the loops over
 * the pages.
 */
#include "ui/service/samparawin.h"

#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/base/topics.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/pointhandlers.h"
#include "core/sweep/runseries.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/busreceiver.h"
#include "ui/dialogs/formparts.h"

namespace {

// One page's fixed data. LeftMin and LeftMax are the range each run starts with, and Value picks
// the plotted number out of a record.
struct TPageSetup {
    const char* Caption;
    const char* LeftTitle;
    bool LeftLog;
    double LeftMin, LeftMax;
    double (*Value)(const TScopeHeader& record);
};

// The rows must keep the order of TPage, because pages are addressed by index and InputRangePage
// decides which chart gets the second curve.
constexpr TPageSetup PageSetups[TSamParaWin::PageCount] = {
    {"Resolution", "Resolution", false, 10.0, 20.0,
     [](const TScopeHeader& r) { return static_cast<double>(r.Resolution); }},
    {"Nr of Rec.", "Number of Records", false, 0.0, 200.0,
     [](const TScopeHeader& r) { return r.SamplesPerRecord; }},
    {"Nr of Wave", "Number of Waves", false, 0.0, 15.0,
     [](const TScopeHeader& r) { return static_cast<double>(r.Periods); }},
    {"Rec / Wave", "Record / Wave", false, 0.0, 100.0,
     [](const TScopeHeader& r) { return r.SamplesPerPeriod; }},
    {"Sam. Freq", "Sampling Frequency", true, 100.0, 100000000.0,
     [](const TScopeHeader& r) { return r.SampleFrequency; }},
    {"Average", "Average", false, 1.0, 8.0,
     [](const TScopeHeader& r) { return static_cast<double>(r.Averages); }},
    {"Amp. Ramp Time", "Amplitude Ramp Time [ms]", false, 10.0, 1000.0,
     [](const TScopeHeader& r) { return r.RampTime * 1000.0; }},
    {"Input Range", "Input Range [V]", false, 0.0, 20.0, [](const TScopeHeader& r) { return r.SourceRange; }},
};

// The nearest of 1, 2 and 5 times a power of ten at or above a positive value.
double niceAbove(double value) {
    // For 3.4 the decade is 1 and the result 5; for 0.07 the decade is 0.01 and 5 times it is
    // still too small, so the result is 0.1. Zero or a negative value has no usable logarithm.
    const double decade = std::pow(10.0, std::floor(std::log10(value)));
    for (const double m : {1.0, 2.0, 5.0})
        if (m * decade >= value)
            return m * decade;
    return 10.0 * decade;
}

}  // namespace

TSamParaWin::TSamParaWin(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName("SamParaWin");
    setWindowTitle("Sampling Parameter");
    // Qt quits when the last window with this attribute closes, so leaving this one open does not
    // keep the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(760, 520);
    // The handler uses charts_, which is filled further down, so no message may arrive before the
    // constructor is done.
    Receiver = new TBusReceiver([this](const TBusMessage& message) { handleMessage(message); }, this);
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");
    SetTabHeight(pcMain, 40);
    for (std::size_t page = 0; page < PageCount; ++page) {
        const TPageSetup& setup = PageSetups[page];
        const bool inputRange = page == InputRangePage;
        auto* chart = new TChartPanel(pcMain);
        chart->Initialize(false, false, false, inputRange, true, true, false, true);
        chart->SetupLeftAxis(QString::fromUtf8(setup.LeftTitle), setup.LeftLog, setup.LeftMin, setup.LeftMax,
                             0.0);
        chart->SetCurveSeriesVisible(1, true);
        if (inputRange) {
            chart->SetupBottomAxis(QStringLiteral("Frequency [Hz]"), true, 10.0, 5000000.0);
            chart->SetCurveSeriesVisible(2, true);
            chart->SetSeriesTitle(1, QStringLiteral("Source"));
            chart->SetSeriesTitle(2, QStringLiteral("Receiver"));
        }
        charts_[page] = chart;
        pcMain->addTab(chart, QString::fromUtf8(setup.Caption));
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);
}

void TSamParaWin::handleMessage(const TBusMessage& message) {
    switch (message.Topic) {
        case WM_THREAD_STATE:
            threadState_ = message.LowWParam();
            // Both values are stored before startRun, which looks up the sweep by runMode_.
            runMode_ = message.LowLParam();
            if (threadState_ == kStatePreparing)
                startRun();
            break;
        case WM_POINT_DATA:
            if (message.WParam == kPointReady)
                addPoint();
            break;
        default:
            break;
    }
}

void TSamParaWin::startRun() {
    for (std::size_t page = 0; page < PageCount; ++page) {
        charts_[page]->ClearSeries(1);
        // Takes back the widening that holdValue did during the last run.
        charts_[page]->SetLeftAxisRange(PageSetups[page].LeftMin, PageSetups[page].LeftMax);
    }
    charts_[InputRangePage]->ClearSeries(2);
    // If the run mode yields no sweep, the frequency axes keep the range they had.
    if (const std::optional<TRunSweep> sweep = RunSweep(runMode_))
        for (TChartPanel* chart : charts_)
            chart->SetBottomAxisRange(sweep->Start, sweep->Stop);
}

void TSamParaWin::addPoint() {
    const double frequency = ScopeData.Frequency;
    for (std::size_t page = 0; page < PageCount; ++page) {
        const double value = PageSetups[page].Value(ScopeData);
        charts_[page]->AddPoint(1, frequency, value);
        holdValue(page, value);
    }
    charts_[InputRangePage]->AddPoint(2, frequency, ScopeData.ReceiverRange);
    // Both curves share one left axis, and the loop above checked just the source's value.
    holdValue(InputRangePage, ScopeData.ReceiverRange);
}

// The fixed ranges fit the usual parameters; a value beyond them, or on the frame where its line
// would hide under the axis, widens its axis by round steps to hold it inside.
void TSamParaWin::holdValue(std::size_t page, double value) {
    TChartPanel& chart = *charts_[page];
    const double min = chart.GetLeftAxisMin();
    const double max = chart.GetLeftAxisMax();
    // A value exactly on a limit goes on to the widening below. One that is not finite must stop
    // here, or it would spoil the axis limits.
    if (!std::isfinite(value) || (value > min && value < max))
        return;
    // On a logarithmic axis the margin is a factor: 60 on an axis from 100 asks for a minimum of
    // 40. Zero and negative values have no place there and leave the axis alone.
    if (PageSetups[page].LeftLog) {
        // The axis takes whole decades.
        if (value > 0.0)
            chart.SetLeftAxisRange(std::min(value / 1.5, min), std::max(value * 1.5, max));
        return;
    }
    // The step is about a tenth of the new span. On an axis from 10 to 20, the value 24 gives a
    // span of 14 and a step of 2; rounding up lands on 24 itself, so one more step makes the
    // maximum 26.
    const double step = niceAbove((std::max(value, max) - std::min(value, min)) / 10.0);
    double newMin = min, newMax = max;
    // With an axis from 0 to 200 and the value 0, the step is 20 and the minimum becomes -20,
    // which lifts the line off the frame.
    if (value <= min) {
        newMin = std::floor(value / step) * step;
        if (newMin >= value)
            newMin -= step;
    }
    if (value >= max) {
        newMax = std::ceil(value / step) * step;
        if (newMax <= value)
            newMax += step;
    }
    chart.SetLeftAxisRange(newMin, newMax);
}

void TSamParaWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Colours are read again at each show, so a change made while the window was hidden is taken
    // up.
    applyColors();
}

void TSamParaWin::applyColors() {
    for (TChartPanel* chart : charts_) {
        chart->ApplyColorScheme(ChartBackground);
        chart->SetSeriesColor(1, MeasurementCurveColor);
    }
    // With two curves to tell apart, this page replaces the colour the loop has just given curve
    // 1.
    charts_[InputRangePage]->SetSeriesColor(1, AnalysisCurveColors[0]);
    charts_[InputRangePage]->SetSeriesColor(2, AnalysisCurveColors[1]);
}
