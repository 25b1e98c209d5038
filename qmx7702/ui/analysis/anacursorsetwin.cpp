/*
 * Asks for two curve slots in a fixed order within one modal popup. Execute() clears both steps
 * and opens the popup with only the first one active; each Picked signal stores its slot, the
 * first one unlocking the second and the second one closing the popup. The caller then reads
 * Cursor1() and Cursor2(), where 0 means no choice.
 */
#include "ui/analysis/anacursorsetwin.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "core/base/language.h"
#include "ui/analysis/pickerstep.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/formparts.h"

TAnaCursorSetWin::TAnaCursorSetWin(TAnaCurveSelWin& slotPopup, QWidget* parent) : TPickerPopup(parent) {
    setObjectName("AnaCursorSetWin");
    setWindowTitle("Set Cursor");
    Steps[0] = new TPickerStep("Cursor 1", "lblCursor1", 2, slotPopup, this);
    Steps[1] = new TPickerStep("Cursor 2", "lblCursor2", 3, slotPopup, this);
    auto* steps = new QHBoxLayout;
    steps->addWidget(Steps[0]);
    steps->addWidget(Steps[1]);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(windowTitle(), this), "lblTitle"), 0, Qt::AlignHCenter);
    layout->addLayout(steps);

    connect(Steps[0], &TPickerStep::Picked, this, [this](int slot) {
        Steps[0]->SetChosen(slot);
        Steps[1]->setEnabled(true);
        Steps[1]->SetAwaiting(true);
    });
    connect(Steps[1], &TPickerStep::Picked, this, [this](int slot) {
        Steps[1]->SetChosen(slot);
        accept();
    });
    if (Lang)
        TranslateForm(*Lang, *this);
}

bool TAnaCursorSetWin::Execute() {
    // The window can be run repeatedly, so the choices of the last run are cleared before the
    // popup opens.
    Steps[0]->SetChosen(0);
    Steps[1]->SetChosen(0);
    Steps[0]->SetAwaiting(true);
    Steps[1]->SetAwaiting(false);
    Steps[1]->setEnabled(false);
    return exec() == QDialog::Accepted && Cursor1() != 0 && Cursor2() != 0;
}

int TAnaCursorSetWin::Cursor1() const {
    return Steps[0]->Chosen();
}

int TAnaCursorSetWin::Cursor2() const {
    return Steps[1]->Chosen();
}
