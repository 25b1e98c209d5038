// The analysis report: one image per chosen display with every used curve, drawn on the axes the
// analysis page last showed.
#include <QCheckBox>
#include <cmath>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/texthelpers.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/measurement/measurementcharts.h"
#include "ui/report/reportdisplays.h"
#include "ui/report/reportwin.h"

namespace {

// Passed to beginGenerating, which is where the analysis report's top margin takes effect; the
// measurement report hands over its own value.
constexpr int kAnalysisTopMargin = 4;
// Legend titles are padded on the right to this width, so "A" becomes "A" and five spaces, and
// "Diff" gets two.
constexpr std::size_t kLegendWidth = 6;

}  // namespace

// The order must match the report display numbers, because SaveAnalysisImage indexes this array
// with the same number it uses for ChartPara and ReportDisplays: magnitude, phase, impedance,
// admittance, ratio.
std::array<QCheckBox*, 5> TReportWin::diagramBoxes() const {
    return {cbAnaMag, cbAnaPha, cbAnaImp, cbAnaAdm, cbAnaRat};
}

// Draws the images first and writes the report second, because SaveAnalysisImage leaves each file
// name, or an empty one, in the document's ChartPara and the report is then made from that
// document. Returns false without touching the document when beginGenerating yields no folder.
bool TReportWin::GenerateAnalysisReport() {
    std::string folder;
    if (!beginGenerating(folder, kAnalysisTopMargin))
        return false;
    // The curve colours in use apply only under the white scheme. Under another scheme the white
    // scheme's defaults replace them.
    RepChart->SetSeriesColors(ChartBackground == kWhiteScheme ? AnalysisCurveColors
                                                              : DefaultCurveColors[kWhiteScheme]);
    RepChart->ShowTitle(true);

    TAnalysisData& document = analysis();
    std::string magnitudeTitle, phaseTitle;
    document.GetProcessingTitles(magnitudeTitle, phaseTitle);
    // Displays that are not chosen go through the loop as well, since SaveAnalysisImage then
    // clears the name left by an earlier report.
    for (std::int32_t display = rdMagnitude; display <= rdRatio; ++display) {
        // Phase has a title of its own; the other four displays share the magnitude title.
        RepChart->SetTitle(QString::fromStdString(display == rdPhase ? phaseTitle : magnitudeTitle));
        RepChart->repaint();
        SaveAnalysisImage(folder, display);
    }

    TAnalysisReportOptions options;
    options.Comment = cbAnaComment->isChecked();
    options.SourceInfo = cbAnaSource->isChecked();
    options.Setups = cbAnaSetups->isChecked();
    options.DUTInfo = cbAnaDUT->isChecked();
    options.CurveTitles = cbAnaCurve->isChecked();
    // Both callbacks capture document and options by reference, so writeReport has to be done with
    // them before this method returns.
    return writeReport(
        folder, "AnalysisRep.xsl",
        [&](const std::string& path) { return document.SaveReportXml(path, options); },
        [&](xmlDocPtr xml) { return document.FillReportXml(xml, options); });
}

// Draws one display in two passes. The first collects the slots to show with their legend and foot
// texts, which settles the chart height; the second adds the points, and then the image is saved.
// The outcome is left in para.ImageFile, where an empty name means there is no image. The display
// number must be a valid index into the five-element arrays.
void TReportWin::SaveAnalysisImage(const std::string& folder, std::int32_t display) {
    TAnalysisData& document = analysis();
    TChartPara& para = document.ChartPara[static_cast<std::size_t>(display)];
    const TCurveArray& curves = document.Curves;
    if (!diagramBoxes()[static_cast<std::size_t>(display)]->isChecked()) {
        para.ImageFile.clear();
        return;
    }
    const TReportDisplay& kind = ReportDisplays[static_cast<std::size_t>(display)];
    // The one chart serves all displays, so what the previous image showed is hidden and emptied
    // first.
    RepChart->SetAllSeriesVisible(false);
    RepChart->ClearAllSeries();
    RepChart->SetLeftAxisTitle(QString::fromStdString(*kind.LeftTitle));
    RepChart->SetBottomAxisTitle(QString::fromStdString(StrAxisFrequency));
    RepChart->RestoreLeftAxis(para);
    RepChart->RestoreBottomAxis(para, curves.GetMinStartFrequency(), curves.GetMaxStopFrequency());
    setChartSize(kChartWidth, kChartHeight);
    RepChart->repaint();

    std::vector<std::int32_t> included;
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
        // Coherence has no phase curve. Slots count from 1, hence the inclusive bound.
        if (!curves.IsUsed(slot) ||
            (curves.GetCurveType(slot) == TCurveType::Coherence && display == rdPhase))
            continue;
        // Taken before push_back, while empty still means that no curve came earlier. It is passed
        // on as the clear flag, so the first curve replaces the previous image's foot and later
        // ones add to it.
        const bool first = included.empty();
        included.push_back(slot);
        RepChart->SetSeriesVisible(slot, true);
        RepChart->SetSeriesTitle(slot, QString::fromStdString(PadRight(curves.GetTitle(slot), kLegendWidth)));
        switch (curves.GetCurveType(slot)) {
            case TCurveType::Measurement:
                AddMeasurementFoot(QString::fromStdString(curves.GetTitle(slot)), curves.GetMeasurement(slot),
                                   first);
                break;
            case TCurveType::Difference:
                AddDifferenceFoot(slot, first);
                break;
            case TCurveType::Coherence:
                AddCoherenceFoot(slot, first);
                break;
        }
    }
    // Reached with no used curve, or in the phase display when only Coherence curves are used. The
    // right axis has not been touched yet, so nothing needs to be put back.
    if (included.empty()) {
        para.ImageFile.clear();
        return;
    }
    RepChart->repaint();
    // The plot keeps its size whatever room the title, legend and foot take.
    setChartSize(kChartWidth, kChartHeight + RepChart->TextRowsHeight());
    RepChart->repaint();

    for (const std::int32_t slot : included) {
        // A NaN or infinite value is entered as a gap at its frequency instead of being dropped,
        // so the break in the curve stays visible.
        const auto add = [&](double frequency, double value, double factor) {
            if (std::isfinite(value))
                RepChart->AddPoint(slot, frequency, value * factor);
            else
                RepChart->AddGapPoint(slot, frequency, 0.0);
        };
        switch (curves.GetCurveType(slot)) {
            case TCurveType::Measurement: {
                const TMeasurementData& measurement = curves.GetMeasurement(slot);
                for (std::int32_t i = 0; i < measurement.GetPointCount(); ++i) {
                    const TData& point = *measurement.GetPoint(i);
                    add(point.Frequency, ReportValue(point, display), kind.Factor);
                }
                break;
            }
            case TCurveType::Difference: {
                const TDataSeries& result = curves.GetResult(slot);
                for (std::int32_t i = 0; i < result.GetCount(); ++i) {
                    const TData& point = *result.GetPoint(i);
                    // The value goes in unscaled with the factor and the limit beside it. With a
                    // limit of 1.0, 1.5 and -2.0 are marked while 0.9 and 0.3 are not, so the size
                    // counts and not the sign.
                    PlotDifferencePoint(*RepChart, slot, point.Frequency, ReportValue(point, display),
                                        kind.Factor, curves.GetLimitFlag(slot, display),
                                        curves.GetLimitValue(slot, display));
                }
                break;
            }
            case TCurveType::Coherence: {
                // Shown only when a Coherence curve is really drawn; the slot is moved to that
                // axis before its points are added.
                RepChart->ShowRightAxis(true);
                RepChart->UseRightAxis(slot);
                const TDataSeries& result = curves.GetResult(slot);
                for (std::int32_t i = 0; i < result.GetCount(); ++i) {
                    const TData& point = *result.GetPoint(i);
                    // Coherence keeps its own scale: the display's factor applies to the left axis
                    // quantity only.
                    add(point.Frequency, ReportValue(point, display), 1.0);
                }
                break;
            }
        }
    }
    // Phase gets a fixed range. The other displays are scaled to their data, so this has to follow
    // the adding of points.
    if (display == rdPhase)
        RepChart->SetLeftAxisRange(-180, 180);
    else
        RepChart->AutoScaleLeftAxis();

    // For magnitude as GIF this gives "AR_M.gif". The name is appended directly to folder, which
    // therefore must end in a separator, and it is withdrawn when saving fails.
    para.ImageFile = "AR" + std::string(kind.Suffix) + imageExtension();
    if (!saveChartImage(folder + para.ImageFile))
        para.ImageFile.clear();
    // Undone only after saving, or the image would lose its right axis. All slots go back to the
    // left axis so that the next display starts from the normal state.
    RepChart->ShowRightAxis(false);
    for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot)
        RepChart->UseLeftAxis(slot);
}

// Gives a foot such as "Diff : [A] - [B]". Both titles go into one arg call, so a "%2" inside the
// first title is not taken for a placeholder.
void TReportWin::AddDifferenceFoot(std::int32_t slot, bool clear) {
    const TCurveArray& curves = analysis().Curves;
    const QString item = QString("[%1] - [%2]")
                             .arg(QString::fromStdString(curves.GetSourceTitle(slot, 1)),
                                  QString::fromStdString(curves.GetSourceTitle(slot, 2)));
    RepChart->AddFootLines(QString::fromStdString(curves.GetTitle(slot)), {item}, clear);
}

// Lists the source titles in brackets, as in "Coh : [A] / [B]". These sources count from 0,
// whereas the two of a Difference curve are numbered 1 and 2.
void TReportWin::AddCoherenceFoot(std::int32_t slot, bool clear) {
    const TCurveArray& curves = analysis().Curves;
    QStringList items;
    for (std::int32_t k = 0; k < curves.GetCoherenceSourceCount(slot); ++k)
        items << "[" + QString::fromStdString(curves.GetCoherenceSourceTitle(slot, k)) + "]";
    RepChart->AddFootLines(QString::fromStdString(curves.GetTitle(slot)), items, clear);
}
