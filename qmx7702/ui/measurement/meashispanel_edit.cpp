// What the user changes: field edits, deletion, report flags, the charts' frequency scale and the
// phase chart's share of the height.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSplitter>
#include <cmath>
#include <string>

#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/base/units.h"
#include "core/base/valuehelpers.h"
#include "core/document/testdata.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/windowdialogs.h"
#include "ui/measurement/meashispanel.h"

namespace {

const std::string Celsius = "\u00B0C";
const std::string Fahrenheit = "\u00B0F";

bool sameText(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

std::string fieldText(const QLineEdit* edit) {
    return edit->text().toStdString();
}

std::vector<std::string> noteLines(const QPlainTextEdit* memo) {
    std::vector<std::string> lines;
    const QString text = memo->toPlainText();
    if (!text.isEmpty()) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            lines.push_back(line.toStdString());
    }
    return lines;
}

}  // namespace

TMeasurementData* TMeasHisPanel::editableMeasurement() const {
    if (!Document_ || !ShownMeasurement_)
        return nullptr;
    for (std::int32_t i = 0; i < Document_->GetMeasurementCount(); ++i) {
        if (Document_->GetMeasurement(i) == ShownMeasurement_)
            return ShownMeasurement_;
    }
    return nullptr;
}

void TMeasHisPanel::fieldExit(QObject* field) {
    TMeasurementData* measurement = editableMeasurement();
    if (Mode_ != EditMode || Updating.IsSet() || !measurement)
        return;
    if (field == edTempOil || field == edTemp)
        temperatureExit(*measurement, field == edTempOil);
    else if (field == edHumi)
        humidityExit(*measurement);
    else
        textsExit(*measurement);
}

void TMeasHisPanel::textsExit(TMeasurementData& measurement) {
    TMeasConfig& config = measurement.Config;
    config.SourceConnected = fieldText(edSrc);
    config.ReceiverConnected = fieldText(edRcv);
    config.Grounded = fieldText(edGnd);
    config.ShortCircuited = fieldText(edSC);
    config.TapPosition = fieldText(edTapPos);
    config.Notes = noteLines(memNotes);
    TMeasInfo& info = measurement.Info;
    info.Operator = fieldText(edOperator);
    info.Supervisor = fieldText(edSupervisor);
    info.JobNumber = fieldText(edJobNr);
    Document_->AutoSavePending = 1;
}

// A temperature typed in the other unit switches the measurement to that unit: the other
// temperature is converted, so that both stay in one unit.
void TMeasHisPanel::temperatureExit(TMeasurementData& measurement, bool oil) {
    TMeasInfo& info = measurement.Info;
    const TDoubleUnit typed = ParseValueWithUnit(fieldText(oil ? edTempOil : edTemp));
    (oil ? info.OilTemperature : info.AmbientTemperature) = typed.Value;
    double& other = oil ? info.AmbientTemperature : info.OilTemperature;
    const bool celsius = sameText(typed.UnitText, Celsius);
    const bool fahrenheit = sameText(typed.UnitText, Fahrenheit);
    if ((celsius || fahrenheit) && !sameText(typed.UnitText, info.TemperatureUnit)) {
        other = celsius ? FahrenheitToCelsius(other) : CelsiusToFahrenheit(other);
        // Kept in its usual spelling: exports compare the unit exactly.
        info.TemperatureUnit = celsius ? Celsius : Fahrenheit;
    }
    const bool previous = Updating.Begin();
    showConditions(measurement);
    Updating.End(previous);
    Document_->AutoSavePending = 1;
}

void TMeasHisPanel::humidityExit(TMeasurementData& measurement) {
    measurement.Info.AmbientHumidity = ParseValueWithUnit(fieldText(edHumi)).Value;
    const bool previous = Updating.Begin();
    showConditions(measurement);
    Updating.End(previous);
    Document_->AutoSavePending = 1;
}

void TMeasHisPanel::btnDeleteClick() {
    TMeasurementData* measurement = editableMeasurement();
    if (Mode_ != EditMode || !measurement)
        return;
    if (!UiDialogs().AskYesNo(TMessageKind::Warning, StrDelCrvFmFile))
        return;
    // Nothing may reach the deleted record before the list is shown again.
    ShownMeasurement_ = nullptr;
    if (CurrentMeasurement == measurement)
        CurrentMeasurement = nullptr;
    Document_->DeleteMeasurement(GetCurrentMeasurementNumber() - 1);
    Document_->AutoSavePending = 1;
    BroadcastMessage(WM_TEST_CHANGED, 2, 0);
}

void TMeasHisPanel::cbReportClick() {
    if (TMeasurementData* measurement = editableMeasurement())
        measurement->Report = cbReport->isChecked() ? 1 : 0;
}

void TMeasHisPanel::SetAllReportFlags(bool on) {
    if (!Document_)
        return;
    for (std::int32_t i = 0; i < Document_->GetMeasurementCount(); ++i)
        Document_->GetMeasurement(i)->Report = on ? 1 : 0;
    if (editableMeasurement())
        cbReport->setChecked(on);
}

// The five charts share one frequency scale.
void TMeasHisPanel::bottomAxisClicked(TChartIndex index) {
    const bool logarithmic = !Charts[index]->IsBottomAxisLog();
    for (TChartPanel* chart : Charts)
        chart->SetBottomAxisLog(logarithmic);
}

void TMeasHisPanel::phaseSplitterMoved() {
    if (pnDisplay->height() > 0)
        PhaseHeightRatio_ = static_cast<double>(Charts[Phase]->height()) / pnDisplay->height();
}

void TMeasHisPanel::applyPhaseHeight() {
    if (Charts[Phase]->isHidden() || pnDisplay->height() <= 0)
        return;
    const int area = pnDisplay->height();
    const int phase = static_cast<int>(std::nearbyint(area * PhaseHeightRatio_));
    pnDisplay->setSizes({std::max(0, area - pnDisplay->handleWidth() - phase), phase});
}
