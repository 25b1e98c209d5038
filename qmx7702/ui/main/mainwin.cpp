/*
 * Builds the main window, owns its pages and side windows, and links the menus to the message bus.
 * Menu items either act on the document of the current page and then announce the result, or
 * broadcast a control message; the bus brings messages back to handleMessage, which updates menus,
 * colours and error boxes. ApplicationPage, threadState_ and the document globals are the shared
 * state behind these decisions. The constructor creates the globals before the panels and
 * registers the windows last, and the destructor undoes this in an order that keeps the documents
 * alive until the panels are gone.
 */
#include "ui/main/mainwin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <string>

#include "core/analysis/analysisdata.h"
#include "core/base/folders.h"
#include "core/base/language.h"
#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "core/base/userdialogs.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/program/commandline.h"
#include "core/program/programglobals.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/instrumentchoice.h"
#include "ui/analysis/analysispanel.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/formtranslation.h"
#include "ui/common/latepanel.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/aboutwin.h"
#include "ui/dialogs/optionwin.h"
#include "ui/main/devicenotices.h"
#include "ui/main/messagetext.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/service/kyrowin.h"
#include "ui/service/samparawin.h"

namespace {

constexpr std::uint8_t kMeasurementPage = 0, kAnalysisPage = 1;

// kControlEnable enables the action, a smaller value disables it, and a larger one leaves it as it
// is, so the same topic can carry lparam values that are not about enabling.
void setEnabledBy(QAction* action, std::uint32_t lparam) {
    if (lparam <= kControlEnable)
        action->setEnabled(lparam == kControlEnable);
}

}  // namespace

std::uint8_t ApplicationPage = kMeasurementPage;

TMainWin::TMainWin(const std::vector<std::string>& parameters) {
    // The panels' charts draw once they are shown, not at each setting made while they are built.
    const TChartPanel::TRedrawHold redrawHold;
    Receiver = new TBusReceiver([this](const TBusMessage& message) { handleMessage(message); }, this);
    // Made before CreateProgramGlobals, which takes its Window(). The handler runs from the event
    // loop and only marks DevThread for a new initialisation; without a DevThread the notice is
    // dropped.
    deviceNotices_ = new TDeviceNotices(
        [](std::uint32_t message, std::uint32_t, std::uint32_t) {
            if (message == WM_DEVICE_REMOVED && DevThread)
                DevThread->SetReinitNeeded(true);
        },
        this);

    TranslateForm(*Lang, *this);
    // Saves happen in many places (the menu, the end of a run, the question before the next
    // start); each says in the status line what it wrote.
    InstallStatusLine([this](const std::string& text) { sbMain->showMessage(QString::fromStdString(text)); });
    PurgeOldLogs();
    OpenLogFile();
    ResetSwitches();
    // The switches are reset before the command line is parsed, since a later reset would undo
    // what it set. SimulationMode and ServiceMode are read below, so parsing cannot move down
    // either.
    ParseCommandLine(parameters);
    startDocuments_ = DocumentFilesOf(parameters);
    if (!SimulationMode)
        LibraryFileFound = std::filesystem::is_regular_file(GetLibraryFileName());
    // Read after TranslateForm, so it holds the translated text with all its alternatives. The
    // item itself shows one alternative at a time, so the full text has to be kept here for later
    // choices.
    pauseCaption_ = miMeasPause->text().toStdString();
    // Until the measurement page says otherwise the item reads as its first alternative.
    miMeasPause->setText(QString::fromStdString(SelectCaptionItem(pauseCaption_, 0, kCaptionSeparator)));
    optionWin_ = std::make_unique<TOptionWin>();
    if (ServiceMode)
        kyroWin_ = std::make_unique<TKyroWin>();
    CreateProgramGlobals(CreateInstrument(), deviceNotices_->Window());
    MeasurementPanel = new TMeasurementPanel(pnlMeasurement);
    auto* measurementLayout = new QVBoxLayout(pnlMeasurement);
    measurementLayout->setContentsMargins(0, 0, 0, 0);
    measurementLayout->addWidget(MeasurementPanel);
    // The panel itself is made by the builder when it is first needed; the host gets the page
    // together with its bus receivers, so that it can manage their registration.
    analysisPage_ = new TLatePanel<TAnalysisPanel>(
        [](QWidget* parent) {
            auto* page = new TAnalysisPanel(parent);
            return TLatePanelHost::TBuilt{page, page->BusReceivers()};
        },
        pnlAnalysis);
    analysisPage_->setObjectName("AnalysisPage");
    // A page that draws the running measurement follows each sweep as it goes, which it cannot
    // catch up with later.
    if (TAnalysisPanel::ShowsRunningMeasurement())
        AnalysisPanel();
    auto* analysisLayout = new QVBoxLayout(pnlAnalysis);
    analysisLayout->setContentsMargins(0, 0, 0, 0);
    analysisLayout->addWidget(analysisPage_);
    // Registration needs the panels, the option window and, in service mode, the service window to
    // exist, because RegisterWindows reaches into each of them.
    RegisterWindows(true);
    LoadSettings();
    loadSamplingParameters();
    threadState_ = 0;
    runMode_ = 0;
    connectMenus();
}

TMainWin::~TMainWin() {
    // The installed function captures this window and its status bar, so it is removed first; a
    // save later in the shutdown must not call it.
    InstallStatusLine({});
    // Settings are saved while the panels still exist, and the windows leave the bus before they
    // are deleted so that no message reaches a deleted receiver.
    SaveSettings();
    RegisterWindows(false);
    // Before the documents they show go.
    delete MeasurementPanel;
    // A page that was never built has no panel to look after its settings, so the static function
    // does it instead.
    if (!analysisPage_->IsBuilt())
        TAnalysisPanel::KeepSettings();
    delete analysisPage_;
    FreeProgramGlobals();
    optionWin_.reset();
    kyroWin_.reset();
}

// Asking for the panel builds it if that has not happened yet, so a call has a cost and a side
// effect the first time. Code that only wants to know whether it exists asks
// analysisPage_->IsBuilt().
TAnalysisPanel& TMainWin::AnalysisPanel() {
    return analysisPage_->Panel();
}

// The name is appended directly, so GetExeFolder() has to end with a separator.
std::string TMainWin::GetLibraryFileName() {
    return GetExeFolder() + "libmarlix.so";
}

std::int32_t TMainWin::NotifyWindow() const {
    return deviceNotices_->Window();
}

// File items pass one action for each page to fileCommand, which picks by the current page.
// Measurement and analysis items only broadcast; the receivers on the bus do the work.
void TMainWin::connectMenus() {
    connect(miNew, &QAction::triggered, this, [this] {
        fileCommand(
            kCommandNew, [] { return TestData->New(); }, [] { return AnalysisData->New(); });
    });
    // There is no analysis counterpart, so the second action is null and nothing happens on that
    // page, where UpdateMenus hides the item as well.
    connect(miNewTemp, &QAction::triggered, this, [this] {
        fileCommand(
            kCommandNew, [] { return TestData->NewFromFile(); }, nullptr);
    });
    // The analysis page keeps its chart axes in the document around Open and Save.
    connect(miOpen, &QAction::triggered, this, [this] {
        fileCommand(
            kCommandOpen, [] { return TestData->Open(); },
            [this] {
                // Axes are restored only after a successful open and before fileCommand broadcasts
                // it, so the receivers of the message meet the panel with the axes of the new
                // document.
                if (!AnalysisData->Open())
                    return false;
                AnalysisPanel().RestoreChartAxes();
                return true;
            });
    });
    connect(miSave, &QAction::triggered, this, [this] {
        fileCommand(
            kCommandSave, [] { return TestData->Save(); },
            [this] {
                // The axes go into the document before it is written; stored afterwards they would
                // be missing from the file.
                AnalysisPanel().StoreChartAxes();
                return AnalysisData->Save();
            });
    });
    connect(miSaveAs, &QAction::triggered, this, [this] {
        fileCommand(
            kCommandSave, [] { return TestData->SaveAs(); },
            [this] {
                AnalysisPanel().StoreChartAxes();
                return AnalysisData->SaveAs();
            });
    });
    connect(miReport, &QAction::triggered, this, [this] {
        fileCommand(
            kCommandReport, [] { return TestData->Report(); }, [] { return AnalysisData->Report(); });
    });
    connect(miExport, &QAction::triggered, this, [this] {
        // The file list is passed by reference and read inside showExported, after Export() has
        // run, so it shows this export's files whatever order the arguments are evaluated in.
        fileCommand(
            kCommandExport, [this] { return showExported(TestData->Export(), TestData->ExportedFiles); },
            [this] { return showExported(AnalysisData->Export(), AnalysisData->ExportedFiles); });
    });
    connect(miExit, &QAction::triggered, this, &QWidget::close);
    connect(miMeasurement, &QAction::triggered, this, [this] { switchToPage(kMeasurementPage); });
    connect(miAnalysis, &QAction::triggered, this, [this] { switchToPage(kAnalysisPage); });
    const std::pair<QAction*, std::uint32_t> measureItems[] = {
        {miMeasStart, kMeasureStart}, {miMeasPause, kMeasurePause}, {miMeasStop, kMeasureStop}};
    // The command is copied into each lambda by an init capture, because the loop's binding is
    // gone by the time the item is triggered and C++17 does not let a lambda capture a structured
    // binding by name.
    for (const auto& [item, command] : measureItems)
        connect(item, &QAction::triggered, this,
                [command = command] { BroadcastMessage(WM_MEASURE_CONTROL, command, kControlFromMenu); });
    const std::pair<QAction*, std::uint32_t> analysisItems[] = {
        {miAnaAddCurve, kAnalysisAddCurve},    {miAnaRemCurve, kAnalysisRemoveCurve},
        {miAnaCursors, kAnalysisCursors},      {miAnaDifference, kAnalysisDifference},
        {miAnaCoherence, kAnalysisCoherence},  {miAnaProcessing, kAnalysisProcessing},
        {miAnaComparison, kAnalysisComparison}};
    for (const auto& [item, command] : analysisItems)
        connect(item, &QAction::triggered, this,
                [command = command] { BroadcastMessage(WM_ANALYSIS_CONTROL, command, kControlFromMenu); });
    connect(miOption, &QAction::triggered, this, [this] { optionWin_->Execute(); });
    connect(miKyro, &QAction::triggered, this, [this] { showServiceWindow(); });
    connect(miInstruction, &QAction::triggered, this, [this] { showHelp(); });
    connect(miAbout, &QAction::triggered, this, [this] {
        TAboutWin about(this);
        about.exec();
    });
}

// Runs the action for the current page and announces the command only if it returned true, so a
// cancelled or failed action sends nothing. A null action means the page has no such command.
void TMainWin::fileCommand(std::uint32_t command, const std::function<bool()>& onTest,
                           const std::function<bool()>& onAnalysis) {
    // A failed measurement action stays inside this branch and never falls through to the analysis
    // action.
    if (ApplicationPage == kMeasurementPage) {
        if (onTest && onTest())
            BroadcastMessage(WM_TEST_COMMAND, command, 0);
    } else if (onAnalysis && onAnalysis()) {
        BroadcastMessage(WM_ANALYSIS_COMMAND, command, 0);
    }
}

// Reports the outcome in the status line and returns exported unchanged, so it can stand as the
// result of a fileCommand action. An export that succeeded without writing files still counts as
// done and is broadcast.
bool TMainWin::showExported(bool exported, const std::vector<std::string>& files) {
    if (!exported) {
        sbMain->clearMessage();  // an earlier export's files are not this one's
        return false;
    }
    if (files.empty()) {
        sbMain->showMessage(QString::fromStdString(StrExportNothing));
        return exported;
    }
    std::string names;
    // The separator goes before every name but the first: "a.csv" and "b.csv" become "a.csv,
    // b.csv".
    for (const std::string& file : files)
        names += (names.empty() ? "" : ", ") + file;
    sbMain->showMessage(QString::fromStdString(FillMessage(StrExportWritten, {names})));
    return exported;
}

TDocumentFiles TMainWin::OpenDocumentFiles() const {
    return {TestData->FileName, AnalysisData->FileName};
}

// Does not use fileCommand, which would serve only the current page: both documents may be named
// at start, and each is opened and announced independently, whether or not the other one succeeds.
void TMainWin::openStartDocuments() {
    if (!startDocuments_.Measurement.empty() && TestData->OpenFile(startDocuments_.Measurement))
        BroadcastMessage(WM_TEST_COMMAND, kCommandOpen, 0);
    if (!startDocuments_.Analysis.empty() && AnalysisData->OpenFile(startDocuments_.Analysis)) {
        AnalysisPanel().RestoreChartAxes();
        BroadcastMessage(WM_ANALYSIS_COMMAND, kCommandOpen, 0);
    }
}

// Both checks are set explicitly, because triggering a checkable item toggles it and choosing the
// current page again would leave it unchecked. ApplicationPage changes before the broadcast, since
// UpdateMenus reads it when the message arrives and only then switches the visible page.
void TMainWin::switchToPage(std::uint8_t page) {
    miMeasurement->setChecked(page == kMeasurementPage);
    miAnalysis->setChecked(page == kAnalysisPage);
    ApplicationPage = page;
    BroadcastMessage(WM_PAGE_CHANGED, page, 0);
}

void TMainWin::showHelp() {
    const std::string path = GetExeFolder() + "QMX7702.pdf";
    if (std::filesystem::is_regular_file(path))
        OpenOrTellWhere(path, StrManualNotOpened);
    else
        UiDialogs().ShowMessage(TMessageKind::Error, FillMessage(StrFileMissing, {path}));
}

void TMainWin::RegisterWindows(bool add) {
    // In the bus's order: the main window, the measurement page and its history frame, the analysis
    // page with its selection window, that window's history frame and the curve information, the
    // option window, then in service mode the service window and its sampling-parameter window.
    // The service windows join here as they come.
    if (add) {
        Receiver->Register();
        MeasurementPanel->RegisterOnBus(true);
        analysisPage_->RegisterOnBus(true);
        optionWin_->Receiver->Register();
    } else {
        Receiver->Unregister();
        MeasurementPanel->RegisterOnBus(false);
        analysisPage_->RegisterOnBus(false);
        optionWin_->Receiver->Unregister();
    }
    if (kyroWin_)
        kyroWin_->RegisterOnBus(add);
}

void TMainWin::UpdatePageChecks() {
    miMeasurement->setChecked(ApplicationPage == kMeasurementPage);
    miAnalysis->setChecked(ApplicationPage == kAnalysisPage);
    miKyro->setVisible(ServiceMode);
}

// Derives visibility, the File menu and the visible page from ApplicationPage and threadState_
// alone, so it can be called again after any change of either.
void TMainWin::UpdateMenus() {
    const bool measurement = ApplicationPage == kMeasurementPage;
    for (QAction* item : {miNewTemp, miMeasStart, miMeasPause, miMeasStop})
        item->setVisible(measurement);
    for (QAction* item : {miAnaAddCurve, miAnaRemCurve, miAnaCursors, miAnaDifference, miAnaCoherence,
                          miAnaProcessing, miAnaComparison})
        item->setVisible(!measurement);
    // On the measurement page the File menu is closed unless the thread is in standby, so the test
    // document cannot be replaced from there during a run. The analysis page keeps its File menu
    // throughout.
    miFile->menuAction()->setEnabled(!measurement || threadState_ == kStateStandby);
    Pages->setCurrentWidget(measurement ? pnlMeasurement : pnlAnalysis);
}

// Service mode switched on while running: the start-up broadcast has passed, so the new windows
// are told to initialise directly.
void TMainWin::EnableServiceMode() {
    miKyro->setVisible(ServiceMode);
    // An existing window has been initialised and registered already, so a repeated service mode
    // message ends here instead of doing both twice.
    if (kyroWin_)
        return;
    kyroWin_ = std::make_unique<TKyroWin>();
    PostToWindow(kyroWin_->Receiver, WM_SYSTEM_STATE, kSystemStarted, 0);
    PostToWindow(kyroWin_->SamParaWin->Receiver, WM_SYSTEM_STATE, kSystemStarted, 0);
    kyroWin_->RegisterOnBus(true);
}

void TMainWin::showServiceWindow() {
    if (!kyroWin_)
        return;
    // A minimised window still counts as visible in Qt, so show() would not bring it back;
    // showNormal() restores it.
    if (kyroWin_->isVisible())
        kyroWin_->showNormal();
    else
        kyroWin_->show();
    kyroWin_->raise();
    kyroWin_->activateWindow();
}

// Entry point for bus messages, including those this window broadcasts itself. Topics and values
// without a case are ignored.
void TMainWin::handleMessage(const TBusMessage& message) {
    switch (message.Topic) {
        case WM_SYSTEM_STATE:
            if (message.WParam == kSystemStarted) {
                UpdatePageChecks();
                UpdateMenus();
            } else if (message.WParam == kSystemServiceMode) {
                // The service window is created before the sampling parameters are loaded, and the
                // load is skipped if ServiceMode is not set.
                EnableServiceMode();
                if (ServiceMode)
                    SystemData->SamplingPara.LoadFromFile();
            }
            break;
        case WM_SWITCH_PAGE:
            if (message.LowWParam() == kSwitchToAnalysis)
                switchToPage(kAnalysisPage);
            else if (message.LowWParam() == kSwitchToMeasurement)
                switchToPage(kMeasurementPage);
            break;
        case WM_PAGE_CHANGED:
            UpdateMenus();
            break;
        case WM_MEASURE_CONTROL:
            wmMeasureControl(message);
            break;
        case WM_ANALYSIS_CONTROL:
            wmAnalysisControl(message);
            break;
        case WM_TEST_CHANGED:
            if (message.WParam == kTestReplaced)
                UpdateMenus();
            break;
        case WM_THREAD_STATE:
            // The state is stored before UpdateMenus runs, because the File menu's availability is
            // worked out from threadState_.
            threadState_ = message.LowWParam();
            runMode_ = message.LowLParam();
            sweepHandler_.HandleMessage(message.Topic, message.WParam, message.LParam);
            UpdateMenus();
            break;
        case WM_CHART_COLOR:
            wmChartColor(message);
            break;
        case WM_THREAD_DATA:
        // Data messages go straight to the sweep handler; unlike a state change they cannot alter
        // the menus, so no update follows.
        case WM_POINT_DATA:
            sweepHandler_.HandleMessage(message.Topic, message.WParam, message.LParam);
            break;
        case WM_RUN_DONE:
            wmRunDone(message);
            break;
        default:
            break;
    }
}

void TMainWin::wmMeasureControl(const TBusMessage& message) {
    switch (message.WParam) {
        case kMeasureStart:
            setEnabledBy(miMeasStart, message.LParam);
            break;
        case kMeasurePause:
            setEnabledBy(miMeasPause, message.LParam);
            break;
        case kMeasureStop:
            setEnabledBy(miMeasStop, message.LParam);
            break;
        // Here LParam is the index of the caption alternative, not an enable value. The choice is
        // made from pauseCaption_, as the item's own text holds only the alternative shown last.
        case kMeasurePauseCaption:
            miMeasPause->setText(QString::fromStdString(
                SelectCaptionItem(pauseCaption_, static_cast<std::int32_t>(message.LParam), kCaptionSeparator)));
            break;
        default:
            break;
    }
}

// The array has to follow the order of the kAnalysis constants from kAnalysisAddCurve to
// kAnalysisComparison, because the offset is the index: kAnalysisAddCurve + 2 selects
// miAnaCursors. The range check keeps other values from reading outside the array.
void TMainWin::wmAnalysisControl(const TBusMessage& message) {
    QAction* const items[] = {miAnaAddCurve,  miAnaRemCurve,   miAnaCursors,   miAnaDifference,
                              miAnaCoherence, miAnaProcessing, miAnaComparison};
    if (message.WParam >= kAnalysisAddCurve && message.WParam <= kAnalysisComparison)
        setEnabledBy(items[message.WParam - kAnalysisAddCurve], message.LParam);
}

// Requests and notifications share this topic. Each request changes the global colours first and
// then broadcasts a different value, so receivers read the new colours and the message does not
// start the same request again.
void TMainWin::wmChartColor(const TBusMessage& message) {
    const auto& defaults = DefaultCurveColors[ChartBackground];
    switch (message.WParam) {
        case kSchemeChanged:
            // The measurement curve takes the first default of the current background, the
            // analysis curves the whole set; colours chosen by the user are replaced.
            MeasurementCurveColor = defaults[0];
            AnalysisCurveColors = defaults;
            BroadcastMessage(WM_CHART_COLOR, kSchemeApplied, 0);
            break;
        case kAskMeasurementColor:
            // AskColor gives no value when the choice is cancelled; then the colour stays and
            // nothing is broadcast.
            if (const auto colour = UiDialogs().AskColor(ToQColor(MeasurementCurveColor))) {
                MeasurementCurveColor = FromQColor(*colour);
                BroadcastMessage(WM_CHART_COLOR, kMeasurementColorChanged, 0);
            }
            break;
        case kAskAnalysisColor:
            // LParam counts curves from 1, so 1 selects element 0. Zero is refused before the
            // subtraction, which would wrap to a huge index, and so is a number beyond the last
            // curve.
            if (message.LParam >= 1 && message.LParam <= AnalysisCurveColors.size()) {
                TColor& curve = AnalysisCurveColors[message.LParam - 1];
                if (const auto colour = UiDialogs().AskColor(ToQColor(curve))) {
                    curve = FromQColor(*colour);
                    BroadcastMessage(WM_CHART_COLOR, kAnalysisColorChanged, message.LParam);
                }
            }
            break;
        case kAskDefaultAnalysisColors:
            AnalysisCurveColors = defaults;
            BroadcastMessage(WM_CHART_COLOR, kDefaultAnalysisColorsRestored, 0);
            break;
        default:
            break;
    }
}

// Shows one error box when a factory run, a single run or a sequence ends with a device or thread
// error. Other WParam values are ignored.
void TMainWin::wmRunDone(const TBusMessage& message) {
    if (message.WParam != kFactoryRunEnded && message.WParam != kSingleRunEnded &&
        message.WParam != kSequenceEnded)
        return;
    std::string text;
    switch (message.LowLParam()) {
        case kResultNotConnected:
            text = StrDeviceNotConnected;
            break;
        case kResultRemoved:
            text = StrDeviceRemoved;
            break;
        case kResultReadyTimeout:
            text = StrDeviceDtReadyTimeout;
            break;
        case kResultReadError:
            text = StrDeviceDtReadingErr;
            break;
        case kResultDeviceError: {
            std::int32_t code = 0;
            std::string name;
            // The message carries only the kind of result; the code and its name are fetched from
            // the device thread to fill the text.
            DevThread->GetLastStatus(code, name);
            text = FillMessage(StrDeviceUnknowError, {std::to_string(code), name});
            break;
        }
        case kResultHandOverTimeout:
            text = StrThreadTimeout;
            break;
        default:
            // Results without a text of their own, such as a normal end, show no box.
            return;
    }
    UiDialogs().ShowMessage(TMessageKind::Error, text);
}

void TMainWin::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events also come when a hidden window is shown again; the flag keeps the start-up work
    // to the first one.
    if (firstShowQueued_)
        return;
    firstShowQueued_ = true;
    // From the event loop, so that the boxes of the first show stand over a visible window.
    QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TMainWin::closeEvent(QCloseEvent* event) {
    // closeQuery comes first, so during a run the user is told to stop it and is not asked about
    // saving. If either refuses, the event is ignored, the window stays, and OnCloseRefused is
    // called when one is set.
    if (closeQuery() && formClose()) {
        event->accept();
        return;
    }
    event->ignore();
    if (OnCloseRefused)
        OnCloseRefused();
}

bool TMainWin::closeQuery() {
    if (DevThread->GetState() == kStateStandby)
        return true;
    UiDialogs().ShowMessage(TMessageKind::Information, StrStopMeasFirst);
    return false;
}

// New measurements or a changed analysis whose save was asked for but failed or was cancelled keep
// the window open: closing would lose them.
bool TMainWin::formClose() {
    if (!TestData->AskSaveNewMeasurements())
        return false;
    // A Yes saves the analysis as the menu's Save does, with its charts' axes.
    AnalysisPanel().StoreChartAxes();
    if (!AnalysisData->AskSaveChanges())
        return false;
    // Reached only when both questions allow closing, so a refused close leaves the log open for
    // the program that keeps running.
    TestData->AutoSave();
    CloseLogFile();
    return true;
}

void TMainWin::endApplication() {
    // exit() only makes a running event loop return 1 and does nothing without one, and the code
    // after this call still runs; the flag keeps the request on record.
    terminationRequested_ = true;
    QCoreApplication::exit(1);
}
