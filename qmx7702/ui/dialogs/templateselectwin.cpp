/*
 * Lets the user choose a test template from the XML files in the templates folder and previews its
 * rows in a grid. Control runs down a chain: showing the window lists the files, loadFile reads
 * one and lists its templates, and showTemplate fills the fields and the grid. While the lists are
 * refilled their signals are blocked and the next step is called directly, so it runs once. The
 * terminal names and the "Source on" choice both shape the row texts, so changing either draws the
 * current template again. After OK the caller fetches the grid's texts with TemplateRows.
 */
#include "ui/dialogs/templateselectwin.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/base/folderentries.h"
#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/base/log.h"
#include "ui/common/formtranslation.h"
#include "ui/common/radiogroup.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/stringgrid.h"
#include "ui/dialogs/terminalnamewin.h"

namespace {

// Has to match the number of titles in sgTemp's hint, from "No." to "Tap".
constexpr int kTemplateColumns = 6;
// The index of "Neutral" among rgSourceOn's items. The same number is kept in the INI file, so
// reordering the items would change what a stored choice means.
constexpr int sourceOnNeutral = 1;

std::string templateFolder() {
    // GetExeFolder has to end with a slash for this to name a folder beside the program.
    return GetExeFolder() + "Templates/";
}

QGroupBox* framed(QWidget* parent, const char* name, const char* title, QWidget* content) {
    auto* box = Named(new QGroupBox(QString::fromLatin1(title), parent), name);
    (new QVBoxLayout(box))->addWidget(content);
    return box;
}

// The list at least as wide as its longest entry, so that long class names show whole.
void widenToEntries(QListWidget& list) {
    // Room for a vertical scroll bar is included, so that it does not cover the end of the longest
    // name. The minimum width only grows: a later file with shorter names leaves the list as wide
    // as it was.
    const int scrollBar = list.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int needed = list.sizeHintForColumn(0) + 2 * list.frameWidth() + scrollBar;
    list.setMinimumWidth(std::max(list.minimumWidth(), needed));
}

}  // namespace

TTemplateSelectWin::TTemplateSelectWin(QWidget* parent) : QDialog(parent) {
    setObjectName("TemplateSelectWin");
    setWindowTitle("Template Selection");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(640, 480);
    resize(820, 540);

    lbFile = Named(new QListWidget(this), "lbFile");
    lbClass = Named(new QListWidget(this), "lbClass");
    edName = Named(new QLineEdit(this), "edName");
    edDesc = Named(new QLineEdit(this), "edDesc");
    edName->setReadOnly(true);
    edDesc->setReadOnly(true);
    sgTemp = Named(new TStringGrid(kTemplateColumns, 2, this), "sgTemp");
    // Set before the form is translated, as the titles are taken from this hint each time the
    // window is shown.
    sgTemp->setToolTip(QString::fromUtf8("No.\u00A4Source\u00A4Receiver\u00A4Ground\u00A4Short\u00A4Tap"));
    rgSourceOn = Named(new TRadioGroup(this), "rgSourceOn");
    rgSourceOn->setTitle("Source on");
    rgSourceOn->SetItems({"Phase", "Neutral"});
    btnTerminalName = Named(new TTntBitBtn("Terminal Name", this), "btnTerminalName");
    btnOK = Named(new TTntBitBtn("OK", this), "btnOK");
    btnCancel = Named(new TTntBitBtn("Cancel", this), "btnCancel");

    auto* lists = new QVBoxLayout;
    lists->addWidget(framed(this, "gbFile", "File", lbFile));
    lists->addWidget(framed(this, "gbClass", "Class", lbClass));
    auto* gbTemplate = Named(new QGroupBox("Template", this), "gbTemplate");
    auto* fields = new QFormLayout(gbTemplate);
    fields->addRow(Named(new QLabel("Name", gbTemplate), "lblName"), edName);
    fields->addRow(Named(new QLabel("Description", gbTemplate), "lblDesc"), edDesc);
    auto* middle = new QVBoxLayout;
    middle->addWidget(gbTemplate);
    middle->addWidget(sgTemp, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(lists, 1);
    body->addLayout(middle, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(rgSourceOn);
    buttons->addWidget(btnTerminalName, 0, Qt::AlignBottom);
    buttons->addStretch();
    buttons->addWidget(btnOK, 0, Qt::AlignBottom);
    buttons->addWidget(btnCancel, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(lbFile, &QListWidget::currentRowChanged, this, &TTemplateSelectWin::loadFile);
    connect(lbClass, &QListWidget::currentRowChanged, this, &TTemplateSelectWin::showTemplate);
    // Keeps the choice and draws the same template again with it. With no class selected the row
    // is -1, and showTemplate then depends on GetTemplate giving null.
    connect(rgSourceOn, &TRadioGroup::ItemClicked, this, [this](int index) {
        reverseInjection_ = index;
        showTemplate(lbClass->currentRow());
    });
    connect(btnTerminalName, &QPushButton::clicked, this, &TTemplateSelectWin::btnTerminalNameClick);
    connect(btnOK, &QPushButton::clicked, this, &TTemplateSelectWin::acceptWithTemplate);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    if (Lang)
        TranslateForm(*Lang, *this);
    // With nothing stored yet the choice is 0, "Phase".
    reverseInjection_ = TIniFile(GetIniFileName()).ReadInteger("Template", "ReverseInjection", 0);
}

// The choice is stored when the window is destroyed, not on OK, so it is kept after Cancel as
// well. A failure can only be logged here, since no caller is left to be told.
TTemplateSelectWin::~TTemplateSelectWin() {
    TIniFile settings(GetIniFileName());
    std::string reason;
    // UpdateFile runs only if the value could be set, so after a failed WriteInteger the logged
    // reason stays empty.
    if (!settings.WriteInteger("Template", "ReverseInjection", reverseInjection_) ||
        !settings.UpdateFile(&reason))
        LogError("The template selection's \"Source on\" could not be stored: " + reason);
}

bool TTemplateSelectWin::Execute() {
    return exec() == QDialog::Accepted;
}

// The first row holds the column titles; the template's own rows start at index 1.
std::vector<std::vector<std::string>> TTemplateSelectWin::TemplateRows() const {
    return sgTemp->Rows();
}

void TTemplateSelectWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    for (int column = 0; column < kTemplateColumns; ++column)
        sgTemp->SetCell(column, 0, sgTemp->HintTitle(column));
    // Has to come before loadFile below, which leads to showTemplate and its use of the names.
    readTerminalNames();
    rgSourceOn->SetItemIndex(reverseInjection_);
    std::vector<std::string> files;
    ListDirectory(files, templateFolder(), "*.xml", faArchive);
    // Stays in force to the end of the method, so setCurrentRow does not call loadFile; the direct
    // call below does.
    const QSignalBlocker quiet(lbFile);
    lbFile->clear();
    // Cuts off the four characters of ".xml", so "Motor.xml" is listed as "Motor". loadFile puts
    // the extension back to find the file.
    for (const std::string& file : files)
        lbFile->addItem(QString::fromStdString(file.substr(0, file.size() - 4)));
    widenToEntries(*lbFile);
    // If the folder has no templates, the window stays in this state, with OK disabled.
    clearTemplate();
    if (!files.empty()) {
        lbFile->setCurrentRow(0);
        loadFile(0);
    }
    // Four fractions with the first and the last column make up the six columns that SizeColumns
    // asks for.
    sgTemp->SetColumnLayout(40, {0.12, 0.12, 0.18, 0.24});
}

void TTemplateSelectWin::loadFile(int index) {
    // Gives null for a row outside the list, such as the -1 reported when nothing is current.
    const QListWidgetItem* item = lbFile->item(index);
    if (!item)
        return;
    testTemp_.LoadFromFile(templateFolder() + item->text().toStdString() + ".xml");
    // Blocked so that clearing the list and selecting its first row do not call showTemplate as
    // well as the call below.
    const QSignalBlocker quiet(lbClass);
    lbClass->clear();
    for (std::int32_t i = 0; i < testTemp_.Count(); ++i)
        lbClass->addItem(QString::fromStdString(testTemp_.GetTemplate(i)->Name));
    widenToEntries(*lbClass);
    // A file without templates shows none, rather than the last file's.
    clearTemplate();
    if (testTemp_.Count() > 0) {
        lbClass->setCurrentRow(0);
        showTemplate(0);
    }
}

void TTemplateSelectWin::clearTemplate() {
    edName->clear();
    edDesc->clear();
    // Keeps the title row and one empty row, so the grid never shrinks to its titles alone. Fewer
    // rows may need no scroll bar, hence the new column widths.
    sgTemp->setRowCount(2);
    sgTemp->ClearRows();
    sgTemp->SizeColumns();
    btnOK->setEnabled(false);
}

void TTemplateSelectWin::showTemplate(int index) {
    const TTemplate* shown = testTemp_.GetTemplate(index);
    if (!shown)
        return;
    edName->setText(QString::fromStdString(shown->Name));
    edDesc->setText(QString::fromStdString(shown->Desc));
    // One row more than the template has items, for the titles: 5 items need 6 rows, and a
    // template without items still gets 2.
    sgTemp->setRowCount(std::max(2, shown->Count() + 1));
    // Rows left from the previous template keep their texts until they are emptied here.
    sgTemp->ClearRows();
    for (std::int32_t k = 0; k < shown->Count(); ++k) {
        const auto texts =
            TemplateRowTexts(*shown->GetItem(k), testTemp_, names_, reverseInjection_ == sourceOnNeutral);
        // Item k stands in row k + 1 below the titles and is numbered from 1; its texts start in
        // column 1, beside the number.
        sgTemp->SetCell(0, k + 1, QString::number(k + 1));
        for (std::size_t c = 0; c < texts.size(); ++c)
            sgTemp->SetCell(static_cast<int>(c) + 1, k + 1, QString::fromStdString(texts[c]));
    }
    // Done after the row count is settled, because a long template brings a scroll bar that
    // narrows the last column.
    sgTemp->SizeColumns();
    btnOK->setEnabled(true);
}

void TTemplateSelectWin::readTerminalNames() {
    names_ = ReadTerminalNames(TIniFile(GetIniFileName()), "TerminalName");
}

void TTemplateSelectWin::btnTerminalNameClick() {
    TTerminalNameWin terminalNames(this);
    if (!terminalNames.Execute())
        return;
    // The names are read from the INI file again before the drawing, as showTemplate uses only the
    // copy in names_.
    readTerminalNames();
    showTemplate(lbClass->currentRow());
}

// Cancel always closes; OK only with a template named.
void TTemplateSelectWin::acceptWithTemplate() {
    // showTemplate enables OK for a template without a name too; the window then stays open.
    if (!edName->text().isEmpty())
        accept();
}
