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
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/measurementcharts.h"

namespace {

QString widgetText(const std::string& text) {
    return QString::fromStdString(text);
}

bool canTakeFocus(const QWidget& widget) {
    return widget.isVisible() && widget.isEnabled();
}

}  // namespace

void TMeasHisPanel::InitCharts() {
    SetupMeasurementCharts(Charts);
    ShowVariedChart();
    ShowPhaseChart();
}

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

void TMeasHisPanel::RedrawCharts() {
    rescalePending_.fill(true);
    rescalePendingCharts();
}

// A chart out of sight keeps its mark and is scaled when it comes into view.
void TMeasHisPanel::rescalePendingCharts() {
    for (std::size_t i = 0; i < rescalePending_.size(); ++i) {
        if (rescalePending_[i] && canTakeFocus(*Charts[i])) {
            Charts[i]->AutoScaleLeftAxis();
            rescalePending_[i] = false;
        }
    }
}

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
    lblDateTime->setText(widgetText(DateTimeToDisplayText(measurement.DateTime)));
    cbReport->setChecked(measurement.Report != 0);

    const TMeasConfig& config = measurement.Config;
    setBottomAxesLog(config.GetSweepMode() != -1);
    for (TChartPanel* chart : Charts)
        chart->SetBottomAxisRange(config.GetStartFrequency(), config.GetStopFrequency());

    edSrc->setText(widgetText(config.SourceConnected));
    edRcv->setText(widgetText(config.ReceiverConnected));
    edGnd->setText(widgetText(config.Grounded));
    edSC->setText(widgetText(config.ShortCircuited));
    edTapPos->setText(widgetText(config.TapPosition));
    edAmp->setText(widgetText(ShownValueWithUnit(StrUnitVoltPP, true, 6, config.Voltage)));
    edSweepPnts->setText(QString::number(config.GetTotalPoints()));
    edSweepMode->setText(widgetText(config.GetSweepModeText()));
    edWithCal->setText(widgetText(YesNoText(config.ZeroCalibration != 0)));
    memNotes->setPlainText(LinesToWidgetText(config.Notes));

    const TMeasInfo& info = measurement.Info;
    edOperator->setText(widgetText(info.Operator));
    edSupervisor->setText(widgetText(info.Supervisor));
    edJobNr->setText(widgetText(info.JobNumber));
    showConditions(measurement);
}

void TMeasHisPanel::showConditions(const TMeasurementData& measurement) {
    const TMeasInfo& info = measurement.Info;
    edTempOil->setText(widgetText(ShownValueWithUnit(info.TemperatureUnit, false, 4, info.OilTemperature)));
    edTemp->setText(widgetText(ShownValueWithUnit(info.TemperatureUnit, false, 4, info.AmbientTemperature)));
    edHumi->setText(widgetText(ShownValueWithUnit("%", false, 3, info.AmbientHumidity)));
}

void TMeasHisPanel::clearFields() {
    lblDateTime->clear();
    cbReport->setChecked(false);
    for (QLineEdit* edit : lineFields())
        edit->clear();
    memNotes->clear();
}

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
    return Charts[std::min<std::size_t>(MeasurementDisplay, Ratio)];
}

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
