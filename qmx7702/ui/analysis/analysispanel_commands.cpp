// The page's seven commands: which are enabled, where their dialogs open, and adding and removing
// curves.
#include <QLabel>
#include <QTabWidget>
#include <string>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/anacurvecohselwin.h"
#include "ui/analysis/anacurvecompselwin.h"
#include "ui/analysis/anacurvecompwin.h"
#include "ui/analysis/anacurvediffselwin.h"
#include "ui/analysis/anacurveprocwin.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/analysispanel.h"
#include "ui/analysis/commonrange.h"
#include "ui/analysis/curveinfowin.h"
#include "ui/analysis/measselwin.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/bitbtn.h"

namespace {

// Sends the state as a message instead of touching the buttons; analysisControl applies it to
// them.
void broadcastEnabled(int command, bool enabled) {
    BroadcastMessage(WM_ANALYSIS_CONTROL, static_cast<std::uint32_t>(command),
                     enabled ? kControlEnable : kControlDisable);
}

// Difference slots that subtract slot or from it, and Coherence slots that list it.
std::vector<std::int32_t> dependantsOf(const TCurveArray& curves, std::int32_t slot) {
    // Unused slots are skipped because removal keeps their data, and their old sources would still
    // match. With a Difference of slots 1 and 2 in slot 4, asking for slot 1 gives {4}. Only
    // direct dependants are found.
    std::vector<std::int32_t> dependants;
    for (std::int32_t other = 1; other <= kCurveSlotCount; ++other) {
        if (other == slot || !curves.IsUsed(other))
            continue;
        const TCurve& curve = curves.GetCurve(other);
        bool depends = false;
        if (curve.CurveType == TCurveType::Difference)
            depends = curve.Source1 == slot || curve.Source2 == slot;
        else if (curve.CurveType == TCurveType::Coherence)
            for (const std::uint16_t source : curve.CoherenceSources)
                depends = depends || source == slot;
        if (depends)
            dependants.push_back(other);
    }
    return dependants;
}

}  // namespace

// Every command needs a display tab, so all are disabled on the voltage tabs. Difference,
// Coherence and Comparison need two measurements to work on, Coherence is not offered on phase,
// where it is not drawn, and Comparison is offered on magnitude alone. Call it after any change of
// tab or of the used slots.
void TAnalysisPanel::UpdateCommands() {
    lblFile->setText(QString::fromStdString(ExtractBaseName(AnalysisData->FileName)));
    const TCurveArray& curves = AnalysisData->Curves;
    const int tab = pcMain->currentIndex();
    const bool display = tab >= MagnitudeTab && tab <= RatioTab;
    const std::int32_t used = curves.GetUsedCount();
    const std::int32_t measurements = curves.GetMeasurementCurveCount();
    broadcastEnabled(AddCurve, display && used < kCurveSlotCount);
    broadcastEnabled(RemoveCurve, display && used > 0);
    broadcastEnabled(Cursors, display && used > 0);
    broadcastEnabled(Difference, display && measurements > 1);
    broadcastEnabled(Coherence, display && tab != PhaseTab && measurements > 1);
    broadcastEnabled(Processing, display && used > 0);
    broadcastEnabled(Comparison, tab == MagnitudeTab && measurements > 1);
}

// Centres the dialog under the button that was pressed, 6 pixels below it. With a button 60 wide
// at x 300 and a dialog 200 wide, x becomes 300 + (60 - 200) / 2 = 230. From the menu there is no
// button to go by, so the dialog opens near the page's top left corner.
void TAnalysisPanel::PlaceDialog(QWidget& dialog, int command, std::uint32_t from) const {
    // The range test keeps the index into Buttons valid.
    if (from == FromButton && command >= AddCurve && command <= Comparison) {
        const TTntBitBtn& button = *Buttons[static_cast<std::size_t>(command - AddCurve)];
        const QPoint topLeft = button.mapToGlobal(QPoint(0, 0));
        dialog.move(topLeft.x() + (button.width() - dialog.width()) / 2, topLeft.y() + button.height() + 6);
    } else {
        const QPoint corner = mapToGlobal(QPoint(0, 0));
        dialog.move(corner.x() + 200, corner.y() + 6);
    }
}

// One message has two uses, told apart by its value: up to kControlEnable it sets a button's
// state, while FromButton or FromMenu runs the command. Those two must therefore stay above
// kControlEnable. The kAnalysis numbers and the page's own command numbers are used
// interchangeably here and must keep equal values.
void TAnalysisPanel::analysisControl(std::uint32_t command, std::uint32_t value) {
    if (command < kAnalysisAddCurve || command > kAnalysisComparison)
        return;
    if (value <= kControlEnable) {
        Buttons[command - kAnalysisAddCurve]->setEnabled(value == kControlEnable);
        return;
    }
    if (value != FromButton && value != FromMenu)
        return;
    if (command == AddCurve)
        addCurve(value);
    else if (command == RemoveCurve)
        removeCurve(value);
    else if (command == Cursors)
        placeCursors(value);
    else if (command == Difference || command == Coherence)
        makeComputedCurve(command, value);
    else if (command == Processing)
        showProcessing(value);
    else if (command == Comparison)
        compareCurves(value);
}

// Asks for the slot first and the measurement second. Nothing is changed until both are chosen, so
// cancelling either dialog leaves the slot as it was.
void TAnalysisPanel::addCurve(std::uint32_t from) {
    PlaceDialog(*curveSelWin_, AddCurve, from);
    const int slot = curveSelWin_->Execute(0, designCaptions_[AddCurve - 1]);
    if (!IsCurveSlot(slot))
        return;
    std::string fileName;
    const TDUTInfo* nameplate = nullptr;
    const TMeasurementData* measurement = nullptr;
    std::int32_t number = 0;
    if (!measSelWin_->Execute(fileName, nameplate, measurement, number) || !nameplate || !measurement)
        return;
    // The slot has to be filled before ProcessAndPlotCurve, which takes the curve's type, title
    // and frequency range from it.
    AnalysisData->Curves.SetMeasurementCurve(slot, fileName, *measurement, number, *nameplate);
    ProcessAndPlotCurve(slot);
    // Sent last, so that receivers find the curve already processed and drawn.
    BroadcastMessage(WM_ANALYSIS_CHANGED, kCurveAdded, 0);
}

void TAnalysisPanel::removeCurve(std::uint32_t from) {
    PlaceDialog(*curveSelWin_, RemoveCurve, from);
    const int slot = curveSelWin_->Execute(1, designCaptions_[RemoveCurve - 1]);
    // No question about dependants is needed here, because they go as well.
    if (slot == TAnaCurveSelWin::AllCurves) {
        for (std::int32_t each = 1; each <= kCurveSlotCount; ++each) {
            // The slot is marked unused before it is hidden, as ShowCurve counts the used
            // Coherence curves to decide on the right axis.
            AnalysisData->Curves.SetUsed(each, false);
            hideSlot(each);
        }
        BroadcastMessage(WM_ANALYSIS_CHANGED, kAllCurvesRemoved, 0);
    } else if (IsCurveSlot(slot)) {
        removeSlot(slot);
        BroadcastMessage(WM_ANALYSIS_CHANGED, kCurveRemoved, 0);
    }
}

// Only Used changes: the slots keep their data.
void TAnalysisPanel::removeSlot(std::int32_t slot) {
    // Difference and Coherence curves built on the slot go with it, after one question covering
    // them all. Cancel returns before any flag has changed. If slot 4 is the difference of 1 and
    // 2, removing slot 1 also removes slot 4.
    TCurveArray& curves = AnalysisData->Curves;
    const std::vector<std::int32_t> dependants = dependantsOf(curves, slot);
    if (!dependants.empty()) {
        if (!UiDialogs().AskOkCancel(TMessageKind::Warning, StrAllAnaCurveRemove))
            return;
        for (const std::int32_t dependant : dependants) {
            curves.SetUsed(dependant, false);
            hideSlot(dependant);
        }
    }
    curves.SetUsed(slot, false);
    hideSlot(slot);
}

// The type can still be read after SetUsed(false), since the slot keeps its data.
void TAnalysisPanel::hideSlot(std::int32_t slot) {
    ShowCurve(slot, false, AnalysisData->Curves.GetCurveType(slot));
}

// Works on the display tabs and for used slots only. When the window returns true the curve is
// shown and plotted again, but neither processed nor scaled, so the axes stay as the user left
// them.
void TAnalysisPanel::ShowCurveInfo(std::int32_t slot) {
    const int tab = pcMain->currentIndex();
    if (!AnalysisData || !IsCurveSlot(slot) || tab < MagnitudeTab || tab > RatioTab)
        return;
    TCurveArray& curves = AnalysisData->Curves;
    if (!curves.IsUsed(slot) || !curveInfoWin_->Execute(curves, slot, tab))
        return;
    ShowCurve(slot, true, curves.GetCurveType(slot));
    plotCurve(slot);
}

void TAnalysisPanel::closeToolWindows() {
    cursorWin_->close();
    procWin_->close();
}

void TAnalysisPanel::showProcessing(std::uint32_t from) {
    if (!AnalysisData)
        return;
    // Closed first, so that a window already open is placed and filled afresh.
    procWin_->close();
    PlaceDialog(*procWin_, Processing, from);
    procWin_->ShowFor(*AnalysisData);
}

// Nothing is calculated here: the picker must have filled the slot with the new curve and its
// result by the time it returns, and plotCurve then draws that result.
void TAnalysisPanel::makeComputedCurve(int command, std::uint32_t from) {
    if (!AnalysisData)
        return;
    TCurveArray& curves = AnalysisData->Curves;
    int slot = 0;
    if (command == Difference) {
        TAnaCurveDiffSelWin picker(curves, *curveSelWin_, this);
        PlaceDialog(picker, command, from);
        slot = picker.Execute();
    } else {
        TAnaCurveCohSelWin picker(curves, *curveSelWin_, this);
        PlaceDialog(picker, command, from);
        slot = picker.Execute();
    }
    // Slots count from 1, so 0 means that no curve was made.
    if (slot == 0)
        return;
    ShowCurve(slot, true, curves.GetCurveType(slot));
    plotCurve(slot);
    markAndScale();
    BroadcastMessage(WM_ANALYSIS_CHANGED, command == Difference ? kDifferenceAdded : kCoherenceAdded, 0);
}

// Only reads the curves: the outcome appears in its own window, and no slot or chart changes.
void TAnalysisPanel::compareCurves(std::uint32_t from) {
    if (!AnalysisData)
        return;
    const TCurveArray& curves = AnalysisData->Curves;
    TAnaCurveCompSelWin picker(curves, *curveSelWin_, this);
    PlaceDialog(picker, Comparison, from);
    const int standard = picker.Execute();
    if (standard == TAnaCurveCompSelWin::NoStandard)
        return;
    const TMeasConfig& a = curves.GetMeasurement(picker.First()).Config;
    const TMeasConfig& b = curves.GetMeasurement(picker.Second()).Config;
    // The two sweeps must share some frequencies to be compared; one from 10 Hz to 1 kHz and one
    // from 10 kHz to 1 MHz do not, and the user gets a message instead.
    if (!HaveCommonRange(a, b)) {
        UiDialogs().ShowMessage(TMessageKind::Warning, NoCommonRangeText(a, b));
        return;
    }
    TAnaCurveCompWin result(this);
    result.Execute(standard, curves, picker.First(), picker.Second());
}
