/*
 * Shows the program's settings in a modal dialog and writes them back when it is accepted. Each
 * showing loads the controls from the global settings, and applyChoices copies them back on OK, so
 * a cancelled choice is lost at the next showing. The language goes another way: it is stored as
 * soon as the list's selection changes. The updating flag keeps the filling of that list from
 * being taken for a choice.
 */
#include "ui/dialogs/optionwin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/base/language.h"
#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/exchange/csvdata.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/busreceiver.h"
#include "ui/common/formtranslation.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/formparts.h"

TOptionWin::TOptionWin(QWidget* parent) : QDialog(parent) {
    setObjectName("OptionWin");
    setWindowTitle("Option");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    Receiver = new TBusReceiver(nullptr, this);

    cbLanguage = Named(new QComboBox(this), "cbLanguage");
    cbLanguage->setMinimumWidth(200);
    rbBGBlack = Named(new QRadioButton("Black", this), "rbBGBlack");
    rbBGWhite = Named(new QRadioButton("White", this), "rbBGWhite");
    cbCsvWithSettings = Named(new QCheckBox("with Settings", this), "cbCsvWithSettings");
    rbCbBitmap = Named(new QRadioButton("Bitmap", this), "rbCbBitmap");
    rbCbMetafile = Named(new QRadioButton("Metafile", this), "rbCbMetafile");
    gbLanguage = ItemGroup(this, "gbLanguage", "Language", Qt::Horizontal, {cbLanguage});
    // ItemGroup puts each pair of radio buttons into a box of its own; left together in the
    // window, all four would exclude one another.
    gbBackground =
        ItemGroup(this, "gbBackground", "Display Bcakground", Qt::Horizontal, {rbBGBlack, rbBGWhite});
    gbCsv = ItemGroup(this, "gbCsv", "Export to CSV", Qt::Horizontal, {cbCsvWithSettings});
    gbScreenshot =
        ItemGroup(this, "gbScreenshot", "Screenshot Type", Qt::Horizontal, {rbCbBitmap, rbCbMetafile});
    btnOK = Named(new TTntBitBtn("OK", this), "btnOK");
    btnCancel = Named(new TTntBitBtn("Cancel", this), "btnCancel");

    QHBoxLayout* buttons = ButtonRow({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    for (QWidget* box : {gbLanguage, gbBackground, gbCsv, gbScreenshot})
        layout->addWidget(box);
    layout->addLayout(buttons);
    // The window takes the size its contents need and cannot be resized, so longer translated
    // texts widen it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal also comes when the program changes the selection, which is why the handler
    // checks the updating flag.
    connect(cbLanguage, &QComboBox::currentIndexChanged, this, [this] { cbLanguageChange(); });

    if (Lang)
        TranslateForm(*Lang, *this);
}

bool TOptionWin::Execute() {
    // exec() shows the window, so showEvent has loaded the current settings before the user can
    // choose.
    if (exec() != QDialog::Accepted)
        return false;
    applyChoices();
    return true;
}

void TOptionWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LoadControls();
    CentreOnScreen(*this);
    btnOK->setFocus();
}

void TOptionWin::LoadControls() {
    // Filling the list can change its current index. Without the flag that would store a language
    // and ask for a restart each time the window opens.
    const bool previous = BeginUpdate();
    if (Lang)
        languages_.Fill(*cbLanguage, *Lang);
    (ChartBackground == 0 ? rbBGBlack : rbBGWhite)->setChecked(true);
    // Any value but 0 counts as on, while applyChoices writes back only 0 or 1.
    cbCsvWithSettings->setChecked(CsvWithSettings != 0);
    (ScreenshotType == 0 ? rbCbBitmap : rbCbMetafile)->setChecked(true);
    EndUpdate(previous);
}

void TOptionWin::cbLanguageChange() {
    if (updating_.IsSet())
        return;
    std::string reason;
    // Stored before the question, so answering No keeps the new language for a later start. When
    // storing fails no restart is offered.
    if (!languages_.SaveLanguage(cbLanguage->currentIndex(), &reason)) {
        LogError("The language could not be stored: " + reason);
        UiDialogs().ShowMessage(TMessageKind::Error, StrErrSaveFile);
        return;
    }
    if (UiDialogs().AskYesNo(TMessageKind::Confirmation, StrApplicationRestart))
        UiDialogs().RestartProgram();
}

void TOptionWin::applyChoices() {
    const std::uint8_t background = rbBGWhite->isChecked() ? 1 : 0;
    // Broadcast only on a real change, and after the setting is assigned, so that a receiver
    // reading ChartBackground finds the new value.
    if (background != ChartBackground) {
        ChartBackground = background;
        BroadcastMessage(WM_CHART_COLOR, kSchemeChanged, 0);
    }
    CsvWithSettings = cbCsvWithSettings->isChecked() ? 1 : 0;
    ScreenshotType = rbCbMetafile->isChecked() ? 1 : 0;
}
