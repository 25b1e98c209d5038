/*
 * Lets the user pick two measurement curves in any order and then start the comparison. Execute()
 * clears both steps and leaves both waiting; picked() stores each valid slot and
 * updateStandardEnabled() frees the button once both are set. The button's result code becomes the
 * return value, after which the caller reads First() and Second().
 */
#include "ui/analysis/anacurvecompselwin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/analysis/curvearray.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "ui/analysis/pickerstep.h"
#include "ui/common/formtranslation.h"
#include "ui/common/widgettext.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"

TAnaCurveCompSelWin::TAnaCurveCompSelWin(const TCurveArray& curves, TAnaCurveSelWin& slotPopup,
                                         QWidget* parent)
    : TPickerPopup(parent), curves_(curves) {
    setObjectName("AnaCurveCompSelWin");
    setWindowTitle("Curve Comparison");
    Steps[0] = new TPickerStep("Curve 1", "lblCurve1", 7, slotPopup, this);
    Steps[1] = new TPickerStep("Curve 2", "lblCurve2", 5, slotPopup, this);
    btnChinese = Named(new TTntBitBtn("Chinese", this), "btnChinese");
    auto* steps = new QHBoxLayout;
    steps->addWidget(Steps[0]);
    steps->addWidget(Steps[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(windowTitle(), this), "lblTitle"), 0, Qt::AlignHCenter);
    layout->addLayout(steps);
    layout->addWidget(btnChinese);
    // i is captured by value, so each connection keeps its own step number after the loop.
    for (std::size_t i = 0; i < Steps.size(); ++i)
        connect(Steps[i], &TPickerStep::Picked, this, [this, i](int slot) { picked(i, slot); });
    // done() ends the popup with the standard as its result, while a plain rejection yields 0, the
    // same as NoStandard.
    connect(btnChinese, &QPushButton::clicked, this, [this] { done(ChineseStandard); });
    if (Lang)
        TranslateForm(*Lang, *this);
}

int TAnaCurveCompSelWin::Execute() {
    for (TPickerStep* step : Steps) {
        step->SetChosen(0);
        step->SetAwaiting(true);
    }
    updateStandardEnabled();
    const int result = exec();
    return result == ChineseStandard && First() != 0 && Second() != 0 ? ChineseStandard : NoStandard;
}

int TAnaCurveCompSelWin::First() const {
    return Steps[0]->Chosen();
}

int TAnaCurveCompSelWin::Second() const {
    return Steps[1]->Chosen();
}

void TAnaCurveCompSelWin::picked(std::size_t step, int slot) {
    // A slot of another curve type is ignored, and the step keeps its earlier choice.
    if (curves_.GetCurveType(slot) != TCurveType::Measurement)
        return;
    Steps[step]->SetChosen(slot);
    updateStandardEnabled();
}

void TAnaCurveCompSelWin::updateStandardEnabled() {
    const bool chosen = First() != 0 && Second() != 0;
    btnChinese->setEnabled(chosen);
    btnChinese->setToolTip(chosen ? QString() : ToWidgetText(StrCompStandardHint));
}
