/*
 * Builds the fixed-size about box and runs its hidden code entry. The dialog filters the events of
 * two children: a double-click on the company label shows the password field, and Enter in that
 * field evaluates it. Every way of closing passes through done(), which looks at a field still
 * open. Results leave as broadcasts and, for the service code, in the global ServiceMode.
 */
#include "ui/dialogs/aboutwin.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "core/base/accesscodes.h"
#include "core/base/instrumentserial.h"
#include "core/base/language.h"
#include "core/base/messagebus.h"
#include "core/base/programswitches.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/logopanel.h"

namespace {

constexpr int clientWidth = 497;
constexpr int clientHeight = 367;
constexpr int inset = 6;

}  // namespace

TAboutWin::TAboutWin(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutWin");
    setWindowTitle("About QMX7702");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
    setFixedSize(clientWidth, clientHeight);

    Panel2 = new QWidget(this);
    Panel2->setObjectName("Panel2");
    Panel2->setGeometry(inset, inset, TLogoPanel::PictureWidth, TLogoPanel::PictureHeight);
    Logo = new TLogoPanel(Panel2);
    Logo->lbCompany->installEventFilter(this);

    // Top of the row below the logo. The field (6 down, 24 high) and the button (4 down, 28 high)
    // both have their middle 18 below it.
    const int bottom = inset + TLogoPanel::PictureHeight + inset;
    edPW = new QLineEdit(this);
    edPW->setObjectName("edPW");
    edPW->setEchoMode(QLineEdit::Password);
    edPW->setGeometry(inset, bottom + 6, 120, 24);
    edPW->hide();
    edPW->installEventFilter(this);
    btnClose = new TTntBitBtn("Close", this);
    btnClose->setObjectName("btnClose");
    // 497 - 6 - 90 = 401, so the button ends one inset from the right border.
    btnClose->setGeometry(clientWidth - inset - 90, bottom + 4, 90, 28);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    if (Lang)
        TranslateForm(*Lang, *this);
    CentreOnScreen(*this);
}

// Runs at each showing, so a box opened again starts with the entry hidden and the present serial
// number.
void TAboutWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    edPW->hide();
    Logo->ShowVersionInfo(InstrumentSerial);
    btnClose->setFocus();
}

bool TAboutWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Logo->lbCompany && event->type() == QEvent::MouseButtonDblClick) {
        openCodeEntry();
        return true;
    }
    if (watched == edPW && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EvaluateAccessCode();
            // Consumed, so that Enter reaches neither the field nor the dialog's own key handling.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutWin::openCodeEntry() {
    // With service mode on, the entry stays shut, for the probes code too.
    if (ServiceMode)
        return;
    edPW->clear();
    edPW->show();
    edPW->setFocus();
}

void TAboutWin::EvaluateAccessCode() {
    const std::string code = edPW->text().toStdString();
    if (!IsBlank(code)) {
        if (code == ServiceAccessCode()) {
            ServiceMode = true;
            BroadcastMessage(WM_SYSTEM_STATE, kSystemServiceMode, 0);
        } else if (code == ProbesAccessCode()) {
            BroadcastMessage(WM_SYSTEM_STATE, kSystemProbeAdjustment, 0);
        }
    }
    edPW->hide();
}

// A code typed but not yet confirmed with Enter still counts when the box is closed.
void TAboutWin::done(int result) {
    // After Enter the field is already hidden, so a code is not evaluated a second time here.
    if (edPW->isVisibleTo(this))
        EvaluateAccessCode();
    QDialog::done(result);
}
