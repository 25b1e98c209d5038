// The measurement report: one image of the upper display and one of the phase per flagged
// measurement, each with the measurement's set-up in its foot.
#include <QCheckBox>
#include <cmath>

#include "core/base/datestamps.h"
#include "core/base/messages.h"
#include "core/base/units.h"
#include "core/document/measurementdata.h"
#include "core/document/testdata.h"
#include "core/exchange/measurement_report.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/chart/displaysettings.h"
#include "ui/measurement/meashispanel.h"
#include "ui/report/reportdisplays.h"
#include "ui/report/reportwin.h"

namespace {

// The measurement report's counterpart of the analysis report's top margin, likewise handed to
// beginGenerating.
constexpr int kMeasurementTopMargin = 8;

// MeasurementDisplay (magnitude, impedance, admittance, ratio) as a report display; -1 for none.
std::int32_t variedDisplay() {
    // Phase has no case here, as MeasurementDisplayPhase switches its image separately. The -1
    // must be caught before it is used as an index into ReportDisplays.
    switch (MeasurementDisplay) {
        case 0:
            return rdMagnitude;
        case 1:
            return rdImpedance;
        case 2:
            return rdAdmittance;
        case 3:
            return rdRatio;
        default:
            return -1;
    }
}

QString frequencyText(double frequency) {
    return QString::fromStdString(ShownValueWithUnit(StrUnitHz, true, 6, frequency));
}

// "Src: 1U": a foot line's label and its value.
QString footItem(const std::string& label, const std::string& value) {
    return QString::fromStdString(label + ": " + value);
}

}  // namespace

// Goes through the measurements one by one, drawing up to two images each on series 1 of the
// shared chart, and writes the report afterwards, when ImageVaried and ImagePhase hold the names
// of the images that were saved. Returns false when beginGenerating yields no folder.
bool TReportWin::GenerateMeasurementReport() {
    std::string folder;
    if (!beginGenerating(folder, kMeasurementTopMargin))
        return false;
    // A single series is enough, as each image shows one measurement. The chosen curve colour
    // applies only under the white scheme; otherwise that scheme's first default colour is used.
    RepChart->SetSeriesColor(
        1, ChartBackground == kWhiteScheme ? MeasurementCurveColor : DefaultCurveColors[kWhiteScheme][0]);
    RepChart->ShowTitle(false);
    RepChart->repaint();

    TTestData& document = test();
    for (std::int32_t i = 0; i < document.GetMeasurementCount(); ++i) {
        TMeasurementData& measurement = *document.GetMeasurement(i);
        // Names from an earlier report are removed, or this report would carry images that belong
        // to a measurement no longer flagged.
        if (!measurement.Report) {
            measurement.ImageVaried.clear();
            measurement.ImagePhase.clear();
            continue;
        }
        RepChart->SetCurveSeriesVisible(1, true);
        // Set once for both images of the measurement. The clear flag drops the foot of the
        // measurement before it.
        AddMeasurementFoot("", measurement, true);
        const std::int32_t varied = variedDisplay();
        // The number is the position in the document, not a count of reported measurements: with
        // only the first and third flagged, the files are numbered 1 and 3.
        if (varied >= 0)
            SaveMeasurementImage(folder, i + 1, varied, measurement);
        else
            measurement.ImageVaried.clear();
        if (MeasurementDisplayPhase)
            SaveMeasurementImage(folder, i + 1, rdPhase, measurement);
        else
            measurement.ImagePhase.clear();
    }

    const bool withNameplate = cbMeasDUT->isChecked();
    const bool withSetups = cbMeasSetups->isChecked();
    // The callbacks hold references to the locals above, so they are valid only until this method
    // returns.
    return writeReport(
        folder, "MeasurementRep.xsl",
        [&](const std::string& path) { return SaveReportXml(document, path, withNameplate, withSetups); },
        [&](xmlDocPtr xml) { return FillReportXml(document, xml, withNameplate, withSetups); });
}

// Draws one display of a measurement and records the file name in ImagePhase for rdPhase,
// otherwise in ImageVaried. The foot is expected to be in place already. The display must be a
// valid index, which is why the caller filters out -1.
void TReportWin::SaveMeasurementImage(const std::string& folder, std::int32_t number, std::int32_t display,
                                      TMeasurementData& measurement) {
    const TReportDisplay& kind = ReportDisplays[static_cast<std::size_t>(display)];
    const bool phase = display == rdPhase;
    // The scales chosen on the frame's charts carry into the report.
    const bool leftLog = phase ? MeasHis->IsPhaseLeftAxisLog() : MeasHis->IsVariedLeftAxisLog();
    const bool bottomLog = phase ? MeasHis->IsPhaseBottomAxisLog() : MeasHis->IsVariedBottomAxisLog();
    RepChart->SetupLeftAxis(QString::fromStdString(*kind.LeftTitle), leftLog, 1, 10, kind.MinimumSpan);
    // The axis spans the configured sweep, from start to stop frequency, and not the points that
    // were actually measured.
    RepChart->SetupBottomAxis(QString::fromStdString(StrAxisFrequency), bottomLog, measurement.Config.GetStartFrequency(),
                              measurement.Config.GetStopFrequency());
    // The upper display and the phase use the same series, so without this the phase image would
    // still hold the points of the first one.
    RepChart->ClearSeries(1);
    for (std::int32_t i = 0; i < measurement.GetPointCount(); ++i) {
        const TData& point = *measurement.GetPoint(i);
        const double value = ReportValue(point, display);
        // Points that are not finite are left out without a gap mark, unlike in the analysis
        // report, so the curve runs on from one neighbour to the next.
        if (std::isfinite(value))
            RepChart->AddPoint(1, point.Frequency, value * kind.Factor);
    }
    // Phase has a fixed range; the other displays are scaled to the points, which must be in the
    // series by now.
    if (phase)
        RepChart->SetLeftAxisRange(-180, 180);
    else
        RepChart->AutoScaleLeftAxis();

    // A reference, so that setting or clearing the name below changes the measurement itself.
    std::string& name = phase ? measurement.ImagePhase : measurement.ImageVaried;
    // The phase of the third measurement as GIF becomes "MR_3_P.gif".
    name = "MR_" + std::to_string(number) + kind.Suffix + imageExtension();
    // The report must not name an image that is not there.
    if (!saveChartImage(folder + name))
        name.clear();
}

// Serves both reports. The measurement report passes an empty label and starts a new foot each
// time; the analysis report passes the curve title and clears only for the first curve of an
// image.
void TReportWin::AddMeasurementFoot(const QString& label, const TMeasurementData& measurement, bool clear) {
    const TMeasConfig& config = measurement.Config;
    QStringList items{QString::fromStdString(DateTimeToExportText(measurement.DateTime)),
                      footItem(StrFootSource, config.SourceConnected),
                      footItem(StrFootReceiver, config.ReceiverConnected)};
    // Each stage adds three items: its range, log or lin, and its number of points. A sweep of
    // several stages therefore lengthens the foot, and with it the text rows of the chart.
    for (const TSweepStage& stage : config.Stages) {
        items << frequencyText(stage.StartFrequency) + ".." + frequencyText(stage.StopFrequency)
              << QString::fromStdString(stage.SweepModeLog ? StrLog : StrLin)
              << QString::number(stage.PointsPerSweep) + " " + QString::fromStdString(StrFootPoints);
    }
    items << QString::fromStdString(ShownValueWithUnit(StrUnitVoltPP, true, 6, config.Voltage))
          << footItem(StrFootGrounded, config.Grounded) << footItem(StrFootShorted, config.ShortCircuited)
          << footItem(StrFootTap, config.TapPosition)
          << footItem(StrFootZeroCal, YesNoText(config.ZeroCalibration != 0));
    // The note lines are strung together into one foot item. Without notes the label still
    // appears, with nothing after it.
    std::string notes;
    for (const std::string& line : config.Notes)
        notes += line;
    items << footItem(StrFootNotes, notes);
    RepChart->AddFootLines(label, items, clear);
}
