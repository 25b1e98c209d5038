// The page's runs: Start, Pause/Continue and Stop executed, the manual and the sequence run, the
// saving rule at the end of a run, and the live charts while one goes on.
#include <QTabWidget>
#include <optional>
#include <string>

#include "core/base/instrumentserial.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/document/measconfig.h"
#include "core/document/measinfo.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/measurement.h"
#include "core/sweep/runmode.h"
#include "core/sweep/runseries.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/windowdialogs.h"
#include "ui/measurement/measpromptwin.h"
#include "ui/measurement/measurementpanel.h"

void TMeasurementPanel::executeCommand(std::uint32_t command) {
    switch (command) {
        case kMeasureStart:
            // A Start from a handler the pump runs would take over the run being awaited.
            if (runActive_ || !TestData)
                return;
            if (pcMain->currentIndex() != ManualTab && pcMain->currentIndex() != SequenceTab)
                return;
            // Answered Yes but not saved: starting would count the unsaved ones as saved.
            if (!TestData->AskSaveNewMeasurements())
                return;
            if (pcMain->currentIndex() == ManualTab)
                RunManual();
            else
                RunSequence();
            break;
        case kMeasurePause: {
            if (!DevThread)
                return;
            const std::uint8_t state = DevThread->GetState();
            if (state == kStatePaused) {
                DevThread->RequestContinue(true);
            } else if (SweepAdvancing(state)) {
                // The thread keeps the request until the next point it may pause at; the press is
                // shown as taken until then.
                DevThread->RequestPause(true);
                pausing_ = true;
                UpdateControls();
            }
            break;
        }
        case kMeasureStop:
            if (DevThread)
                DevThread->RequestStop(true);
            break;
        default:
            break;
    }
}

std::uint8_t TMeasurementPanel::runRecord(const TMeasConfig& config) {
    TestData->AddMeasurement(*measInfo_, config);
    ++TestData->NewMeasurementCount;
    CurrentMeasurement = TestData->GetLastMeasurement();
    CurrentMeasurement->InstrumentSN.clear();
    BroadcastMessage(WM_MEAS_RECORD, kRecordAppended, 0);
    TMeasPromptWin prompt(window());
    TMeasurement measurement(prompt, *Pump);
    return measurement.RunMeasurement();
}

void TMeasurementPanel::RunManual() {
    if (runActive_ || !TestData)
        return;
    runActive_ = true;
    sequenceRun_ = false;
    TestData->NewMeasurementCount = 0;
    const std::uint8_t result = runRecord(*measConfig_);
    runActive_ = false;
    BroadcastMessage(WM_RUN_DONE, kSingleRunEnded, result);
}

void TMeasurementPanel::RunSequence() {
    if (runActive_ || !TestData)
        return;
    if (TestData->GetSequenceCount() == 0) {
        UiDialogs().ShowMessage(TMessageKind::Warning, StrCreateSeqFirst);
        return;
    }
    runActive_ = true;
    sequenceRun_ = true;
    TestData->NewMeasurementCount = 0;
    std::uint8_t result = kResultDone;
    // The grid stays editable during the runs, so the items are looked up afresh for each.
    for (std::int32_t i = 0; result == kResultDone && i < TestData->GetSequenceCount(); ++i) {
        const TSequenceItem* item = TestData->Sequence.GetItem(i);
        if (!item->Enabled)
            continue;
        result = runRecord(item->Config);
        BroadcastMessage(WM_RUN_DONE, kSequenceStepEnded, result);
    }
    runActive_ = false;
    BroadcastMessage(WM_RUN_DONE, kSequenceEnded, result);
}

void TMeasurementPanel::endOfRun(std::uint8_t result) {
    if (!TestData)
        return;
    // Only the run's own record goes: the history may have deleted it already, and the last
    // record of the list would then be an older, saved one.
    if (result != kResultDone) {
        const std::int32_t index = TestData->IndexOfMeasurement(CurrentMeasurement);
        if (index >= 0) {
            TestData->DeleteMeasurement(index);
            BroadcastMessage(WM_TEST_CHANGED, kTestListChanged, 0);
        }
    }
    if (TestData->NewMeasurementCount > 0) {
        switch (savingProcess_) {
            case AskForSave: {
                const std::string& question = !sequenceRun_              ? StrMeasDoneSave
                                              : result == kResultDone ? StrAllMeasDoneSave
                                                                      : StrPreMeasAvailSave;
                if (UiDialogs().AskYesNo(TMessageKind::Confirmation, question))
                    TestData->Save();
                break;
            }
            case AutoSave:
                TestData->Save();
                break;
            default:
                while (TestData->NewMeasurementCount > 0 && TestData->GetMeasurementCount() > 0)
                    TestData->DeleteLastMeasurement();
                TestData->NewMeasurementCount = 0;
                BroadcastMessage(WM_TEST_CHANGED, kTestListChanged, 0);
                break;
        }
    }
    const bool recordKept = result == kResultDone && CurrentMeasurement;
    BroadcastMessage(WM_MEAS_RECORD, recordKept ? kRecordAppended : kRecordsDropped, 0);
}

void TMeasurementPanel::deviceReady(std::uint32_t serialNumber, std::uint8_t mode) {
    runMode_ = mode;
    if (mode != kRunZeroCalibration && mode != kRunMeasurement)
        return;
    InstrumentSerial = std::to_string(serialNumber);
    if (CurrentMeasurement)
        CurrentMeasurement->InstrumentSN = InstrumentSerial;
}

void TMeasurementPanel::prepareLiveCharts() {
    clearLiveCurves();
    chartTags_.fill(1);
    const std::optional<TRunSweep> sweep = RunSweep(runMode_);
    for (TChartPanel* chart : Charts) {
        if (sweep)
            chart->SetBottomAxisRange(sweep->Start, sweep->Stop);
        chart->SetBottomAxisLog(!sweep || sweep->Logarithmic);
    }
    for (std::size_t i = 0; i < PhaseChart; ++i)
        Charts[i]->SetLeftAxisAutomatic(true);
    // Through the tab control, so that the tab change is broadcast as for a click.
    pcMain->setCurrentIndex(DisplayTab);
}

void TMeasurementPanel::plotStoredPoint(std::uint8_t series, std::int32_t index) {
    const TDataSeries* stored = RunSeries(static_cast<std::uint8_t>(series - kFactoryPointStored + 1));
    const TData* point = stored ? stored->GetPoint(index) : nullptr;
    if (!point)
        return;
    PlotMeasurementPoint(Charts, *point);
    liveScaleCheck();
}

void TMeasurementPanel::replotSeries(std::uint8_t series) {
    if (const TDataSeries* stored = RunSeries(series))
        PlotMeasurementSeries(Charts, *stored);
}

void TMeasurementPanel::liveScaleCheck() {
    for (std::size_t i = 0; i < PhaseChart; ++i)
        LiveScaleCheck(*Charts[i], 1, chartTags_[i]);
}

void TMeasurementPanel::runDone(std::uint8_t command, std::uint8_t result) {
    if (command >= kFactorySeriesDone && command <= kMeasurementSeriesDone)
        replotSeries(command);
    else if (command == kSingleRunEnded || command == kSequenceEnded)
        endOfRun(result);
    chartTags_.fill(2);
    rescaleMarkedCharts();
}
