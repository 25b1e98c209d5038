/*
 * Edits the terminal names in a grid and writes them to the settings file. The constructor builds
 * the widgets and reads the presets; showing the dialog refills the grid from the settings, so
 * edits dropped by Cancel are gone at the next opening. Clicking a preset overwrites the grid and
 * stores nothing; OK stores the grid and closes only after the write succeeded. Names sit one row
 * and one column further in the grid than in their arrays, because row 0 and column 0 hold titles.
 */
#include "ui/dialogs/terminalnamewin.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/base/log.h"
#include "core/base/messages.h"
#include "ui/common/formtranslation.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/stringgrid.h"

namespace {

// Read when the dialog is shown and written on OK; both must use the same section or stored names
// would not come back.
constexpr const char* settingsSection = "TerminalName";

std::string presetsFileName() {
    return GetExeFolder() + "TerminalName.cfg";
}

}  // namespace

TTerminalNameWin::TTerminalNameWin(QWidget* parent) : QDialog(parent) {
    setObjectName("TerminalNameWin");
    setWindowTitle("Terminal Name");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(620, 260);

    sgName = Named(new TStringGrid(TerminalsPerWinding + 1, TerminalWindingCount + 1, this), "sgName");
    // One hint carries three titles split by U+00A4. showEvent fetches them by position, so a
    // translated hint must keep their number and order.
    sgName->setToolTip(QString::fromUtf8("Winding\u00A4Phase\u00A4Neutral"));
    for (int column = 1; column <= TerminalsPerWinding; ++column)
        sgName->SetColumnEditable(column, true);
    lbPreset = Named(new QListWidget(this), "lbPreset");
    lbPreset->setMaximumWidth(180);
    btnOK = Named(new TTntBitBtn("OK", this), "btnOK");
    btnCancel = Named(new TTntBitBtn("Cancel", this), "btnCancel");

    auto* body = new QHBoxLayout;
    body->addWidget(sgName, 1);
    body->addWidget(lbPreset);
    QHBoxLayout* buttons = ButtonRow({btnOK, btnCancel});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &TTerminalNameWin::storeAndClose);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbPreset, &QListWidget::itemClicked, this, [this] { lbPresetClick(); });

    // Runs once the widgets exist with their names, and before showEvent takes the titles out of
    // the hint.
    if (Lang)
        TranslateForm(*Lang, *this);
    // List rows are added in the order of presets_, so a row number is also an index into it;
    // showEvent and lbPresetClick depend on that.
    presets_ = ReadTerminalPresets(presetsFileName());
    for (const TTerminalPreset& preset : presets_)
        lbPreset->addItem(QString::fromStdString(preset.Name));
}

bool TTerminalNameWin::Execute() {
    return exec() == QDialog::Accepted;
}

void TTerminalNameWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const QString winding = sgName->HintTitle(0);
    const QString phase = sgName->HintTitle(1);
    for (int w = 1; w <= TerminalWindingCount; ++w)
        sgName->SetCell(0, w, QStringLiteral("%1 %2").arg(winding).arg(w));
    for (int p = 1; p < TerminalsPerWinding; ++p)
        sgName->SetCell(p, 0, QStringLiteral("%1 %2").arg(phase).arg(p));
    sgName->SetCell(TerminalsPerWinding, 0, sgName->HintTitle(2));

    const TTerminalNames names =
        ReadTerminalNames(TIniFile(GetIniFileName()), settingsSection, GenericTerminalNames());
    showNames(names);
    // A preset is recognised by three names on the diagonal: first terminal of winding 1, second
    // of winding 2, third of winding 3. The first match wins, and differences in other cells are
    // not noticed. Selecting the row from code does not emit itemClicked, so the grid keeps the
    // stored names.
    for (std::size_t i = 0; i < presets_.size(); ++i) {
        const TTerminalPreset& preset = presets_[i];
        if (preset.W1A == names[0].Names[0] && preset.W2B == names[1].Names[1] &&
            preset.W3C == names[2].Names[2]) {
            lbPreset->setCurrentRow(static_cast<int>(i));
            break;
        }
    }
    sgName->SetColumnLayout(90, {0.18, 0.18, 0.18});
    CentreOnScreen(*this);
}

void TTerminalNameWin::lbPresetClick() {
    const int row = lbPreset->currentRow();
    // The current row is -1 while nothing is chosen.
    if (row < 0 || row >= static_cast<int>(presets_.size()))
        return;
    // The file is opened again at the click, so the names are those in it now, while the list
    // dates from the constructor.
    const TIniFile file(presetsFileName());
    const std::string& section = presets_[static_cast<std::size_t>(row)].Section;
    if (file.SectionExists(section))
        showNames(ReadTerminalNames(file, section));
}

void TTerminalNameWin::showNames(const TTerminalNames& names) {
    for (int w = 0; w < TerminalWindingCount; ++w) {
        for (int t = 0; t < TerminalsPerWinding; ++t)
            sgName->SetCell(t + 1, w + 1, QString::fromStdString(names[w].Names[t]));
    }
}

TTerminalNames TTerminalNameWin::gridNames() const {
    TTerminalNames names;
    for (int w = 0; w < TerminalWindingCount; ++w) {
        // Blanks around a name are dropped, so " A1 " is stored as "A1".
        for (int t = 0; t < TerminalsPerWinding; ++t)
            names[w].Names[t] = sgName->Cell(t + 1, w + 1).trimmed().toStdString();
    }
    return names;
}

// Names that cannot be stored keep the dialog open with what was typed.
void TTerminalNameWin::storeAndClose() {
    TIniFile settings(GetIniFileName());
    std::string reason;
    // UpdateFile is reached only when the names were accepted, so the reason is filled only by a
    // failed file write.
    if (!WriteTerminalNames(settings, settingsSection, gridNames()) || !settings.UpdateFile(&reason)) {
        LogError("The terminal names could not be stored: " + reason);
        UiDialogs().ShowMessage(TMessageKind::Error, StrErrSaveFile);
        return;
    }
    accept();
}
