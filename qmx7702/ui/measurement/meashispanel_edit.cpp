// What the user changes: field edits, deletion, report flags, the charts' frequency scale and the
// phase chart's share of the height.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <cmath>
#include <string>

#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/base/units.h"
#include "core/document/testdata.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/widgettext.h"
#include "ui/common/windowdialogs.h"
#include "ui/measurement/meashispanel.h"

namespace {

std::string fieldText(const QLineEdit* edit) {
    return edit->text().toStdString();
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
    config.Notes = WidgetTextToLines(memNotes->toPlainText());
    TMeasInfo& info = measurement.Info;
    info.Operator = fieldText(edOperator);
    info.Supervisor = fieldText(edSupervisor);
    info.JobNumber = fieldText(edJobNr);
    Document_->AutoSavePending = 1;
}

void TMeasHisPanel::temperatureExit(TMeasurementData& measurement, bool oil) {
    measurement.Info.EnterTemperature(oil, fieldText(oil ? edTempOil : edTemp));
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
    Document_->DeleteMeasurement(GetCurrentMeasurementNumber() - 1);
    Document_->AutoSavePending = 1;
    BroadcastMessage(WM_TEST_CHANGED, kTestListChanged, 0);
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
