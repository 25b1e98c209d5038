/*
 * Makes one curve the difference of two others in a popup of three steps. Execute() opens only the
 * first step; picked() stores each slot and frees the next step, and the third pick closes the
 * popup. makeDifference() then hands the sources to the curve array, checks for a common range,
 * has the difference calculated and labels the output. Each failure there shows a message and
 * returns 0.
 */
#include "ui/analysis/anacurvediffselwin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/analysis/curvearray.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "ui/analysis/commonrange.h"
#include "ui/analysis/pickerstep.h"
#include "ui/common/formtranslation.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/formparts.h"

TAnaCurveDiffSelWin::TAnaCurveDiffSelWin(TCurveArray& curves, TAnaCurveSelWin& slotPopup, QWidget* parent)
    : TPickerPopup(parent), curves_(curves) {
    setObjectName("AnaCurveDiffSelWin");
    setWindowTitle("Curves Difference");
    Steps[0] = new TPickerStep("Curve 1", "lblCurve1", 4, slotPopup, this);
    Steps[1] = new TPickerStep("Curve 2", "lblCurve2", 5, slotPopup, this);
    Steps[2] = new TPickerStep("Output", "lblOutput", 6, slotPopup, this);
    auto* steps = new QHBoxLayout;
    steps->addWidget(Steps[0]);
    steps->addWidget(new QLabel("-", this));
    steps->addWidget(Steps[1]);
    steps->addWidget(new QLabel("=", this));
    steps->addWidget(Steps[2]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(windowTitle(), this), "lblTitle"), 0, Qt::AlignHCenter);
    layout->addLayout(steps);
    for (std::size_t i = 0; i < Steps.size(); ++i)
        connect(Steps[i], &TPickerStep::Picked, this, [this, i](int slot) { picked(i, slot); });
    if (Lang)
        TranslateForm(*Lang, *this);
}

int TAnaCurveDiffSelWin::Execute() {
    for (std::size_t i = 0; i < Steps.size(); ++i) {
        Steps[i]->SetChosen(0);
        Steps[i]->SetAwaiting(i == 0);
        Steps[i]->setEnabled(i == 0);
    }
    // The popup is gone before any message about the result is shown.
    if (exec() != QDialog::Accepted || Steps[2]->Chosen() == 0)
        return 0;
    return makeDifference();
}

void TAnaCurveDiffSelWin::picked(std::size_t step, int slot) {
    // Only the two sources must be measurements; the output may be any slot the step offers. A
    // refused slot leaves the step's choice as it was.
    if (step < 2 && curves_.GetCurveType(slot) != TCurveType::Measurement)
        return;
    Steps[step]->SetChosen(slot);
    if (step + 1 < Steps.size()) {
        Steps[step + 1]->setEnabled(true);
        Steps[step + 1]->SetAwaiting(true);
        return;
    }
    accept();
}

int TAnaCurveDiffSelWin::makeDifference() {
    const int output = Steps[2]->Chosen();
    const int first = Steps[0]->Chosen();
    const int second = Steps[1]->Chosen();
    // CalcDifference() is told only the output slot, so the sources must be set there beforehand.
    curves_.SetSources(output, static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second));
    const TMeasConfig& a = curves_.GetMeasurement(first).Config;
    const TMeasConfig& b = curves_.GetMeasurement(second).Config;
    if (!HaveCommonRange(a, b)) {
        UiDialogs().ShowMessage(TMessageKind::Warning, NoCommonRangeText(a, b));
        return 0;
    }
    if (!curves_.CalcDifference(output)) {
        UiDialogs().ShowMessage(TMessageKind::Error, StrErrDiffCalc);
        return 0;
    }
    // Title, type and used mark are set only after a successful calculation. The title follows the
    // order of subtraction, such as [A] - [B].
    curves_.SetUsed(output, true);
    curves_.SetTitle(output, "[" + curves_.GetTitle(first) + "] - [" + curves_.GetTitle(second) + "]");
    curves_.SetCurveType(output, TCurveType::Difference);
    return output;
}
