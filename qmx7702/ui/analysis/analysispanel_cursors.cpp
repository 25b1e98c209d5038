// The page's two cursors: placed on the chart of the tab that was active, stepped from the
// readout, and their texts in the unit of that chart.
#include <QTabWidget>
#include <cmath>
#include <string>

#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/base/units.h"
#include "ui/analysis/anacursorsetwin.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/analysispanel.h"
#include "ui/chart/chartpanel.h"

namespace {

constexpr int cursorDigits = 3;

// A right-axis (coherence) value is bare; the admittance chart holds mS.
std::string cursorValueText(int tab, bool leftAxis, double value) {
    if (!leftAxis)
        return ShownValueWithUnit("", false, cursorDigits, value);
    switch (tab) {
        case TAnalysisPanel::MagnitudeTab:
            return ShownValueWithUnit("dB", false, cursorDigits, value);
        case TAnalysisPanel::PhaseTab:
            return ShownValueWithUnit("°", false, cursorDigits, value);
        case TAnalysisPanel::ImpedanceTab:
            return ShownValueWithUnit(StrUnitOhm, true, cursorDigits, value);
        case TAnalysisPanel::AdmittanceTab:
            // The value is turned back from mS to S before formatting, so 2.5 on the chart is
            // passed on as 0.0025.
            return ShownValueWithUnit(StrUnitSiem, true, cursorDigits, value / 1000.0);
        default:
            return ShownValueWithUnit("", false, cursorDigits, value);
    }
}

std::string cursorFrequencyText(double value) {
    return ShownValueWithUnit(StrUnitHz, true, cursorDigits, value);
}

}  // namespace

// Remembers the tab in cursorTab_, so that later steps and texts keep to the chart holding the
// cursors even when another tab is showing.
void TAnalysisPanel::placeCursors(std::uint32_t from) {
    cursorTab_ = pcMain->currentIndex();
    TChartPanel* chart = cursorTab_ >= MagnitudeTab && cursorTab_ <= RatioTab ? Charts[cursorTab_] : nullptr;
    if (!chart)
        return;
    TAnaCursorSetWin picker(*curveSelWin_, this);
    PlaceDialog(picker, Cursors, from);
    if (!picker.Execute())
        return;
    chart->PlaceCursor(1, picker.Cursor1());
    chart->PlaceCursor(2, picker.Cursor2());
    cursorWin_->Withdraw();
    // The readout takes the place where the picker stood.
    cursorWin_->move(picker.pos());
    cursorWin_->ShowCursors(picker.Cursor1(), picker.Cursor2());
    updateCursorText(1);
    updateCursorText(2);
}

// Handles the readout's buttons. The codes up to kCursor1Right belong to cursor 1 and the higher
// ones to cursor 2; closing the readout hides both cursors.
void TAnalysisPanel::cursorTool(std::uint32_t tool, std::uint32_t points) {
    TChartPanel* chart = cursorTab_ >= 0 ? Charts[static_cast<std::size_t>(cursorTab_)] : nullptr;
    if (!chart)
        return;
    if (tool == kCursorWindowClosed) {
        chart->ShowCursor(1, false);
        chart->ShowCursor(2, false);
        return;
    }
    const int cursor = tool <= kCursor1Right ? 1 : 2;
    const int direction = tool % 2 == 1 ? 1 : 0;  // odd steps left
    // Moves one point at a time, points times over. With 0 points the cursor stays and only its
    // text is refreshed.
    for (std::uint32_t i = 0; i < points; ++i)
        chart->StepCursor(cursor, direction);
    updateCursorText(cursor);
}

// Also the difference, which follows either cursor.
void TAnalysisPanel::updateCursorText(int cursor) {
    // cursorTab_ must name an existing chart here, which both callers check beforehand.
    const TChartPanel& chart = *Charts[static_cast<std::size_t>(cursorTab_)];
    cursorWin_->SetCursorText(cursor,
                              QString::fromStdString(cursorValueText(
                                  cursorTab_, chart.IsCursorOnLeftAxis(cursor), chart.GetCursorY(cursor))),
                              QString::fromStdString(cursorFrequencyText(chart.GetCursorX(cursor))));
    // The difference is cursor 2 minus cursor 1 and can be negative: with cursor 1 at 1000 Hz and
    // cursor 2 at 250 Hz it is -750 Hz. Its unit follows the axis of cursor 1.
    cursorWin_->SetDifferenceText(
        QString::fromStdString(cursorValueText(cursorTab_, chart.IsCursorOnLeftAxis(1),
                                               chart.GetCursorY(2) - chart.GetCursorY(1))),
        QString::fromStdString(cursorFrequencyText(chart.GetCursorX(2) - chart.GetCursorX(1))));
}
