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
#include "ui/measurement/fieldtext.h"
#include "ui/measurement/meashispanel.h"

// The stored pointer is only compared with the document's current records and not followed, so a
// record removed elsewhere yields null instead of a dangling access. The methods that write to the
// shown measurement start with this check.
TMeasurementData* TMeasHisPanel::editableMeasurement() const {
    if (!Document_ || !ShownMeasurement_)
        return nullptr;
    for (std::int32_t i = 0; i < Document_->GetMeasurementCount(); ++i) {
        if (Document_->GetMeasurement(i) == ShownMeasurement_)
            return ShownMeasurement_;
    }
    return nullptr;
}

// Temperature and humidity are parsed and shown again in standard form; leaving one of the
// remaining fields stores the texts as a group. While Updating is set the fields are being filled
// by the program, and storing then could mix the texts of two measurements.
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

// Copies the whole group, whichever field was left, so the fields must already show this very
// measurement.
void TMeasHisPanel::textsExit(TMeasurementData& measurement) {
    TMeasConfig& config = measurement.Config;
    config.SourceConnected = FieldText(edSrc);
    config.ReceiverConnected = FieldText(edRcv);
    config.Grounded = FieldText(edGnd);
    config.ShortCircuited = FieldText(edSC);
    config.TapPosition = FieldText(edTapPos);
    config.Notes = WidgetTextToLines(memNotes->toPlainText());
    TMeasInfo& info = measurement.Info;
    info.Operator = FieldText(edOperator);
    info.Supervisor = FieldText(edSupervisor);
    info.JobNumber = FieldText(edJobNr);
    Document_->AutoSavePending = 1;
}

void TMeasHisPanel::temperatureExit(TMeasurementData& measurement, bool oil) {
    measurement.Info.EnterTemperature(oil, FieldText(oil ? edTempOil : edTemp));
    // Begin hands back the earlier state and End restores it, so a refresh inside another one does
    // not lift the guard too soon.
    const bool previous = Updating.Begin();
    showConditions(measurement);
    Updating.End(previous);
    Document_->AutoSavePending = 1;
}

void TMeasHisPanel::humidityExit(TMeasurementData& measurement) {
    // Only the number is kept. A unit typed with it is dropped, and the field shows "%" again
    // after the refresh.
    measurement.Info.AmbientHumidity = ParseValueWithUnit(FieldText(edHumi)).Value;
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
    // The shown number counts from 1 and the document's index from 0, so measurement 3 is deleted
    // at index 2.
    Document_->DeleteMeasurement(GetCurrentMeasurementNumber() - 1);
    Document_->AutoSavePending = 1;
    // Sent after the deletion, so that receivers find the list already shortened.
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
    // The box belongs to the shown measurement, so it is left alone when there is none.
    if (editableMeasurement())
        cbReport->setChecked(on);
}

// The five charts share one frequency scale.
void TMeasHisPanel::bottomAxisClicked(TChartIndex index) {
    // The clicked chart alone decides the new state: if it was linear, all five become
    // logarithmic, even one that already was.
    const bool logarithmic = !Charts[index]->IsBottomAxisLog();
    for (TChartPanel* chart : Charts)
        chart->SetBottomAxisLog(logarithmic);
}
