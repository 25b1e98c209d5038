// The document and the page's own set-up in the Setup, Manual and Options tabs, and what the
// person types there.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <algorithm>
#include <iterator>

#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/units.h"
#include "core/document/measinfo.h"
#include "core/document/setupentry.h"
#include "core/document/testdata.h"
#include "ui/chart/displaysettings.h"
#include "ui/common/widgettext.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/formparts.h"
#include "ui/measurement/fieldtext.h"
#include "ui/measurement/measurementpanel.h"

namespace {

// The start and stop fields both use this, with the same unit, flag and digits that
// showSequenceRow passes for the grid's frequency cells.
QString frequencyText(double value) {
    return WidgetText(ShownValueWithUnit(StrUnitHz, true, 6, value));
}

}  // namespace

// Refills the page from TestData, measInfo_ and measConfig_. A document must be loaded, because
// showSetup reads TestData->DUTInfo without testing the pointer.
void TMeasurementPanel::ShowDocument() {
    // Setting texts and cells raises change signals. While updating_ is set, fieldExit and the
    // grid's itemChanged handler return at once, so the refill is not taken for typing. The
    // earlier state is kept and handed back to End, which lets the methods called here use the
    // same guard without lifting this one early.
    const bool previous = updating_.Begin();
    UpdateControls();
    showSetup();
    showManual();
    FillSequenceGrid();
    updating_.End(previous);
}

// Overwrites the contents of the page's own objects and leaves the pointers as they are. The
// device fields and the sequence grid are not redrawn, since they show TestData, which this does
// not touch.
void TMeasurementPanel::SetOwnSetup(const TMeasInfo& info, const TMeasConfig& config) {
    *measInfo_ = info;
    *measConfig_ = config;
    const bool previous = updating_.Begin();
    showOwnInformation();
    showManual();
    updating_.End(previous);
}

// Reading counterpart of dutExit. A new device field has to be added here, in dutExit and in
// isDutField: without the first it would not be shown, without the others what is typed there
// would not be stored.
void TMeasurementPanel::showSetup() {
    const TDUTInfo& dut = TestData->DUTInfo;
    // The table holds pointers to the document's strings, so nothing is copied before setText. The
    // field arrays count from 0 and the document's items from 1: edItemTitle[0] goes with
    // Item1Title.
    const std::pair<QLineEdit*, const std::string*> fields[] = {{edType, &dut.Type},
                                                                {edBuilt, &dut.Built},
                                                                {edSerialNr, &dut.SerialNumber},
                                                                {edManufacturer, &dut.Manufacturer},
                                                                {edDescription, &dut.Description},
                                                                {edUser, &dut.User},
                                                                {edLocation, &dut.Location},
                                                                {edInventoryNr, &dut.InventoryNumber},
                                                                {edItemTitle[0], &dut.Item1Title},
                                                                {edItemContent[0], &dut.Item1Content},
                                                                {edItemTitle[1], &dut.Item2Title},
                                                                {edItemContent[1], &dut.Item2Content},
                                                                {edItemTitle[2], &dut.Item3Title},
                                                                {edItemContent[2], &dut.Item3Content},
                                                                {edItemTitle[3], &dut.Item4Title},
                                                                {edItemContent[3], &dut.Item4Content}};
    for (const auto& [edit, text] : fields)
        edit->setText(WidgetText(*text));
    memDUTNotes->setPlainText(LinesToWidgetText(dut.Notes));
    showOwnInformation();
}

// These fields belong to the page's measInfo_, which runRecord hands to every new measurement, and
// not to the document's device data.
void TMeasurementPanel::showOwnInformation() {
    edOperator->setText(WidgetText(measInfo_->Operator));
    edSupervisor->setText(WidgetText(measInfo_->Supervisor));
    edJobNr->setText(WidgetText(measInfo_->JobNumber));
    showConditions();
}

// Kept apart from the other information because fieldExit calls it after a temperature or humidity
// entry, to replace the typed text with the stored value in its usual format. It sets the guard
// itself, as that caller has not.
void TMeasurementPanel::showConditions() {
    const bool previous = updating_.Begin();
    const TMeasInfo& info = *measInfo_;
    // Both temperatures share one TemperatureUnit, so both are redrawn even when just one of them
    // was typed.
    edTempOil->setText(WidgetText(ShownValueWithUnit(info.TemperatureUnit, false, 4, info.OilTemperature)));
    edTemp->setText(WidgetText(ShownValueWithUnit(info.TemperatureUnit, false, 4, info.AmbientTemperature)));
    edHumi->setText(WidgetText(ShownValueWithUnit("%", false, 3, info.AmbientHumidity)));
    updating_.End(previous);
}

// Shows what measConfig_ really holds. The entry, click and default handlers call it after
// changing the set-up, so a field ends up with the stored value and not with the text as typed.
void TMeasurementPanel::showManual() {
    const bool previous = updating_.Begin();
    const TMeasConfig& config = *measConfig_;
    edStartFreq->setText(frequencyText(config.GetStartFrequency()));
    edStopFreq->setText(frequencyText(config.GetStopFrequency()));
    edSweepMode->setText(WidgetText(config.GetSweepModeText()));
    edSweepPoints->setText(QString::number(config.GetTotalPoints()));
    edAmplitude->setText(WidgetText(ShownValueWithUnit(StrUnitVoltPP, true, 6, config.Voltage)));
    // In multi-stage mode these belong to the stage editor, which a click opens.
    for (QLineEdit* field : {edStartFreq, edStopFreq, edSweepPoints}) {
        // Read-only state, colour and cursor are set for both modes on every call, so that going
        // back to single stage makes the three fields editable again.
        field->setReadOnly(settingsMultiStage_);
        SetFieldColour(field, settingsMultiStage_);
        field->setCursor(settingsMultiStage_ ? Qt::PointingHandCursor : Qt::IBeamCursor);
    }
    edSource->setText(WidgetText(config.SourceConnected));
    edReceiver->setText(WidgetText(config.ReceiverConnected));
    edGrounded->setText(WidgetText(config.Grounded));
    edShorted->setText(WidgetText(config.ShortCircuited));
    edTapPos->setText(WidgetText(config.TapPosition));
    memManualNotes->setPlainText(LinesToWidgetText(config.Notes));
    (config.ZeroCalibration ? rbZeroCalYes : rbZeroCalNo)->setChecked(true);
    showZeroCalibration();
    updating_.End(previous);
}

// zeroCalCaptions_ carries the captions for both states in one string, divided by the currency
// sign; index 1 is asked for with zero calibration on, index 0 with it off.
void TMeasurementPanel::showZeroCalibration() {
    lblZeroCal->setText(WidgetText(
        SelectCaptionItem(zeroCalCaptions_.toStdString(), measConfig_->ZeroCalibration ? 1 : 0, "\u00A4")));
}

// Stores the field just left in the object that owns it: operator, supervisor, job and conditions
// in measInfo_, device fields in TestData, everything else through manualExit to measConfig_.
// Nothing is stored while the page itself is filling its fields or when no document is loaded.
void TMeasurementPanel::fieldExit(QObject* field) {
    if (updating_.IsSet() || !TestData)
        return;
    TMeasInfo& info = *measInfo_;
    if (field == edOperator) {
        info.Operator = FieldText(edOperator);
    } else if (field == edSupervisor) {
        info.Supervisor = FieldText(edSupervisor);
    } else if (field == edJobNr) {
        info.JobNumber = FieldText(edJobNr);
    } else if (field == edTemp || field == edTempOil) {
        // The condition above has narrowed the field to one of two line edits, which is what makes
        // the static cast valid. The first argument is true for the oil temperature and false for
        // the ambient one.
        info.EnterTemperature(field == edTempOil, FieldText(static_cast<QLineEdit*>(field)));
        showConditions();
    } else if (field == edHumi) {
        // Just the number is kept. A unit typed with it is dropped, and showConditions writes the
        // value back with the percent sign.
        info.AmbientHumidity = ParseValueWithUnit(FieldText(edHumi)).Value;
        showConditions();
    } else if (isDutField(field)) {
        dutExit();
    } else {
        manualExit(field);
    }
}

// Compares object identity, so notes box and line edits can share one list. A device field missing
// here would fall through to manualExit, which matches none of its own fields and drops the text
// silently.
bool TMeasurementPanel::isDutField(const QObject* field) const {
    const QObject* const fields[] = {edType,           edBuilt,          edSerialNr,       edManufacturer,
                                     edDescription,    edUser,           edLocation,       edInventoryNr,
                                     edItemTitle[0],   edItemTitle[1],   edItemTitle[2],   edItemTitle[3],
                                     edItemContent[0], edItemContent[1], edItemContent[2], edItemContent[3],
                                     memDUTNotes};
    return std::find(std::begin(fields), std::end(fields), field) != std::end(fields);
}

// Stores all seventeen device fields whichever one was left, so the caller need not say which.
// This relies on showSetup having filled them from the same document; otherwise leaving one field
// would overwrite the other sixteen with stale text.
void TMeasurementPanel::dutExit() {
    TDUTInfo& dut = TestData->DUTInfo;
    dut.Type = FieldText(edType);
    dut.Built = FieldText(edBuilt);
    dut.SerialNumber = FieldText(edSerialNr);
    dut.Manufacturer = FieldText(edManufacturer);
    dut.Description = FieldText(edDescription);
    dut.User = FieldText(edUser);
    dut.Location = FieldText(edLocation);
    dut.InventoryNumber = FieldText(edInventoryNr);
    // Row i belongs to edItemTitle[i] and edItemContent[i]. The loop runs to the size of the
    // widget array, so the table needs at least as many rows.
    std::string* const items[][2] = {{&dut.Item1Title, &dut.Item1Content},
                                     {&dut.Item2Title, &dut.Item2Content},
                                     {&dut.Item3Title, &dut.Item3Content},
                                     {&dut.Item4Title, &dut.Item4Content}};
    for (std::size_t i = 0; i < edItemTitle.size(); ++i) {
        *items[i][0] = FieldText(edItemTitle[i]);
        *items[i][1] = FieldText(edItemContent[i]);
    }
    dut.Notes = WidgetTextToLines(memDUTNotes->toPlainText());
    // Set on every exit from a device field, without comparing old and new text.
    TestData->AutoSavePending = 1;
}

// Sweep and amplitude entries are interpreted by the Enter functions and then shown again; the
// terminal texts, tap position and notes are stored as typed and need no redraw.
void TMeasurementPanel::manualExit(QObject* field) {
    TMeasConfig& config = *measConfig_;
    if (field == edStartFreq || field == edStopFreq || field == edSweepPoints || field == edAmplitude) {
        // In multi-stage mode the sweep fields belong to the stage editor; they are only shown again.
        if (field == edAmplitude)
            EnterVoltage(config, FieldText(edAmplitude));
        else if (!settingsMultiStage_ && field == edStartFreq)
            EnterStartFrequency(config, FieldText(edStartFreq));
        else if (!settingsMultiStage_ && field == edStopFreq)
            EnterStopFrequency(config, FieldText(edStopFreq));
        else if (!settingsMultiStage_)
            EnterSweepPoints(config, FieldText(edSweepPoints));
        // Also reached when multi-stage mode stored nothing, which puts the set-up's own values
        // back in the field.
        showManual();
    } else if (field == edSource) {
        config.SourceConnected = FieldText(edSource);
    } else if (field == edReceiver) {
        config.ReceiverConnected = FieldText(edReceiver);
    } else if (field == edGrounded) {
        config.Grounded = FieldText(edGrounded);
    } else if (field == edShorted) {
        config.ShortCircuited = FieldText(edShorted);
    } else if (field == edTapPos) {
        config.TapPosition = FieldText(edTapPos);
    } else if (field == memManualNotes) {
        config.Notes = WidgetTextToLines(memManualNotes->toPlainText());
    }
}

// The numbers are the sequence grid's column numbers for the same values, since SequenceCellAction
// passes its column to EditStages too. In multi-stage mode a click on the stop field calls
// EditStages(2); in single-stage mode it returns, because that field is typed into, and just the
// mode field reacts, by toggling.
void TMeasurementPanel::SweepFieldClick(QLineEdit* field) {
    const std::int32_t column = field == edStartFreq     ? 1
                                : field == edStopFreq    ? 2
                                : field == edSweepMode   ? 3
                                : field == edSweepPoints ? 4
                                                         : 0;
    if (column == 0 || (!settingsMultiStage_ && column != 3))
        return;
    if (settingsMultiStage_)
        measConfig_->EditStages(column);
    else
        ToggleSweepMode(*measConfig_);
    showManual();
}

void TMeasurementPanel::btnDefaultClick() {
    measConfig_->LoadDefaults();
    showManual();
}

// To be called once per page: each further call would add a second set of connections and run the
// handlers twice. The buttons' clicked signal answers the user and not setChecked, so showing a
// state from code does not come back here.
void TMeasurementPanel::connectOptions() {
    // The position in this array is the value stored in MeasurementDisplay, from 0 for rbMagnitude
    // to 3 for rbRatio. Reordering the buttons changes what a stored number selects.
    QRadioButton* const displays[] = {rbMagnitude, rbImpedance, rbAdmittance, rbRatio};
    for (std::uint8_t i = 0; i < 4; ++i) {
        // The index is captured by value, as the loop variable is gone by the time a button is
        // clicked.
        connect(displays[i], &QRadioButton::clicked, this, [this, i] {
            if (updating_.IsSet())
                return;
            MeasurementDisplay = i;
            showDisplayChoice();
        });
    }
    connect(cbPhase, &QCheckBox::clicked, this, [this](bool on) {
        if (updating_.IsSet())
            return;
        MeasurementDisplayPhase = on;
        showDisplayChoice();
    });
    connect(rbMultiStage, &QRadioButton::clicked, this, [this] {
        if (!updating_.IsSet())
            SetMultiStage(true);
    });
    connect(rbSingleStage, &QRadioButton::clicked, this, [this] {
        if (!updating_.IsSet())
            SetMultiStage(false);
    });
    // The position becomes savingProcess_, which endOfRun compares with AskForSave and AutoSave;
    // any other value discards the new measurements. The order has to agree with those constants.
    QRadioButton* const saving[] = {rbAskSave, rbAutoSave, rbNoSave};
    for (std::uint8_t i = 0; i < 3; ++i) {
        connect(saving[i], &QRadioButton::clicked, this, [this, i] {
            if (!updating_.IsSet())
                savingProcess_ = i;
        });
    }
}

// Single stage keeps only the first stage of the page's and every sequence item's set-up; the
// stored measurements keep theirs.
void TMeasurementPanel::SetMultiStage(bool on) {
    // Set before anything else, because setGridEditing and showManual below read it.
    settingsMultiStage_ = on;
    // The button is set from code as well, since CheckMultiStage switches the mode without a
    // click.
    const bool previous = updating_.Begin();
    (on ? rbMultiStage : rbSingleStage)->setChecked(true);
    updating_.End(previous);
    if (!on) {
        // The cut changes the set-ups themselves: choosing multi-stage again does not bring the
        // dropped stages back.
        CutToFirstStage(*measConfig_);
        for (std::int32_t i = 0; i < TestData->GetSequenceCount(); ++i)
            CutToFirstStage(TestData->Sequence.GetItem(i)->Config);
    }
    setGridEditing();
    FillSequenceGrid();
    showManual();
}

// Switches multi-stage mode on when the document needs it, and never off. Once the mode is on, the
// first test returns, so the message is not repeated. Both loops stop at the first multi-stage
// set-up found.
void TMeasurementPanel::CheckMultiStage() {
    if (settingsMultiStage_ || !TestData)
        return;
    bool multiStage = false;
    for (std::int32_t i = 0; i < TestData->GetSequenceCount() && !multiStage; ++i)
        multiStage = TestData->Sequence.GetItem(i)->Config.IsMultiStage();
    // A stored measurement with several stages is enough to switch the mode, even if the whole
    // sequence is single stage.
    for (std::int32_t i = 0; i < TestData->GetMeasurementCount() && !multiStage; ++i)
        multiStage = TestData->GetMeasurement(i)->Config.IsMultiStage();
    if (!multiStage)
        return;
    // The page works in multi-stage mode from here, not only its button: in single-stage mode the
    // grid would edit the first stage of a chain in place.
    SetMultiStage(true);
    UiDialogs().ShowMessage(TMessageKind::Information, StrMultiStageSettings);
}
