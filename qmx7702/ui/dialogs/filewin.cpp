/*
 * One dialog serves for opening, saving, choosing a folder and exporting; Mode decides what is
 * visible and what a click means. The Execute methods store their input and call run, and
 * showEvent then sets the widgets up for the mode. RefreshFileList takes the folder from the tree
 * and fills FileNames and the list box in the same order, so a row number is an index into
 * FileNames. Updating is set while code changes widgets, and the handlers of such changes then
 * return at once. The choice is left in FileName, Folder and ExportType.
 */
#include "ui/dialogs/filewin.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/base/folderentries.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/document/testdata.h"
#include "ui/common/formtranslation.h"
#include "ui/common/widgettext.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/elidedlabel.h"
#include "ui/dialogs/foldertree.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/messagetext.h"

namespace {

// A string and not a character, because the sign takes two bytes in UTF-8.
const std::string captionSeparator = "\u00A4";

std::string lowerCase(std::string text) {
    // Goes byte by byte. The unsigned parameter matters: tolower is undefined for the negative
    // values a plain char can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The file part of a name split at its last dot: ".gif" is all extension, as the chart panel
// proposes it.
std::pair<std::string, std::string> splitExtension(const std::string& path) {
    const std::string name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    // The folder is cut off first, so a dot in it does not count: "a.b/run" gives "run" and no
    // extension. "run.1.csv" gives "run.1" and ".csv", the dot staying with the extension.
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

QString part(const QString& text, int n) {
    return ToWidgetText(SelectCaptionItem(text.toStdString(), n, captionSeparator));
}

// An elided label, so that a long value from a file does not raise the preview's minimum width.
QLabel* valueLabel(QWidget* parent, const char* name) {
    return Named(new TElidedLabel(parent), name);
}

// The first widget takes the room the second leaves.
void lineUp(QBoxLayout* layout, QWidget* first, QWidget* second) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first, 1);
    layout->addWidget(second);
}

// Caption and value rows of a preview.
void addRow(QGridLayout* grid, QWidget* parent, const char* captionName, const char* caption, QLabel* value) {
    // Read once, before anything is added: the caption itself raises the count, and the value
    // would otherwise land one row lower.
    const int row = grid->rowCount();
    grid->addWidget(Named(new QLabel(QString::fromUtf8(caption), parent), captionName), row, 0);
    grid->addWidget(value, row, 1);
}

}  // namespace

// The comparison ignores case, so "Run.CSV" with ".csv" stays as it is, while "run" becomes
// "run.csv". An empty extension changes nothing, since any name ends with it.
std::string TFileWin::AppendExtension(const std::string& name, const std::string& extension) {
    const std::string lowerName = lowerCase(name);
    if (lowerName.ends_with(lowerCase(extension)))
        return name;
    return name + extension;
}

TFileWin::TFileWin(QWidget* parent) : QDialog(parent) {
    setObjectName("FileWin");
    // Holds the alternatives for all modes until showCaptions picks one.
    setWindowTitle(QString::fromUtf8("Open File\u00A4Save File\u00A4Select a Folder"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(900, 600);

    // Measurement and import preview.
    pnRawDataInfo = Named(new QWidget(this), "pnRawDataInfo");
    auto* rawGrid = new QGridLayout(pnRawDataInfo);
    lblCreationTest = valueLabel(pnRawDataInfo, "lblCreationTest");
    lblNrOfMeas = valueLabel(pnRawDataInfo, "lblNrOfMeas");
    addRow(rawGrid, pnRawDataInfo, "lblCreationTestT", "Created", lblCreationTest);
    addRow(rawGrid, pnRawDataInfo, "lblNrOfMeasT", "Meas. Count", lblNrOfMeas);
    auto* dutGroup = Named(new QGroupBox("DUT Info", pnRawDataInfo), "gbDUTInfo");
    auto* dutGrid = new QGridLayout(dutGroup);
    lblType = valueLabel(dutGroup, "lblType");
    lblBuilt = valueLabel(dutGroup, "lblBuilt");
    lblSN = valueLabel(dutGroup, "lblSN");
    lblManu = valueLabel(dutGroup, "lblManu");
    lblDesc = valueLabel(dutGroup, "lblDesc");
    lblUser = valueLabel(dutGroup, "lblUser");
    lblLoca = valueLabel(dutGroup, "lblLoca");
    lblInvNr = valueLabel(dutGroup, "lblInvNr");
    addRow(dutGrid, dutGroup, "lblTypeT", "Type", lblType);
    addRow(dutGrid, dutGroup, "lblBuiltT", "Built", lblBuilt);
    addRow(dutGrid, dutGroup, "lblSNT", "Serial No.", lblSN);
    addRow(dutGrid, dutGroup, "lblManuT", "Manufacturer", lblManu);
    addRow(dutGrid, dutGroup, "lblDescT", "Description", lblDesc);
    addRow(dutGrid, dutGroup, "lblUserT", "User", lblUser);
    addRow(dutGrid, dutGroup, "lblLocaT", "Location", lblLoca);
    addRow(dutGrid, dutGroup, "lblInvNrT", "Inventory No.", lblInvNr);
    rawGrid->addWidget(dutGroup, rawGrid->rowCount(), 0, 1, 2);
    // The empty row after the last takes the spare height and keeps the others together at the
    // top.
    rawGrid->setRowStretch(rawGrid->rowCount(), 1);

    // Analysis preview.
    pnAnalysisInfo = Named(new QWidget(this), "pnAnalysisInfo");
    auto* anaGrid = new QGridLayout(pnAnalysisInfo);
    lblCreationAna = valueLabel(pnAnalysisInfo, "lblCreationAna");
    lblNrOfCrvs = valueLabel(pnAnalysisInfo, "lblNrOfCrvs");
    addRow(anaGrid, pnAnalysisInfo, "lblCreationAnaT", "Create", lblCreationAna);
    addRow(anaGrid, pnAnalysisInfo, "lblNrOfCrvsT", "Curve Count", lblNrOfCrvs);
    CurveInfo = Named(new QGroupBox("Curve Info ( %d )", pnAnalysisInfo), "CurveInfo");
    auto* curveLayout = new QVBoxLayout(CurveInfo);
    auto* curveGrid = new QGridLayout;
    lblCrvType = valueLabel(CurveInfo, "lblCrvType");
    // The value label carries the type names only so that TranslateForm reaches them; they are
    // moved to CurveTypeCaptions at the end of the constructor.
    lblCrvType->setText(QString::fromUtf8("Measurement\u00A4Difference\u00A4Coherence"));
    lblTitle = valueLabel(CurveInfo, "lblTitle");
    addRow(curveGrid, CurveInfo, "lblCrvTypeT", "Type", lblCrvType);
    addRow(curveGrid, CurveInfo, "lblTitleT", "Title", lblTitle);
    curveLayout->addLayout(curveGrid);
    pnRaw = Named(new QWidget(CurveInfo), "pnRaw");
    auto* rawCurveGrid = new QGridLayout(pnRaw);
    lblSrc = valueLabel(pnRaw, "lblSrc");
    lblRcv = valueLabel(pnRaw, "lblRcv");
    addRow(rawCurveGrid, pnRaw, "lblSrcT", "Source", lblSrc);
    addRow(rawCurveGrid, pnRaw, "lblRcvT", "Receiver", lblRcv);
    pnDiff = Named(new QWidget(CurveInfo), "pnDiff");
    auto* diffGrid = new QGridLayout(pnDiff);
    lblCrv1 = valueLabel(pnDiff, "lblCrv1");
    lblCrv2 = valueLabel(pnDiff, "lblCrv2");
    addRow(diffGrid, pnDiff, "lblDiffFromT", "Calculated from", lblCrv1);
    diffGrid->addWidget(lblCrv2, diffGrid->rowCount(), 1);
    pnCoh = Named(new QWidget(CurveInfo), "pnCoh");
    auto* cohLayout = new QVBoxLayout(pnCoh);
    cohLayout->addWidget(Named(new QLabel("Calculated from", pnCoh), "lblCohFromT"));
    memCoh = Named(new QPlainTextEdit(pnCoh), "memCoh");
    memCoh->setReadOnly(true);
    cohLayout->addWidget(memCoh);
    curveLayout->addWidget(pnRaw);
    curveLayout->addWidget(pnDiff);
    curveLayout->addWidget(pnCoh);
    pnDiff->hide();
    pnCoh->hide();
    sbtnPrev = Named(new QToolButton(CurveInfo), "sbtnPrev");
    sbtnPrev->setArrowType(Qt::LeftArrow);
    sbtnNext = Named(new QToolButton(CurveInfo), "sbtnNext");
    sbtnNext->setArrowType(Qt::RightArrow);
    auto* stepRow = new QHBoxLayout;
    stepRow->addStretch(1);
    stepRow->addWidget(sbtnPrev);
    stepRow->addWidget(sbtnNext);
    curveLayout->addLayout(stepRow);
    curveLayout->addStretch(1);
    anaGrid->addWidget(CurveInfo, anaGrid->rowCount(), 0, 1, 2);

    // Folder tree with the new-folder row.
    stvPath = Named(new TFolderTree(this), "stvPath");
    pnlFolder = Named(new QWidget(this), "pnlFolder");
    edNewFolder = Named(new QLineEdit(pnlFolder), "edNewFolder");
    btnNewFolder = Named(new QPushButton("New Folder", pnlFolder), "btnNewFolder");
    lineUp(new QHBoxLayout(pnlFolder), edNewFolder, btnNewFolder);
    auto* treeSide = new QWidget(this);
    lineUp(new QVBoxLayout(treeSide), stvPath, pnlFolder);

    // File list with the name row.
    lblPath = Named(new QLabel(this), "lblPath");
    lblPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lboxFiles = Named(new QListWidget(this), "lboxFiles");
    // Lets Enter in the list press OK, see eventFilter.
    lboxFiles->installEventFilter(this);
    pnlFile = Named(new QWidget(this), "pnlFile");
    edNewFile = Named(new QLineEdit(pnlFile), "edNewFile");
    cbFileExt = Named(new QComboBox(pnlFile), "cbFileExt");
    lineUp(new QHBoxLayout(pnlFile), edNewFile, cbFileExt);
    auto* listSide = new QWidget(this);
    lineUp(new QVBoxLayout(listSide), lboxFiles, pnlFile);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(treeSide);
    splitter->addWidget(listSide);
    splitter->setChildrenCollapsible(false);

    rbExpCSV = Named(new QRadioButton("CSV", this), "rbExpCSV");
    rbExpIEC = Named(new QRadioButton("IEC XML", this), "rbExpIEC");
    btnOK = Named(new QPushButton("Open\u00A4Save\u00A4OK", this), "btnOK");
    btnOK->setText(QString::fromUtf8("Open\u00A4Save\u00A4OK"));
    btnClose = Named(new QPushButton("Close", this), "btnClose");
    // Otherwise the dialog would make one of them its default button, and Enter in a name field
    // would press it.
    for (QPushButton* button : {btnOK, btnClose, btnNewFolder})
        button->setAutoDefault(false);

    lblFault = Named(new QLabel(this), "lblFault");
    lblFault->setWordWrap(true);
    lblFault->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblFault->setFrameShape(QFrame::StyledPanel);
    lblFault->hide();
    auto* side = new QVBoxLayout;
    side->addWidget(lblFault);
    side->addWidget(pnRawDataInfo);
    side->addWidget(pnAnalysisInfo);
    side->addStretch(1);
    side->addWidget(rbExpCSV);
    side->addWidget(rbExpIEC);
    auto* body = new QHBoxLayout;
    body->addWidget(splitter, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblPath);
    layout->addLayout(body, 1);
    layout->addLayout(ButtonRow({btnOK, btnClose}));

    connect(btnOK, &QPushButton::clicked, this, &TFileWin::btnOKClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnNewFolder, &QPushButton::clicked, this, &TFileWin::btnNewFolderClick);
    connect(sbtnPrev, &QToolButton::clicked, this, &TFileWin::sbtnPrevClick);
    connect(sbtnNext, &QToolButton::clicked, this, &TFileWin::sbtnNextClick);
    connect(lboxFiles, &QListWidget::itemClicked, this, [this] { lboxFilesClick(); });
    // The signal also comes when code moves the selection; stvPathChange tells the two apart by
    // Updating.
    connect(stvPath, &QTreeWidget::currentItemChanged, this, [this] { stvPathChange(); });
    connect(edNewFile, &QLineEdit::textChanged, this, [this] { nameOrExtensionChanged(); });
    connect(cbFileExt, &QComboBox::currentIndexChanged, this, [this] { nameOrExtensionChanged(); });
    // clicked, unlike toggled, is not sent by setChecked, so presetting the buttons does not count
    // as a choice.
    connect(rbExpCSV, &QRadioButton::clicked, this, [this] { exportTypeClicked(false); });
    connect(rbExpIEC, &QRadioButton::clicked, this, [this] { exportTypeClicked(true); });

    if (Lang)
        TranslateForm(*Lang, *this);
    // The translated captions are templates: one part per mode, per curve type.
    CaptionTemplate = windowTitle();
    // The templates must be taken after the translation and before the first showing, when
    // showCaptions replaces title and button text by a single part.
    OkCaptionTemplate = btnOK->text();
    CurveInfoCaption = CurveInfo->title();
    CurveTypeCaptions = lblCrvType->text();
    // Until here stvPathChange ignores the tree, as the dialog is not yet complete.
    created_ = true;
}

// The members must be set before exec, because showEvent reads them. The folder gets its closing
// slash here, so names can simply be appended to it.
bool TFileWin::run(TMode mode, TDocumentKind kind, const std::string& startFolder) {
    Mode = mode;
    DocumentKind = kind;
    Folder = FolderWithSlash(startFolder);
    return exec() == QDialog::Accepted;
}

bool TFileWin::ExecuteOpen(TDocumentKind kind, const std::string& startFolder,
                           const std::string& extensions) {
    Extensions = SplitBarList(extensions);
    // A choice from an earlier run must not pass for one made in this run.
    FileName.clear();
    return run(OpenMode, kind, startFolder);
}

bool TFileWin::ExecuteSave(TDocumentKind kind, const std::string& startFolder, TExistingFileQuestion question,
                           const std::string& proposedName, const std::string& extensions) {
    Extensions = SplitBarList(extensions);
    OverwriteQuestion = question;
    // Serves both ways: SetupSaveMode splits the proposal into name and extension, and btnOKClick
    // later puts the final path here.
    FileName = proposedName;
    return run(SaveMode, kind, startFolder);
}

// The result is in Folder; FileName and Extensions keep their earlier values and play no part in
// listing folders.
bool TFileWin::ExecuteSelectFolder(TDocumentKind kind, const std::string& startFolder) {
    return run(FolderMode, kind, startFolder);
}

bool TFileWin::ExecuteExport(TDocumentKind kind, const std::string& startFolder) {
    return run(ExportMode, kind, startFolder);
}

void TFileWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    resize(width(), 600);
    // Covers everything up to the finished list, since setting the name, the extension and the
    // tree's selection would otherwise each start a handler.
    const bool previous = Updating.Begin();
    SetupMode();
    rbExpCSV->setVisible(Mode == ExportMode);
    rbExpIEC->setVisible(Mode == ExportMode);
    // A start folder that is gone leaves the tree where it was.
    stvPath->SelectPath(Folder);
    ListedFolder = Folder;
    // Takes Folder from the tree again, so that path, list and Folder agree even when the start
    // folder could not be selected.
    RefreshFileList();
    Updating.End(previous);
    stvPath->setFocus();
    if (stvPath->currentItem())
        stvPath->scrollToItem(stvPath->currentItem());
}

void TFileWin::showCaptions() {
    // The templates have three parts, 0 to 2; a mode with a higher number shares the last.
    const int item = std::min<int>(Mode, 2);
    setWindowTitle(part(CaptionTemplate, item));
    btnOK->setText(part(OkCaptionTemplate, item));
}

void TFileWin::SetupMode() {
    showCaptions();
    switch (Mode) {
        case OpenMode:
            SetupOpenMode();
            break;
        case SaveMode:
            SetupSaveMode();
            break;
        case FolderMode:
        case ExportMode:
            SetupFolderMode();
            break;
    }
}

void TFileWin::SetupOpenMode() {
    lblFault->hide();
    pnlFolder->hide();
    pnlFile->hide();
    // OK comes back on in lboxFilesClick, once the preview of the clicked file has loaded.
    btnOK->setEnabled(false);
    const bool analysis = DocumentKind == TDocumentKind::Analysis;
    pnAnalysisInfo->setVisible(analysis);
    pnRawDataInfo->setVisible(!analysis);
    if (analysis) {
        ClearAnalysisPreview();
        sbtnPrev->setEnabled(false);
        sbtnNext->setEnabled(false);
    } else {
        ClearTestPreview();
    }
}

void TFileWin::SetupSaveMode() {
    pnRawDataInfo->hide();
    pnAnalysisInfo->hide();
    pnlFolder->show();
    pnlFile->show();
    edNewFile->show();
    cbFileExt->show();
    // A proposal "chart.gif" puts "chart" in the field and selects ".gif" in the box. With ".gif"
    // alone the name is blank, and OK waits for one to be typed.
    const auto [name, extension] = splitExtension(FileName);
    edNewFile->setText(ToWidgetText(name));
    cbFileExt->clear();
    for (const std::string& entry : Extensions)
        cbFileExt->addItem(ToWidgetText(entry));
    const std::string wanted = lowerCase(extension);
    const auto found = std::find_if(Extensions.begin(), Extensions.end(),
                                    [&](const std::string& e) { return lowerCase(e) == wanted; });
    // An extension that is not offered selects the first entry. With no entries at all the box
    // stays without a selection, and chosenExtension is empty.
    cbFileExt->setCurrentIndex(found == Extensions.end() ? 0 : static_cast<int>(found - Extensions.begin()));
    // Set here directly, because nameOrExtensionChanged does nothing while Updating is set.
    btnOK->setEnabled(!IsBlank(name));
}

void TFileWin::SetupFolderMode() {
    pnRawDataInfo->hide();
    pnAnalysisInfo->hide();
    pnlFolder->show();
    pnlFile->show();
    edNewFile->hide();
    cbFileExt->hide();
    btnOK->setEnabled(true);
    if (Mode != ExportMode)
        return;
    // ExportType outlives a run: a measurement export starts with the type last used in this
    // dialog, and an export of analyses sets it back to CSV.
    const bool measurements = DocumentKind == TDocumentKind::Measurement;
    // Analyses are exported as CSV only.
    if (!measurements)
        ExportType = TExportType::Csv;
    rbExpCSV->setChecked(ExportType == TExportType::Csv);
    rbExpIEC->setChecked(ExportType == TExportType::IecXml);
    rbExpCSV->setEnabled(measurements);
    rbExpIEC->setEnabled(measurements);
    for (QRadioButton* choice : {rbExpCSV, rbExpIEC})
        choice->setToolTip(measurements ? QString() : ToWidgetText(StrExportTypeHint));
}

void TFileWin::exportTypeClicked(bool iec) {
    if (!Updating.IsSet())
        ExportType = iec ? TExportType::IecXml : TExportType::Csv;
}

std::string TFileWin::chosenExtension() const {
    return cbFileExt->currentText().toStdString();
}

// With Folder "data/", name "run" and extension ".csv" this is "data/run.csv". A blank name, or a
// mode other than saving, gives the folder alone.
std::string TFileWin::pathToShow() const {
    const std::string name = edNewFile->text().toStdString();
    if (Mode == SaveMode && !IsBlank(name))
        return Folder + AppendExtension(name, chosenExtension());
    return Folder;
}

void TFileWin::RefreshFileList() {
    // This can run inside showEvent's own update; handing the former state back to End leaves that
    // one in force.
    const bool previous = Updating.Begin();
    Folder = FolderWithSlash(stvPath->SelectedPath());
    lblPath->setText(ToWidgetText(pathToShow()));
    // Here the rows are subfolders to step into; in the other modes they are files with one of the
    // wanted extensions.
    if (Mode == FolderMode || Mode == ExportMode)
        ListDirectory(FileNames, Folder, "*.*", faDirectory);
    else
        ListDirectoryMasks(FileNames, Folder, "*", faArchive, Extensions);
    // Sorted before the list box is filled, so that row i stays FileNames[i]. The order goes by
    // bytes, with "Z" before "a".
    std::sort(FileNames.begin(), FileNames.end());
    lboxFiles->clear();
    for (const std::string& name : FileNames)
        lboxFiles->addItem(ToWidgetText(name));
    // Remembers which folder the rows belong to, as a click in the folder modes moves Folder on
    // without listing anew.
    ListedFolder = Folder;
    Updating.End(previous);
}

void TFileWin::stvPathChange() {
    if (Updating.IsSet() || !created_)
        return;
    RefreshFileList();
    // The new list has no clicked file yet, while FileName still holds the one from the former
    // folder.
    if (Mode == OpenMode)
        btnOK->setEnabled(false);
}

void TFileWin::lboxFilesClick() {
    const int row = lboxFiles->currentRow();
    // The row is -1 when nothing is current; the upper bound guards the index into FileNames.
    if (Updating.IsSet() || row < 0 || row >= static_cast<int>(FileNames.size()))
        return;
    const std::string entry = FileNames[static_cast<std::size_t>(row)];
    switch (Mode) {
        case OpenMode: {
            FileName = Folder + entry;
            lblFault->hide();
            btnOK->setToolTip({});
            bool loaded = false;
            if (DocumentKind == TDocumentKind::Analysis) {
                ClearAnalysisPreview();
                loaded = LoadAnalysisPreview();
                // Stepping through curves needs a loaded analysis, so both buttons follow the
                // result.
                sbtnPrev->setEnabled(loaded);
                sbtnNext->setEnabled(loaded);
            } else if (DocumentKind == TDocumentKind::Measurement) {
                ClearTestPreview();
                loaded = LoadTestPreview();
            } else {
                ClearTestPreview();
                loaded = LoadImportPreview();
            }
            // A file whose preview does not load cannot be accepted.
            btnOK->setEnabled(loaded);
            lblPath->setText(ToWidgetText(FileName));
            break;
        }
        case SaveMode: {
            FileName = Folder + entry;
            const auto [name, extension] = splitExtension(entry);
            // Name and extension change as a pair; otherwise the first change would show a path
            // made from the new name and the old extension.
            const bool previous = Updating.Begin();
            edNewFile->setText(ToWidgetText(name));
            // MatchFixedString ignores case, so ".CSV" finds ".csv". If the extension is not
            // offered, the box keeps its choice, and that choice counts when OK is pressed.
            const int index = cbFileExt->findText(ToWidgetText(extension), Qt::MatchFixedString);
            if (index >= 0)
                cbFileExt->setCurrentIndex(index);
            Updating.End(previous);
            btnOK->setEnabled(!IsBlank(name));
            lblPath->setText(ToWidgetText(FileName));
            break;
        }
        case FolderMode:
        case ExportMode: {
            const bool previous = Updating.Begin();
            // Starts from ListedFolder and not Folder, because the rows stay the same after a
            // click. With "a" and "b" listed from "data/", clicking "a" and then "b" leads to
            // "data/b/" and not to "data/a/b/".
            stvPath->SelectPath(ListedFolder + entry);
            Updating.End(previous);
            Folder = FolderWithSlash(stvPath->SelectedPath());
            lblPath->setText(ToWidgetText(Folder));
            break;
        }
    }
}

void TFileWin::nameOrExtensionChanged() {
    // The name and extension fields belong to saving; elsewhere their changes must touch neither
    // OK nor the path.
    if (Updating.IsSet() || Mode != SaveMode)
        return;
    btnOK->setEnabled(!IsBlank(edNewFile->text().toStdString()));
    lblPath->setText(ToWidgetText(pathToShow()));
}

void TFileWin::btnNewFolderClick() {
    const std::string name = edNewFolder->text().toStdString();
    if (IsBlank(name))
        return;
    // The name may hold several levels: "a/b" creates both folders.
    const std::string path = FolderWithSlash(stvPath->SelectedPath()) + name;
    std::error_code error;
    // A file of that name counts as existing too. The error_code forms report a failure by their
    // result instead of throwing.
    if (std::filesystem::exists(path, error)) {
        UiDialogs().ShowMessage(TMessageKind::Error, FillPlaceholder(StrFolderStrExist, "%s", path));
        return;
    }
    // A folder that cannot be made leaves the tree where it was.
    if (!std::filesystem::create_directories(path, error))
        return;
    const bool previous = Updating.Begin();
    // The tree is refreshed before the selection, since the folder was not there when it was last
    // read. Updating holds back stvPathChange meanwhile, and the list is then filled once, below.
    stvPath->RefreshSelected();
    stvPath->SelectPath(path);
    Updating.End(previous);
    RefreshFileList();
}

// True means go ahead: the file is not there yet, or the person agreed. The wording depends on
// whether the caller is going to overwrite or append; nothing is written here.
bool TFileWin::confirmExistingFile() {
    std::error_code error;
    if (!std::filesystem::exists(FileName, error))
        return true;
    const std::string& question = OverwriteQuestion == TExistingFileQuestion::Overwrite
                                      ? StrFileExistOverwrite
                                      : StrFileExistDataAppend;
    return UiDialogs().AskYesNo(TMessageKind::Warning, question);
}

void TFileWin::btnOKClick() {
    // A disabled button sends no click, so this matters for direct calls.
    if (!btnOK->isEnabled())
        return;
    if (Mode == SaveMode) {
        // Built again from the fields, because the name may have been edited after a click in the
        // list.
        FileName = Folder + AppendExtension(edNewFile->text().toStdString(), chosenExtension());
        // A refusal keeps the dialog open with the entries as they are, so another name can be
        // given.
        if (!confirmExistingFile())
            return;
    }
    accept();
}

bool TFileWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lboxFiles && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With OK off, Enter goes on to the list as usual. With it on, click() takes the same way
        // as the mouse, through btnOKClick.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btnOK->isEnabled()) {
            btnOK->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
