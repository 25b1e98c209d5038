// Screenshots of the analysis page ("page-analysis-*.png"): each display tab with three Measurement
// curves, a Difference curve with a magnitude limit and a Coherence curve, in both colour schemes;
// and the Options and Comment tabs.
#include <QApplication>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>

#include "core/analysis/analysisdata.h"
#include "core/base/language.h"
#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "qmxchartshots_support.h"
#include "ui/analysis/analysispanel.h"
#include "ui/chart/chartsettings.h"

namespace {

void deliver() {
    for (int round = 0; round < 4; ++round)
        QApplication::processEvents();
}

// Slots 1 to 3 the test's measurements, 4 the difference of 1 and 2 marked beyond 4 dB, 5 the
// coherence of all three.
void fillAnalysis(const TTestData& test) {
    AnalysisData = std::make_unique<TAnalysisData>();
    AnalysisData->FileName = "/data/Transformer T1.qva";
    AnalysisData->Author = "J. Smith";
    AnalysisData->Comment = {"Factory acceptance test", "HV windings, open circuit"};
    TCurveArray& curves = AnalysisData->Curves;
    for (std::int32_t slot = 1; slot <= 3 && slot <= test.GetMeasurementCount(); ++slot) {
        curves.SetMeasurementCurve(slot, "/data/Transformer T1.qvm", *test.GetMeasurement(slot - 1), slot,
                                   test.DUTInfo);
    }
    AddComputedCurves(curves);
}

}  // namespace

void AddComputedCurves(TCurveArray& curves) {
    TCurve& difference = curves.GetCurve(4);
    difference.Used = 1;
    difference.CurveType = TCurveType::Difference;
    difference.Title = "[" + curves.GetTitle(1) + "] - [" + curves.GetTitle(2) + "]";
    difference.Source1 = 1;
    difference.Source2 = 2;
    difference.Limits[cdMagnitude] = {1, 4.0};
    TCurve& coherence = curves.GetCurve(5);
    coherence.Used = 1;
    coherence.CurveType = TCurveType::Coherence;
    coherence.Title = "C[" + curves.GetTitle(1) + "][" + curves.GetTitle(2) + "][" + curves.GetTitle(3) + "]";
    coherence.CoherenceSources = {1, 2, 3};
}

bool AnalysisPageShots(const QString& folder, const TTestData& test) {
    // The page keeps its settings in the configuration folder: one of its own here.
    const QTemporaryDir config;
    if (!config.isValid())
        return false;
    setenv("QMX7702_CONFIG_DIR", config.path().toLocal8Bit().constData(), 1);
    if (!Lang)
        Lang = std::make_unique<TLanguage>();
    TestData = std::make_unique<TTestData>();
    SystemData = std::make_unique<TSystemData>();
    fillAnalysis(test);
    const char* names[] = {"magnitude", "phase", "impedance", "admittance", "ratio"};
    bool written = true;
    for (int scheme = 0; scheme <= 1; ++scheme) {
        ChartBackground = static_cast<std::uint8_t>(scheme);
        AnalysisCurveColors = DefaultCurveColors[static_cast<std::size_t>(scheme)];
        TAnalysisPanel page;
        page.resize(1100, 640);
        page.show();
        page.RegisterOnBus(true);
        BroadcastMessage(WM_SYSTEM_STATE, kSystemStarted, 0);
        deliver();
        // Drawn as when they were added, so that each chart scales to them when its tab shows.
        for (std::int32_t slot = 1; slot <= 3; ++slot)
            page.ProcessAndPlotCurve(slot);
        for (int tab = TAnalysisPanel::MagnitudeTab; tab <= TAnalysisPanel::RatioTab; ++tab) {
            page.pcMain->setCurrentIndex(tab);
            deliver();
            written = SaveShot(page, folder + QStringLiteral("/page-analysis-%1-scheme%2.png")
                                                  .arg(names[tab])
                                                  .arg(scheme)) &&
                      written;
        }
        if (scheme == 0) {
            for (const auto& [tab, name] : {std::pair{TAnalysisPanel::CommentTab, "comment"},
                                            std::pair{TAnalysisPanel::OptionsTab, "options"}}) {
                page.pcMain->setCurrentIndex(tab);
                deliver();
                written = SaveShot(page, folder + QStringLiteral("/page-analysis-%1.png").arg(name)) && written;
            }
        }
        page.RegisterOnBus(false);
    }
    AnalysisData.reset();
    SystemData.reset();
    TestData.reset();
    return written;
}
