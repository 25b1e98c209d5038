/*
 * Runs the report dialog in two views: a set-up view, whose choices are loaded from and saved to
 * the ini file, and a generating view around a fixed-size chart. ReportKind steers the run, so
 * Execute sets it before the window appears and showEvent then shows the matching set-up half.
 * Generate asks for a folder and calls the generator for that kind; the helpers below make the
 * folder, size and save the chart and write the report file. They share two conventions: radio
 * group indices stand for formats, and folder paths end with a slash.
 */
#include "ui/report/reportwin.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "core/analysis/analysisdata.h"
#include "core/base/datestamps.h"
#include "core/base/folderentries.h"
#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/base/log.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/document/testdata.h"
#include "core/exchange/reportframe.h"
#include "core/exchange/xslrender.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/formtranslation.h"
#include "ui/common/qtwindowdialogs.h"
#include "ui/common/radiogroup.h"
#include "ui/common/widgettext.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/messagetext.h"
#include "ui/measurement/meashispanel.h"
#include "ui/report/reportdisplays.h"

namespace fs = std::filesystem;

namespace {

const std::string kSection = "Report";
// This and the next constant are positions in the lists given to SetItems in the constructor, so
// reordering those lists means changing them too.
constexpr int kFileTypeHtml = 1;
constexpr int kImageFormatVector = 3;
constexpr int kRescaleDelayMs = 200;
constexpr int kChartTopMargin = 6;
// The set-up view's size where the screen has room for it; within a 1366 x 768 laptop screen.
constexpr int kSetupWidth = 900;
constexpr int kSetupHeight = 700;

// Boxes start checked, which agrees with the default LoadSettings uses for a key that is not
// stored.
QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
    auto* box = Named(new QCheckBox(QString::fromUtf8(caption), parent), name);
    box->setChecked(true);
    return box;
}

// The report chart's background: plain paper, so that the images carry only the diagram.
QPixmap chartPaper() {
    QPixmap tile(16, 16);
    tile.fill(Qt::white);
    return tile;
}

// A copy nobody checks: a missing source leaves the report without it.
void copyProgramFile(const std::string& name, const std::string& folder) {
    // With an error code the copy reports failure instead of throwing. The paths are joined by
    // plain concatenation, so the folder must already end with a separator.
    std::error_code error;
    fs::copy_file(GetExeFolder() + name, folder + name, fs::copy_options::overwrite_existing, error);
    if (error)
        LogError("The report gets no \"" + name + "\": " + error.message());
}

}  // namespace

TReportWin::TReportWin(TTestData* test, TAnalysisData* analysis, QWidget* parent)
    : QDialog(parent), Clock([] { return Now(); }), test_(test), analysis_(analysis) {
    setObjectName("ReportWin");
    // Both captions travel in one title, split at the currency sign U+00A4: the first is for
    // measurements, the second for analyses. showEvent picks one.
    setWindowTitle(QString::fromUtf8("Measurement Report\u00A4Analysis Report"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(kSetupWidth, kSetupHeight);

    sbSetup = Named(new QScrollArea(this), "sbSetup");
    sbSetup->setWidgetResizable(true);
    sbSetup->setFrameShape(QFrame::NoFrame);
    pnSetup = Named(new QWidget(this), "pnSetup");
    pnSetupMeas = Named(new QWidget(pnSetup), "pnSetupMeas");
    Panel1 = Named(new QWidget(pnSetupMeas), "Panel1");
    MeasHis = Named(new TMeasHisPanel(Panel1), "MeasHis");
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(MeasHis);
    cbMeasSetups = checkBox(pnSetupMeas, "cbMeasSetups", "Measurement Setups");
    cbMeasDUT = checkBox(pnSetupMeas, "cbMeasDUT", "Nameplate (DUT) Information");
    gbMeasDetails = ItemGroup(pnSetupMeas, "gbMeasDetails", "Detailed Information", Qt::Vertical,
                              {cbMeasSetups, cbMeasDUT});
    auto* measLayout = new QVBoxLayout(pnSetupMeas);
    measLayout->addWidget(Panel1, 1);

    pnSetupAna = Named(new QWidget(pnSetup), "pnSetupAna");
    cbAnaCurve = checkBox(pnSetupAna, "cbAnaCurve", "Curve Title");
    cbAnaDUT = checkBox(pnSetupAna, "cbAnaDUT", "Nameplate (DUT) Information");
    cbAnaSetups = checkBox(pnSetupAna, "cbAnaSetups", "Measurement Setups");
    cbAnaSource = checkBox(pnSetupAna, "cbAnaSource", "Source Curve Infomation\n(Difference, Coherence)");
    cbAnaComment = checkBox(pnSetupAna, "cbAnaComment", "Comment");
    gbAnaDetails = ItemGroup(pnSetupAna, "gbAnaDetails", "Detailed Information", Qt::Vertical,
                             {cbAnaCurve, cbAnaDUT, cbAnaSetups, cbAnaSource, cbAnaComment});
    cbAnaMag = checkBox(pnSetupAna, "cbAnaMag", "Magnitude");
    cbAnaPha = checkBox(pnSetupAna, "cbAnaPha", "Phase");
    cbAnaImp = checkBox(pnSetupAna, "cbAnaImp", "Impedance");
    cbAnaAdm = checkBox(pnSetupAna, "cbAnaAdm", "Admittance");
    cbAnaRat = checkBox(pnSetupAna, "cbAnaRat", "Ratio");
    gbAnaDiagrams = ItemGroup(pnSetupAna, "gbAnaDiagrams", "Diagram(s)", Qt::Vertical,
                              {cbAnaMag, cbAnaPha, cbAnaImp, cbAnaAdm, cbAnaRat});
    auto* anaLayout = new QHBoxLayout(pnSetupAna);
    anaLayout->addWidget(gbAnaDetails);
    anaLayout->addWidget(gbAnaDiagrams);

    auto* setupLayout = new QVBoxLayout(pnSetup);
    setupLayout->setContentsMargins(0, 0, 0, 0);
    setupLayout->addWidget(pnSetupMeas, 1);
    setupLayout->addWidget(pnSetupAna);
    sbSetup->setWidget(pnSetup);

    // Hidden views leave the layout, so that the generating view sizes the window alone.
    pnGenerate = Named(new QWidget(this), "pnGenerate");
    pnGenerate->hide();
    RepChart = Named(new TChartPanel(pnGenerate), "RepChart");
    auto* generateLayout = new QVBoxLayout(pnGenerate);
    generateLayout->setContentsMargins(0, 0, 0, 0);
    generateLayout->addWidget(RepChart);

    pnBottomMeas = Named(new QWidget(this), "pnBottomMeas");
    rgFileType = Named(new TRadioGroup(pnBottomMeas), "rgFileType");
    rgFileType->setTitle("Report File Type");
    // The position of an item is what gets stored in the settings and tested in writeReport, so
    // new types belong at the end. The image formats below follow the same rule.
    rgFileType->SetItems({"XML", "HTML"});
    rgImgFmt = Named(new TRadioGroup(pnBottomMeas), "rgImgFmt");
    rgImgFmt->setTitle("Image File Format");
    rgImgFmt->SetItems({".bmp", ".gif", ".jpg", ".svg"});
    btnGenerate = Named(new TTntBitBtn("Generate", pnBottomMeas), "btnGenerate");
    btnCancel = Named(new TTntBitBtn("Cancel", pnBottomMeas), "btnCancel");
    auto* bottomLayout = new QHBoxLayout(pnBottomMeas);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    // Beside the file type rather than below the history frame, whose charts need the height.
    bottomLayout->addWidget(gbMeasDetails);
    bottomLayout->addWidget(rgFileType);
    bottomLayout->addWidget(rgImgFmt);
    bottomLayout->addStretch();
    bottomLayout->addWidget(btnGenerate, 0, Qt::AlignBottom);
    bottomLayout->addWidget(btnCancel, 0, Qt::AlignBottom);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sbSetup, 1);
    layout->addWidget(pnGenerate, 1);
    layout->addWidget(pnBottomMeas);

    connect(btnGenerate, &QPushButton::clicked, this, &TReportWin::btnGenerateClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbAnaCurve, &QCheckBox::toggled, this, &TReportWin::cbAnaCurveClick);
    // After the frame's own handlers, which were connected first.
    for (QPushButton* button : {MeasHis->btnRepAll, MeasHis->btnRepNone})
        connect(button, &QPushButton::clicked, this, &TReportWin::updateGenerateEnabled);
    connect(MeasHis->cbReport, &QCheckBox::clicked, this, &TReportWin::updateGenerateEnabled);
    tmrRescaleCurves.setSingleShot(true);
    tmrRescaleCurves.setInterval(kRescaleDelayMs);
    connect(&tmrRescaleCurves, &QTimer::timeout, MeasHis, &TMeasHisPanel::RedrawCharts);

    // Comes after all widgets are created and named, so that the translation can reach each of
    // them.
    if (Lang)
        TranslateForm(*Lang, *this);
    // Keeps the translated pair of captions. showEvent overwrites the window title with one half,
    // so a later showing for the other kind could not be served from the title itself.
    designCaption_ = windowTitle().toStdString();
    RepChart->SetBackgroundImage(chartPaper());
    RepChart->SetTopMargin(kChartTopMargin);
    RepChart->ShowLegend(false);
    // Must follow SetItems, because stored indices are checked against the number of items in each
    // group.
    LoadSettings();
}

TReportWin::~TReportWin() {
    // Runs however the dialog ended, so choices are kept after Cancel as well.
    SaveSettings();
}

TTestData& TReportWin::test() const {
    // Resolved at each call rather than in the constructor, so a window built without a document
    // follows whatever TestData points to at that moment. It must not be null then.
    return test_ ? *test_ : *TestData;
}

TAnalysisData& TReportWin::analysis() const {
    return analysis_ ? *analysis_ : *AnalysisData;
}

namespace {

// One table serves both loading and saving, so a box cannot be read under one key and written
// under another. A new box needs only a new row here.
std::vector<std::pair<const char*, QCheckBox*>> checkBoxKeys(const TReportWin& window) {
    return {{"MeasurementReportWithDUTInfo", window.cbMeasDUT},
            {"MeasurementReportWithSetups", window.cbMeasSetups},
            {"AnalysisReportWithComment", window.cbAnaComment},
            {"AnalysisReportWithMagnitude", window.cbAnaMag},
            {"AnalysisReportWithPhase", window.cbAnaPha},
            {"AnalysisReportWithRatio", window.cbAnaRat},
            {"AnalysisReportWithImpedance", window.cbAnaImp},
            {"AnalysisReportWithAdmittance", window.cbAnaAdm},
            {"AnalysisReportWithCurveInfo", window.cbAnaCurve},
            {"AnalysisReportWithDUTInfo", window.cbAnaDUT},
            {"AnalysisReportWithSetups", window.cbAnaSetups},
            {"AnalysisReportWithSourceInfo", window.cbAnaSource}};
}

// An index the group does not have falls back to the default, since it picks a file type.
int readItemIndex(const TIniFile& ini, const char* key, const TRadioGroup& group, int defaultValue) {
    // With the two file types, a stored 2 or -1 gives the default 1, while a stored 0 is kept.
    const int value = ini.ReadInteger(kSection, key, defaultValue);
    return value >= 0 && value < group.ItemCount() ? value : defaultValue;
}

}  // namespace

void TReportWin::LoadSettings() {
    const TIniFile ini(GetIniFileName());
    rgFileType->SetItemIndex(readItemIndex(ini, "ReportFileType", *rgFileType, kFileTypeHtml));
    rgImgFmt->SetItemIndex(readItemIndex(ini, "ImageFileFormat", *rgImgFmt, kImageFormatVector));
    for (const auto& [key, box] : checkBoxKeys(*this))
        box->setChecked(ini.ReadBool(kSection, key, true));
    // Checking a box signals only when its state changes, so the dependent boxes are brought into
    // line explicitly.
    cbAnaCurveClick();
}

void TReportWin::SaveSettings() const {
    TIniFile ini(GetIniFileName());
    bool written = ini.WriteInteger(kSection, "ReportFileType", rgFileType->ItemIndex());
    // The write stands to the left of the && so that it still happens after an earlier one has
    // failed; the same holds in the loop.
    written = ini.WriteInteger(kSection, "ImageFileFormat", rgImgFmt->ItemIndex()) && written;
    for (const auto& [key, box] : checkBoxKeys(*this))
        written = ini.WriteBool(kSection, key, box->isChecked()) && written;
    std::string reason;
    // The file is not updated once a value has been refused. The reason is then empty, and the
    // message uses its own wording instead.
    if (!written || !ini.UpdateFile(&reason))
        LogError("The report settings could not be saved: " +
                 (reason.empty() ? "a value was refused" : reason));
}

bool TReportWin::Execute(TReportKind kind) {
    // Has to precede exec, since showEvent builds the view from it. The file name is cleared so
    // that a cancelled run does not report the previous one.
    ReportKind = kind;
    ReportFileName.clear();
    return exec() == QDialog::Accepted;
}

void TReportWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. Continuing would throw a running view back to the set-up.
    if (event->spontaneous())
        return;
    const bool measurement = ReportKind == TReportKind::Measurement;
    setWindowTitle(
        QString::fromStdString(SelectCaptionItem(designCaption_, measurement ? 0 : 1, kCaptionSeparator)));
    // beginGenerating swaps these views, so a window that is shown again has to be switched back.
    pnGenerate->hide();
    sbSetup->show();
    pnSetup->show();
    pnSetupMeas->setVisible(measurement);
    // The bottom row's layout has taken this group over from pnSetupMeas, so hiding that panel
    // does not hide the group.
    gbMeasDetails->setVisible(measurement);
    pnSetupAna->setVisible(!measurement);
    if (measurement) {
        MeasHis->Attach(&test(), TMeasHisPanel::ReportMode);
        MeasHis->InitCharts();
        MeasHis->SetTestData(&test());
    }
    updateGenerateEnabled();
    RepChart->Initialize(false, false, true, !measurement, false, false, false, false);
    // Each generation puts its own margin on the chart; this restores the usual one.
    RepChart->SetTopMargin(kChartTopMargin);
    fitToScreen();
    // A focus given here keeps the activation from scrolling the set-up view to its first field.
    (btnGenerate->isEnabled() ? btnGenerate : btnCancel)->setFocus();
    sbSetup->verticalScrollBar()->setValue(0);
    // Counted from here, when the view has its size.
    if (measurement)
        tmrRescaleCurves.start();
}

void TReportWin::fitToScreen() {
    const QScreen* on = screen();
    if (!on)
        return;
    // The title bar and borders. They are taken off the available screen area because resize sets
    // only the inner size.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = on->availableGeometry().size() - frame;
    // With room for 1350 x 689, 900 x 700 becomes 900 x 689. The minimum hint may enlarge that,
    // but the last bound lets the screen win, so the buttons stay within reach.
    resize(QSize(kSetupWidth, kSetupHeight).boundedTo(room).expandedTo(minimumSizeHint()).boundedTo(room));
    CentreOnScreen(*this);
}

void TReportWin::done(int result) {
    // Accepting and rejecting both pass through here, so a redraw still waiting cannot fire after
    // the dialog has closed.
    tmrRescaleCurves.stop();
    QDialog::done(result);
}

void TReportWin::updateGenerateEnabled() {
    const bool measurement = ReportKind == TReportKind::Measurement;
    // A measurement report needs at least one entry marked for it, an analysis report at least one
    // used curve. The tooltip explains a disabled button and is emptied otherwise.
    const bool enabled = measurement ? test().GetReportCount() > 0 : analysis().Curves.GetUsedCount() > 0;
    btnGenerate->setEnabled(enabled);
    btnGenerate->setToolTip(
        enabled ? QString()
                : ToWidgetText(SelectCaptionItem(StrReportCreateHints, measurement ? 0 : 1, "\u00A4")));
}

void TReportWin::cbAnaCurveClick() {
    // The dependent boxes are only disabled, not unchecked: their marks come back with the curve
    // title and are saved unchanged meanwhile.
    for (QCheckBox* box : {cbAnaDUT, cbAnaSetups, cbAnaSource})
        box->setEnabled(cbAnaCurve->isChecked());
}

std::string TReportWin::documentFileName() const {
    return ReportKind == TReportKind::Measurement ? test().FileName : analysis().FileName;
}

void TReportWin::btnGenerateClick() {
    // The dialog counts as rejected until a report exists. A declined folder or a failed
    // generation returns with the window still open, and only success reaches accept.
    setResult(QDialog::Rejected);
    EnsureReportFolder();
    const auto folder = UiDialogs().ExecuteSelectFolder(
        ReportKind == TReportKind::Measurement ? TDocumentKind::Measurement : TDocumentKind::Analysis,
        ReportFolder);
    if (!folder)
        return;
    // PrepareFolder appends the document's name directly to this, so it has to end with a
    // separator.
    ReportFolder = *folder;
    const bool generated =
        ReportKind == TReportKind::Measurement ? GenerateMeasurementReport() : GenerateAnalysisReport();
    if (generated)
        accept();
}

bool TReportWin::PrepareFolder(std::string& path) {
    // For ReportFolder "/r/" and base name "motor" this gives "/r/motor_Rep_<stamp>/". The closing
    // slash matters because file names are appended as they are.
    path = ReportFolder + ExtractBaseName(documentFileName()) + "_Rep_" + DateTimeStamp(Clock()) + "/";
    std::error_code error;
    if (fs::is_directory(path, error)) {
        if (!UiDialogs().AskYesNo(TMessageKind::Warning, FillPlaceholder(StrRepFolderStrExist, "%s", path)))
            return false;
        // Reached only after the user agreed; declining leaves the existing folder untouched.
        DeleteFilesInFolder(path, "*.*");
        return true;
    }
    fs::create_directories(path, error);
    // The error code decides, not the return value: create_directories also returns false when the
    // directory already exists, which is no failure.
    if (error) {
        LogError("Cannot create the report folder \"" + path + "\": " + error.message());
        UiDialogs().ShowMessage(TMessageKind::Error, StrErrSaveRepFile);
        return false;
    }
    return true;
}

// The chart keeps its size whatever the layout does, so every image has exactly that size.
void TReportWin::setChartSize(int width, int height) {
    RepChart->setFixedSize(width, height);
    // The size change reaches the layouts only through a posted event; they are told now.
    pnGenerate->layout()->invalidate();
    pnGenerate->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    // With the set-up view hidden, the hint covers just the chart and the bottom row, so the
    // window shrinks to fit them.
    resize(sizeHint());
}

bool TReportWin::beginGenerating(std::string& folder, int topMargin) {
    // Asked first, so that a refusal leaves the set-up view as it was.
    if (!PrepareFolder(folder))
        return false;
    // Hidden before the chart is sized; otherwise the set-up view would still count in the
    // window's size hint.
    sbSetup->hide();
    pnGenerate->show();
    setChartSize(kChartWidth, kChartHeight);
    // Only now is the window's final size known.
    CentreOnScreen(*this);
    RepChart->SetTopMargin(topMargin);
    RepChart->ApplyColorScheme(kWhiteScheme);
    return true;
}

std::string TReportWin::imageExtension() const {
    // Same order as the items of rgImgFmt and the cases in saveChartImage; a mismatch would give
    // files the wrong extension.
    static const std::array<const char*, 4> extensions{".bmp", ".gif", ".jpg", ".svg"};
    const int index = rgImgFmt->ItemIndex();
    // No selection, index -1, gives ".svg", which agrees with the default case of saveChartImage.
    return extensions[index >= 0 && index < 4 ? index : kImageFormatVector];
}

bool TReportWin::saveChartImage(const std::string& path) {
    std::string error;
    bool saved = false;
    // The format follows the selected index and not the extension in the path, so callers should
    // build the path with imageExtension.
    switch (rgImgFmt->ItemIndex()) {
        case 0:
            saved = RepChart->SaveAsBitmap(path, error);
            break;
        case 1:
            saved = RepChart->SaveAsGif(path, error);
            break;
        case 2:
            saved = RepChart->SaveAsJpeg(path, error);
            break;
        default:
            saved = RepChart->SaveAsMetafile(path, error);
            break;
    }
    if (!saved)
        LogError("The report image \"" + path + "\" could not be written: " + error);
    return saved;
}

// Just one of the two callbacks runs: saveXml writes the file itself, while fillXml fills a
// document in memory that is then rendered.
bool TReportWin::writeReport(const std::string& folder, const char* styleSheet,
                             const std::function<bool(const std::string& path)>& saveXml,
                             const std::function<bool(xmlDocPtr document)>& fillXml) {
    copyProgramFile("Logo.gif", folder);
    const std::string baseName = ExtractBaseName(documentFileName());
    if (rgFileType->ItemIndex() == 0) {
        // Set before anything is written, so the name is meaningful only when the run succeeds.
        ReportFileName = folder + baseName + ".xml";
        // The XML needs its style sheet beside it when opened. The HTML branch reads the sheet
        // from the program folder and copies nothing.
        copyProgramFile(styleSheet, folder);
        if (!saveXml(ReportFileName)) {
            UiDialogs().ShowMessage(TMessageKind::Error, StrErrSaveRepFile);
            return false;
        }
        return true;
    }
    ReportFileName = folder + baseName + ".html";
    const TXmlDocPtr document = NewReportDocument();
    // A document that could not be created skips the callback, which therefore never receives
    // null. The tree stays owned here; the callback only borrows it.
    if (!document || !fillXml(document.get())) {
        UiDialogs().ShowMessage(TMessageKind::Error, StrErrCrtXmlDoc);
        return false;
    }
    std::string reason;
    if (!RenderXmlToHtml(document.get(), GetExeFolder() + styleSheet, ReportFileName, &reason)) {
        LogError("The report \"" + ReportFileName + "\" could not be rendered: " + reason);
        UiDialogs().ShowMessage(TMessageKind::Error, StrErrSaveRepFile);
        return false;
    }
    return true;
}

void InstallReportWin() {
    InstallReportWindow([](TReportKind kind) -> std::optional<std::string> {
        // Null documents select the program's own. The window lives for one run, so its destructor
        // has saved the settings before the next run loads them.
        TReportWin window(nullptr, nullptr, QApplication::activeWindow());
        if (!window.Execute(kind))
            return std::nullopt;
        // The name is copied out before the window is destroyed.
        return window.ReportFileName;
    });
}
