// The report window: both set-up views, and the generating view after a measurement report and
// an analysis report were drawn. The two reports themselves are left in the output folder, one
// folder each, for report-screenshot.sh to render.
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/analysis/analysisdata.h"
#include "core/base/datestamps.h"
#include "core/base/folders.h"
#include "core/document/testdata.h"
#include "qmxchartshots_support.h"
#include "ui/chart/chartcolors.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/radiogroup.h"
#include "ui/measurement/meashispanel.h"
#include "ui/report/reportwin.h"

namespace {

// Two phases and their difference, marked beyond 1 dB.
void fillAnalysis(TAnalysisData& analysis, const TTestData& test, const std::string& folder) {
    analysis.FileName = folder + "Phases.qva";
    analysis.Author = "A. Berg";
    analysis.Comment = {"Phases U and V after the short-circuit test", "No winding movement found"};
    for (const std::int32_t slot : {1, 2}) {
        const TMeasurementData& measurement = *test.GetMeasurement(slot - 1);
        analysis.Curves.SetMeasurementCurve(slot, test.FileName, measurement, slot, test.DUTInfo);
        analysis.Curves.SetTitle(slot, "Phase " + measurement.Config.SourceConnected);
    }
    TCurve& difference = analysis.Curves.GetCurve(3);
    difference.Used = 1;
    difference.CurveType = TCurveType::Difference;
    difference.Title = "U - V";
    difference.Limits[0] = {1, 1.0};
    analysis.Curves.SetSources(3, 1, 2);
    analysis.Curves.CalcDifference(3);
    for (std::size_t display = 0; display < 5; ++display)
        analysis.ChartPara[display] = {0, -80.0, 10.0, 1, 20.0, 2e6, ""};
}

bool generatingShot(TReportWin& window, TReportKind kind, const QString& path) {
    // A fixed moment names the report folders alike in every run; an older run's folder goes
    // first, since nobody is there to answer the question about it.
    TDateTime moment = 0.0;
    TryEncodeDateTime({2026, 3, 14, 10, 22, 5, 0}, moment);
    window.Clock = [moment] { return moment; };
    const std::string base = kind == TReportKind::Measurement ? "Transformer T1" : "Phases";
    std::filesystem::remove_all(ReportFolder + base + "_Rep_" + DateTimeStamp(moment));
    bool generated = false;
    const bool written = ShootModal(
        window, path,
        [&] {
            window.rgFileType->SetItemIndex(1);
            window.rgImgFmt->SetItemIndex(1);
            generated = kind == TReportKind::Measurement ? window.GenerateMeasurementReport()
                                                         : window.GenerateAnalysisReport();
        },
        [&] { window.Execute(kind); });
    return written && generated;
}

}  // namespace

bool ReportShots(const QString& folder, TTestData& test) {
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    // The logo and the style sheets of the built program; settings of the shots' own.
    setenv("QMX7702_PROGRAM_DIR", QMX_PROGRAM_FILES, 1);
    setenv("QMX7702_CONFIG_DIR", scratch.path().toLocal8Bit().constData(), 1);
    ChartBackground = 1;
    MeasurementCurveColor = DefaultCurveColors[1][0];
    AnalysisCurveColors = DefaultCurveColors[1];
    const std::string savedFolder = ReportFolder;
    ReportFolder = QDir(folder).absolutePath().toStdString() + "/";
    const std::string savedName = test.FileName;
    test.FileName = ReportFolder + "Transformer T1.qvm";
    TAnalysisData analysis;
    fillAnalysis(analysis, test, ReportFolder);

    const QString prefix = folder + QStringLiteral("/dialog-report-");
    bool written = true;
    for (const auto& [kind, name] :
         {std::pair{TReportKind::Measurement, "measurement"}, std::pair{TReportKind::Analysis, "analysis"}}) {
        TReportWin setup(&test, &analysis);
        written = ShootModal(
                      setup, prefix + QStringLiteral("setup-%1.png").arg(name),
                      [&] { setup.MeasHis->RedrawCharts(); }, [&, kind = kind] { setup.Execute(kind); }) &&
                  written;
        TReportWin generating(&test, &analysis);
        written = generatingShot(generating, kind, prefix + QStringLiteral("generating-%1.png").arg(name)) &&
                  written;
    }
    test.FileName = savedName;
    ReportFolder = savedFolder;
    return written;
}
