// Showing a measurement: its fields, its curves and the five charts' set-up.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/base/datestamps.h"
#include "core/base/messages.h"
#include "core/base/units.h"
#include "core/document/testdata.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/chart/displaysettings.h"
#include "ui/common/widgettext.h"
#include "ui/measurement/fieldtext.h"
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/measurementcharts.h"

namespace {

// Qt reports a widget as visible only when its ancestors are visible too, so a chart on a hidden
// page does not pass.
bool canTakeFocus(const QWidget& widget) {
    return widget.isVisible() && widget.isEnabled();
}

}  // namespace

void TMeasHisPanel::InitCharts() {
    // The axes are set up first, because showing the upper chart may scale it at once.
    SetupMeasurementCharts(Charts);
    ShowVariedChart();
    ShowPhaseChart();
}

// The loop covers the four upper charts only; the phase chart at index 4 is switched by
// ShowPhaseChart. A chart that comes into view here may still carry a mark from an earlier plot,
// hence the rescaling afterwards.
void TMeasHisPanel::ShowVariedChart() {
    for (std::size_t i = 0; i < rescalePending_.size(); ++i)
        Charts[i]->setVisible(Charts[i] == variedChart());
    rescalePendingCharts();
}

void TMeasHisPanel::ShowPhaseChart() {
    pnDisplay->ShowPhase(MeasurementDisplayPhase);
}

double TMeasHisPanel::PhaseHeightRatio() const {
    return pnDisplay->Share();
}

// Marks the four upper charts, of which at most the selected one is scaled now. The phase chart
// has no mark, so its left axis keeps its range.
void TMeasHisPanel::RedrawCharts() {
    rescalePending_.fill(true);
    rescalePendingCharts();
}

// A chart out of sight keeps its mark and is scaled when it comes into view.
void TMeasHisPanel::rescalePendingCharts() {
    for (std::size_t i = 0; i < rescalePending_.size(); ++i) {
        // The mark is cleared only after the scaling has been done, so a hidden chart is not
        // forgotten.
        if (rescalePending_[i] && canTakeFocus(*Charts[i])) {
            Charts[i]->AutoScaleLeftAxis();
            rescalePending_[i] = false;
        }
    }
}

// Updating stays set for the whole refresh, so that filling the fields is not taken for user
// input. Without a measurement the fields are emptied and disabled and curve 1 is removed from the
// charts, leaving nothing of the previous one on view.
void TMeasHisPanel::ShowCurrentMeasurement() {
    const bool previous = Updating.Begin();
    ShownMeasurement_ = Document_ ? Document_->GetMeasurement(GetCurrentMeasurementNumber() - 1) : nullptr;
    setFieldsEnabled(ShownMeasurement_ != nullptr);
    if (ShownMeasurement_) {
        showFields(*ShownMeasurement_);
        PlotCurrentMeasurement();
    } else {
        clearFields();
        for (TChartPanel* chart : Charts)
            chart->ClearSeries(1);
    }
    Updating.End(previous);
}

void TMeasHisPanel::showFields(const TMeasurementData& measurement) {
    lblDateTime->setText(WidgetText(DateTimeToDisplayText(measurement.DateTime)));
    cbReport->setChecked(measurement.Report != 0);

    const TMeasConfig& config = measurement.Config;
    // Every sweep mode except -1 gives logarithmic frequency axes. This replaces a scale the user
    // chose by clicking, each time a measurement is shown.
    setBottomAxesLog(config.GetSweepMode() != -1);
    for (TChartPanel* chart : Charts)
        chart->SetBottomAxisRange(config.GetStartFrequency(), config.GetStopFrequency());

    edSrc->setText(WidgetText(config.SourceConnected));
    edRcv->setText(WidgetText(config.ReceiverConnected));
    edGnd->setText(WidgetText(config.Grounded));
    edSC->setText(WidgetText(config.ShortCircuited));
    edTapPos->setText(WidgetText(config.TapPosition));
    edAmp->setText(WidgetText(ShownValueWithUnit(StrUnitVoltPP, true, 6, config.Voltage)));
    edSweepPnts->setText(QString::number(config.GetTotalPoints()));
    edSweepMode->setText(WidgetText(config.GetSweepModeText()));
    edWithCal->setText(WidgetText(YesNoText(config.ZeroCalibration != 0)));
    memNotes->setPlainText(LinesToWidgetText(config.Notes));

    const TMeasInfo& info = measurement.Info;
    edOperator->setText(WidgetText(info.Operator));
    edSupervisor->setText(WidgetText(info.Supervisor));
    edJobNr->setText(WidgetText(info.JobNumber));
    showConditions(measurement);
}

// Used for the first display and again after an edit, when the user sees the stored value rather
// than the typed text. Both temperatures share one unit, so they are rewritten together.
void TMeasHisPanel::showConditions(const TMeasurementData& measurement) {
    const TMeasInfo& info = measurement.Info;
    edTempOil->setText(WidgetText(ShownValueWithUnit(info.TemperatureUnit, false, 4, info.OilTemperature)));
    edTemp->setText(WidgetText(ShownValueWithUnit(info.TemperatureUnit, false, 4, info.AmbientTemperature)));
    edHumi->setText(WidgetText(ShownValueWithUnit("%", false, 3, info.AmbientHumidity)));
}

void TMeasHisPanel::clearFields() {
    lblDateTime->clear();
    cbReport->setChecked(false);
    for (QLineEdit* edit : lineFields())
        edit->clear();
    memNotes->clear();
}

// Clearing and enabling both walk this list, so a new line edit has to be added here and the array
// size raised. The notes are a different widget type and are handled separately.
std::array<QLineEdit*, 15> TMeasHisPanel::lineFields() const {
    return {edTempOil, edTemp,      edHumi,      edSrc,     edRcv,      edGnd,        edSC,   edTapPos,
            edAmp,     edSweepPnts, edSweepMode, edWithCal, edOperator, edSupervisor, edJobNr};
}

void TMeasHisPanel::setFieldsEnabled(bool on) {
    for (QLineEdit* edit : lineFields())
        edit->setEnabled(on);
    memNotes->setEnabled(on);
}

void TMeasHisPanel::setBottomAxesLog(bool on) {
    for (TChartPanel* chart : Charts)
        chart->SetBottomAxisLog(on);
}

// The points must be in the charts before RedrawCharts runs, since the automatic scaling works on
// the plotted curve.
void TMeasHisPanel::PlotCurrentMeasurement() {
    if (ShownMeasurement_) {
        PlotMeasurementSeries(Charts, ShownMeasurement_->Series);
    } else {
        for (TChartPanel* chart : Charts)
            chart->ClearSeries(1);
    }
    RedrawCharts();
}

TChartPanel* TMeasHisPanel::variedChart() const {
    // Larger settings are clamped to the last upper chart: 2 selects admittance, while 6 gives 3,
    // the ratio. The phase chart can therefore not be picked here.
    return Charts[std::min<std::size_t>(MeasurementDisplay, Ratio)];
}

// The answer follows MeasurementDisplay at the time of the call, even if ShowVariedChart has not
// yet brought that chart into view.
bool TMeasHisPanel::IsVariedLeftAxisLog() const {
    return variedChart()->IsLeftAxisLog();
}

bool TMeasHisPanel::IsVariedBottomAxisLog() const {
    return variedChart()->IsBottomAxisLog();
}

bool TMeasHisPanel::IsPhaseLeftAxisLog() const {
    return Charts[Phase]->IsLeftAxisLog();
}

bool TMeasHisPanel::IsPhaseBottomAxisLog() const {
    return Charts[Phase]->IsBottomAxisLog();
}
