/*
 * Builds the widgets of the measurement page, restores and stores its page index, multi-stage flag
 * and saving choice, and routes bus messages and widget events to the handlers. The constructor
 * creates the top bar and the six tabs but joins no bus; after RegisterOnBus(true), the message
 * kSystemStarted fills the controls and shows the document. Messages about the device thread store
 * its state first and refresh the controls afterwards, since the refresh is worked out from the
 * stored state. User input arrives through signals or through one event filter installed on the
 * fields, the page link, the colour swatch and the bar.
 */
#include "ui/measurement/measurementpanel.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>

#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "core/document/measconfig.h"
#include "core/document/measinfo.h"
#include "core/sweep/devicethread.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/busreceiver.h"
#include "ui/common/formtranslation.h"
#include "ui/common/latepanel.h"
#include "ui/common/pagelink.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/stringgrid.h"
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/pageimages.h"
#include "ui/measurement/qtmessagepump.h"

namespace {

// Shared by readSettings and writeSettings, so that what one stores the other finds again.
const std::string SettingsSection = "Main";

// Design places of the top bar; the run buttons keep their left edge, the labels on the right
// follow the bar's right edge.
constexpr int BarHeight = 34;
constexpr int ButtonTop = 4;
constexpr int ButtonHeight = 26;
constexpr int ButtonWidth = 86;
constexpr int ButtonGap = 3;
// The run buttons start at 400, 489 and 578, each 86 wide with a gap of 3, so the last one ends at
// 664.
constexpr int FirstButtonLeft = 400;
// The page link fills 8 to 122 in front of this place and the file name 130 to 392, which leaves 8
// free before the Start button.
constexpr int FileLeft = 130;

// The box is given a parent but no place; the caller has to add it to a layout.
QGroupBox* group(QWidget* parent, const char* name, const char* title) {
    return Named(new QGroupBox(QString::fromUtf8(title), parent), name);
}

// Qt makes radio buttons with the same parent exclude each other, so the parent passed here
// decides which buttons form one choice.
QRadioButton* radio(QWidget* parent, QLayout* layout, const char* name, const char* caption) {
    auto* button = Named(new QRadioButton(QString::fromUtf8(caption), parent), name);
    layout->addWidget(button);
    return button;
}

}  // namespace

// The order of the steps matters: the widgets come first, then the translation, then the copies of
// the captions and places, and the settings last, because restoring them selects a tab.
TMeasurementPanel::TMeasurementPanel(QWidget* parent)
    : QWidget(parent),
      Pump(std::make_unique<TQtMessagePump>()),
      clock_([] { return std::chrono::steady_clock::now(); }),
      measInfo_(std::make_unique<TMeasInfo>()),
      measConfig_(std::make_unique<TMeasConfig>()) {
    createTopBar();
    pcMain = Named(new QTabWidget(this), "pcMain");
    // The tabs must be added in the order of TTab: currentIndex() is compared with its
    // enumerators, and the index is also what the settings file holds.
    pcMain->addTab(createSetupTab(), PageTabImage(SetupTab), "Setup");
    pcMain->addTab(createManualTab(), PageTabImage(ManualTab), "Manual");
    pcMain->addTab(createSequenceTab(), PageTabImage(SequenceTab), "Sequence");
    pcMain->addTab(createDisplayTab(), PageTabImage(DisplayTab), "Display");
    // The history frame is not built here; the function is kept by the late panel and run when the
    // frame is first needed. The host is created without a parent, and addTab below takes it over.
    history_ = Named(new TLatePanel<TMeasHisPanel>([](QWidget* parent) {
        auto* frame = new TMeasHisPanel(parent);
        // Its place on the bus is the host's, after the page's (RegisterOnBus).
        frame->Receiver->Unregister();
        // The receiver is handed over with the frame, so that the host can register it in its own
        // turn.
        return TLatePanelHost::TBuilt{frame, {frame->Receiver}};
    }, nullptr), "tsHistory");
    pcMain->addTab(history_, PageTabImage(HistoryTab), "History");
    pcMain->addTab(createOptionsTab(), PageTabImage(OptionsTab), "Options");

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(pcMain, 1);

    // The timer is created stopped; UpdateControls starts it when a run is being prepared and
    // stops it in standby.
    tmrElapsed = new QTimer(this);
    connect(tmrElapsed, &QTimer::timeout, this, &TMeasurementPanel::TimerTick);
    // Nothing is delivered to onBusMessage before RegisterOnBus(true) registers this receiver.
    Receiver = new TBusReceiver([this](const TBusMessage& message) { onBusMessage(message); }, this);

    if (Lang)
        TranslateFrame(*Lang, *this);
    // The box appears only when the bus reports kSystemProbeAdjustment.
    gbProbes->hide();
    // Copied after the translation, so later caption changes use the translated texts. The Pause
    // entry still holds both alternatives, from which pauseCaption picks one.
    designCaptions_ = {btnStart->text(), btnPause->text(), btnStop->text()};
    zeroCalCaptions_ = lblZeroCal->text();
    // ArrangeTopBar changes the button widths, so the full width has to be remembered before its
    // first call.
    startDesignWidth_ = btnStart->width();
    // The right edge each button needs for its caption, with the buttons after it squares.
    const TTntBitBtn* const buttons[] = {btnStart, btnPause, btnStop};
    for (int i = 0; i < 3; ++i) {
        const QRect place = buttons[i]->geometry();
        // With the design sizes this gives 400 + 86 + 2 * 29 = 544 for Start, 489 + 86 + 29 = 604
        // for Pause and 578 + 86 = 664 for Stop.
        designEdges_[static_cast<std::size_t>(i)] = place.x() + place.width() + (place.height() + ButtonGap) * (2 - i);
    }
    setLamp(1);
    lblMeasNr->setText("0");
    lblTime->setText("00:00");
    // Runs before currentChanged is connected, so restoring the stored tab broadcasts nothing. The
    // tab is announced later, when kSystemStarted arrives.
    readSettings();
    connect(pcMain, &QTabWidget::currentChanged, this,
            [](int index) { BroadcastMessage(WM_MEAS_TAB_CHANGED, static_cast<std::uint32_t>(index), 0); });
    connectOptions();
}

// Leaves the bus first, so that no message reaches a page that is going away. The child widgets
// still exist at this point, since QWidget deletes them after this body, and writeSettings can
// read the current tab.
TMeasurementPanel::~TMeasurementPanel() {
    RegisterOnBus(false);
    writeSettings();
}

void TMeasurementPanel::RegisterOnBus(bool add) {
    if (add) {
        Receiver->Register();
        history_->RegisterOnBus(true);
    } else {
        Receiver->Unregister();
        history_->RegisterOnBus(false);
    }
}

TMeasHisPanel& TMeasurementPanel::HisPanel() {
    return history_->Panel();
}

// The bar has no layout; everything is placed by coordinates. The counter, the time and the lamp
// get no geometry here, because their places depend on the bar's width and are set by
// ArrangeTopBar.
void TMeasurementPanel::createTopBar() {
    pnlTop = Named(new QWidget(this), "pnlTop");
    pnlTop->setFixedHeight(BarHeight);
    lblPage = CreatePageLink("MEASUREMENT", pnlTop);
    lblPage->setGeometry(8, ButtonTop, FileLeft - 16, ButtonHeight);
    lblFile = Named(new QLabel(pnlTop), "lblFile");
    lblFile->setGeometry(FileLeft, ButtonTop, FirstButtonLeft - FileLeft - 8, ButtonHeight);
    lblMeasNr = Named(new QLabel(pnlTop), "lblMeasNr");
    lblMeasNr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTime = Named(new QLabel(pnlTop), "lblTime");
    lblTime->setAlignment(Qt::AlignCenter);
    imgLamp = Named(new QLabel(pnlTop), "imgLamp");
    imgLamp->setPixmap(StateLampImage(1));
    // Pairs the address of each button member with its caption, so that the loop can create the
    // button and store it in the member. The sign U+00A4 separates the two alternatives of the
    // Pause caption.
    const std::pair<TTntBitBtn**, const char*> buttons[] = {
        {&btnStart, "Start"}, {&btnPause, "Pause\u00A4Continue"}, {&btnStop, "Stop"}};
    const char* names[] = {"btnStart", "btnPause", "btnStop"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto* button = Named(new TTntBitBtn(QString::fromUtf8(buttons[i].second), pnlTop), names[i]);
        button->setIcon(RunButtonGlyph(static_cast<int>(i) + 1));
        button->setGeometry(FirstButtonLeft + static_cast<int>(i) * (ButtonWidth + ButtonGap), ButtonTop,
                            ButtonWidth, ButtonHeight);
        *buttons[i].first = button;
    }
    connect(btnStart, &QPushButton::clicked, this, &TMeasurementPanel::btnStartClick);
    connect(btnPause, &QPushButton::clicked, this, &TMeasurementPanel::btnPauseClick);
    connect(btnStop, &QPushButton::clicked, this, &TMeasurementPanel::btnStopClick);
    // Brings the bar's resize events to eventFilter, which lays the bar out anew.
    pnlTop->installEventFilter(this);
    // The link is operated by a mouse release seen in eventFilter, not by a signal.
    lblPage->installEventFilter(this);
}

// Creates the nameplate, the free items, the notes, the test information and the conditions. No
// signal is connected here: edits are taken over when a field loses the focus, through eventFilter
// and fieldExit.
QWidget* TMeasurementPanel::createSetupTab() {
    auto* tab = Named(new QWidget, "tsSetup");
    auto* dut = group(tab, "gbDUTInfo", "DUT Info");
    auto* dutGrid = GroupGrid(dut);
    edType = AddEditRow(dutGrid, dut, "lblType", "Type", "edType");
    edBuilt = AddEditRow(dutGrid, dut, "lblBuilt", "Built", "edBuilt");
    edSerialNr = AddEditRow(dutGrid, dut, "lblSerialNr", "Serial No.", "edSerialNr");
    edManufacturer = AddEditRow(dutGrid, dut, "lblManufacturer", "Manufacturer", "edManufacturer");
    edDescription = AddEditRow(dutGrid, dut, "lblDescription", "Description", "edDescription");
    edUser = AddEditRow(dutGrid, dut, "lblUser", "User", "edUser");
    edLocation = AddEditRow(dutGrid, dut, "lblLocation", "Location", "edLocation");
    edInventoryNr = AddEditRow(dutGrid, dut, "lblInventoryNr", "Inventory No.", "edInventoryNr");

    auto* auxiliary = group(tab, "gbAuxiliary", "Auxiliary");
    auto* auxGrid = new QGridLayout(auxiliary);
    auxGrid->setContentsMargins(6, 4, 6, 4);
    auxGrid->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < edItemTitle.size(); ++i) {
        // Object names count from 1 while the arrays count from 0, so edItemTitle[0] is named
        // "edItem1Title".
        const std::string n = std::to_string(i + 1);
        edItemTitle[i] = Named(new QLineEdit(auxiliary), ("edItem" + n + "Title").c_str());
        edItemTitle[i]->setFixedWidth(120);
        edItemContent[i] = Named(new QLineEdit(auxiliary), ("edItem" + n + "Content").c_str());
        auxGrid->addWidget(edItemTitle[i], static_cast<int>(i), 0);
        auxGrid->addWidget(edItemContent[i], static_cast<int>(i), 1);
    }
    auto* notesLabel = Named(new QLabel("Notes", tab), "lblDUTNotes");
    memDUTNotes = Named(new QPlainTextEdit(tab), "memDUTNotes");

    auto* testInfo = group(tab, "gbTestInfo", "Test Information");
    auto* infoGrid = GroupGrid(testInfo);
    edOperator = AddEditRow(infoGrid, testInfo, "lblOperator", "Operator", "edOperator");
    edSupervisor = AddEditRow(infoGrid, testInfo, "lblSupervisor", "Supervisor", "edSupervisor");
    edJobNr = AddEditRow(infoGrid, testInfo, "lblJobNr", "Job No.", "edJobNr");
    auto* conditions = group(tab, "gbConditions", "Conditions");
    auto* conditionGrid = GroupGrid(conditions);
    edTemp = AddEditRow(conditionGrid, conditions, "lblTemp", "Ambient Temperature", "edTemp");
    edHumi = AddEditRow(conditionGrid, conditions, "lblHumi", "Relative Humidity", "edHumi");
    edTempOil = AddEditRow(conditionGrid, conditions, "lblTempOil", "Oil Temperature", "edTempOil");

    auto* left = new QVBoxLayout;
    left->addWidget(dut);
    left->addWidget(auxiliary);
    left->addWidget(notesLabel);
    left->addWidget(memDUTNotes, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(testInfo);
    right->addWidget(conditions);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(tab);
    layout->addLayout(left, 3);
    layout->addLayout(right, 2);

    // The filter gives these fields two things: leaving one calls fieldExit, and Return moves on
    // to the next field.
    for (QLineEdit* edit : {edType, edBuilt, edSerialNr, edManufacturer, edDescription, edUser, edLocation,
                            edInventoryNr, edOperator, edSupervisor, edJobNr, edTemp, edHumi, edTempOil})
        edit->installEventFilter(this);
    for (std::size_t i = 0; i < edItemTitle.size(); ++i) {
        edItemTitle[i]->installEventFilter(this);
        edItemContent[i]->installEventFilter(this);
    }
    // Return still starts a new line in the notes, because the filter takes that key from
    // QLineEdit objects only.
    memDUTNotes->installEventFilter(this);
    return tab;
}

// Creates the sweep settings, the connection fields, the zero calibration choice and the notes of
// a manual measurement. Each field is watched by the event filter, while the zero calibration
// choice writes to the configuration at once.
QWidget* TMeasurementPanel::createManualTab() {
    auto* tab = Named(new QWidget, "tsManual");
    auto* sweep = group(tab, "gbSweepSettings", "Sweep Settings");
    auto* sweepGrid = GroupGrid(sweep);
    edStartFreq = AddEditRow(sweepGrid, sweep, "lblStartFreq", "Start Frequency", "edStartFreq");
    edStopFreq = AddEditRow(sweepGrid, sweep, "lblStopFreq", "Stop Frequency", "edStopFreq");
    edSweepMode = AddEditRow(sweepGrid, sweep, "lblSweepMode", "Sweep Mode", "edSweepMode");
    edSweepPoints = AddEditRow(sweepGrid, sweep, "lblSweepPoints", "Sweep Points", "edSweepPoints");
    edAmplitude = AddEditRow(sweepGrid, sweep, "lblAmplitude", "Amplitude", "edAmplitude");
    // The mode cannot be typed. A click on the field is passed by eventFilter to SweepFieldClick,
    // which is why it shows a pointing hand.
    edSweepMode->setReadOnly(true);
    SetFieldColour(edSweepMode, true);
    edSweepMode->setCursor(Qt::PointingHandCursor);
    btnDefault = Named(new TTntBitBtn("Default", sweep), "btnDefault");
    // rowCount() is the first row after those already filled, so the button lands below the last
    // field.
    sweepGrid->addWidget(btnDefault, sweepGrid->rowCount(), 1, Qt::AlignRight);
    connect(btnDefault, &QPushButton::clicked, this, &TMeasurementPanel::btnDefaultClick);

    auto* connection = group(tab, "gbConnection", "Connection");
    auto* connectionGrid = GroupGrid(connection);
    edSource = AddEditRow(connectionGrid, connection, "lblSource", "Source *", "edSource");
    edReceiver = AddEditRow(connectionGrid, connection, "lblReceiver", "Receiver *", "edReceiver");
    edGrounded = AddEditRow(connectionGrid, connection, "lblGrounded", "Grounded", "edGrounded");
    edShorted = AddEditRow(connectionGrid, connection, "lblShorted", "Short-circuited", "edShorted");
    edTapPos = AddEditRow(connectionGrid, connection, "lblTapPos", "Tap Position", "edTapPos");
    auto* note = Named(
        new QLabel("* The first 6 characters of these field are used as default curve name", connection),
        "lblConnectionNote");
    note->setWordWrap(true);
    connectionGrid->addWidget(note, connectionGrid->rowCount(), 0, 1, 2);

    auto* zero = group(tab, "gbZeroCal", "Zero Calibration");
    auto* zeroLayout = new QVBoxLayout(zero);
    rbZeroCalNo = radio(zero, zeroLayout, "rbZeroCalNo", "No");
    rbZeroCalYes = radio(zero, zeroLayout, "rbZeroCalYes", "Yes");
    // Holds two texts separated by U+00A4. The constructor keeps the pair in zeroCalCaptions_
    // before the label is given a single one.
    lblZeroCal = Named(new QLabel(QString::fromUtf8("No previous zero calibration.\u00A4A previous zero calibration "
                                                    "will be performed before measurement."),
                                  zero),
                       "lblZeroCal");
    lblZeroCal->setWordWrap(true);
    zeroLayout->addWidget(lblZeroCal);
    zeroLayout->addStretch(1);
    // One connection serves both buttons: they exclude each other, so choosing No switches Yes off
    // and arrives here with on false.
    connect(rbZeroCalYes, &QRadioButton::toggled, this, [this](bool on) {
        // While the page itself sets the buttons the flag is set, and the change must not be
        // written back as if the user had made it.
        if (updating_.IsSet())
            return;
        MeasConfig().ZeroCalibration = on ? 1 : 0;
        showZeroCalibration();
    });

    auto* notesLabel = Named(new QLabel("Notes", tab), "lblManualNotes");
    memManualNotes = Named(new QPlainTextEdit(tab), "memManualNotes");

    auto* upper = new QHBoxLayout;
    upper->addWidget(sweep, 1);
    upper->addWidget(connection, 1);
    upper->addWidget(zero, 1);
    auto* layout = new QVBoxLayout(tab);
    layout->addLayout(upper);
    layout->addWidget(notesLabel);
    layout->addWidget(memManualNotes, 1);

    // The list type is spelled out because the fields are of two classes, QLineEdit and
    // QPlainTextEdit, from which the compiler cannot deduce a common element type.
    for (QWidget* field : std::initializer_list<QWidget*>{edStartFreq, edStopFreq, edSweepMode, edSweepPoints,
                                                          edAmplitude, edSource, edReceiver, edGrounded,
                                                          edShorted, edTapPos, memManualNotes})
        field->installEventFilter(this);
    return tab;
}

// Stacks all charts but the phase chart in one widget and gives that widget and the phase chart to
// the splitter as its two parts. Which of the stacked charts is seen is decided in
// showDisplayChoice.
QWidget* TMeasurementPanel::createDisplayTab() {
    auto* tab = Named(new QWidget, "tsDisplay");
    auto* upper = Named(new QWidget(tab), "pnlUpperCharts");
    auto* stack = new QVBoxLayout(upper);
    stack->setContentsMargins(0, 0, 0, 0);
    // The phase chart is created here with the others, so that every entry of Charts is valid
    // before the axes are aligned, but it is left out of the stack.
    for (std::size_t i = 0; i < Charts.size(); ++i) {
        Charts[i] = new TChartPanel(upper);
        if (i != PhaseChart)
            stack->addWidget(Charts[i]);
    }
    pnDisplay = Named(new TPhaseSplitter(upper, Charts[PhaseChart], tab), "pnDisplay");
    TChartPanel::AlignLeftAxes({Charts.begin(), Charts.end()});
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnDisplay);
    return tab;
}

// Each set of choices sits in its own group box, which keeps the radio buttons of one set from
// switching off those of another. The buttons are set in InitControls.
QWidget* TMeasurementPanel::createOptionsTab() {
    auto* tab = Named(new QWidget, "tsOptions");
    auto* display = group(tab, "gbDisplay", "Display and Report");
    auto* displayLayout = new QVBoxLayout(display);
    auto* colourRow = new QHBoxLayout;
    colourRow->addWidget(Named(new QLabel("Color", display), "lblColor"));
    imgColor = Named(new QLabel(display), "imgColor");
    imgColor->setFixedSize(48, 16);
    imgColor->setCursor(Qt::PointingHandCursor);
    // The swatch is a plain label; its click is recognised in eventFilter.
    imgColor->installEventFilter(this);
    colourRow->addWidget(imgColor);
    colourRow->addStretch(1);
    displayLayout->addLayout(colourRow);
    // InitControls picks one of these four buttons by the number of the chosen display, in the
    // order Magnitude, Impedance, Admittance, Ratio.
    rbMagnitude = radio(display, displayLayout, "rbMagnitude", "Magnitude");
    rbImpedance = radio(display, displayLayout, "rbImpedance", "Impedance");
    rbAdmittance = radio(display, displayLayout, "rbAdmittance", "Admittance");
    rbRatio = radio(display, displayLayout, "rbRatio", "Ratio (1 / Mag.)");
    cbPhase = Named(new QCheckBox("Phase", display), "cbPhase");
    displayLayout->addWidget(cbPhase);

    auto* sweep = group(tab, "gbSweepFrequency", "Sweep Frequency");
    auto* sweepLayout = new QVBoxLayout(sweep);
    rbMultiStage = radio(sweep, sweepLayout, "rbMultiStage", "Multi-Stage");
    rbSingleStage = radio(sweep, sweepLayout, "rbSingleStage", "Single Stage");
    sweepLayout->addStretch(1);

    auto* saving = group(tab, "gbDataSaving", "Data Saving");
    auto* savingLayout = new QVBoxLayout(saving);
    rbAskSave = radio(saving, savingLayout, "rbAskSave", "Ask for Save");
    rbAutoSave = radio(saving, savingLayout, "rbAutoSave", "Auto Save");
    rbNoSave = radio(saving, savingLayout, "rbNoSave", "No Save");
    savingLayout->addStretch(1);

    gbProbes = group(tab, "gbProbes", "Probes Adjustment");
    auto* probesGrid = GroupGrid(gbProbes);
    probesGrid->addWidget(Named(new QLabel("Adjusted Date", gbProbes), "lblAdjustedDate"), 0, 0);
    probesGrid->addWidget(Named(new QLabel(gbProbes), "lblAdjustedDateValue"), 0, 1);
    probesGrid->addWidget(Named(new TTntBitBtn("Adjust", gbProbes), "btnAdjust"), 1, 1, Qt::AlignRight);
    gbNoiseCheck = group(tab, "gbNoiseCheck", "Noise Check");
    gbNoiseCheck->hide();
    gbNoiseCheck->setEnabled(false);

    auto* layout = new QGridLayout(tab);
    layout->addWidget(display, 0, 0);
    layout->addWidget(sweep, 0, 1);
    layout->addWidget(saving, 0, 2);
    layout->addWidget(gbProbes, 1, 0);
    layout->addWidget(gbNoiseCheck, 1, 1);
    // Row 2 and column 3 are empty and take up the spare space, so the boxes stay together at the
    // top left.
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(3, 1);
    return tab;
}

// Missing entries fall back to the first tab, single stage and asking before saving. Values
// outside the known range are corrected here, since later code uses them as indices.
void TMeasurementPanel::readSettings() {
    const TIniFile ini(GetIniFileName());
    // A stored index of 9 selects tab 5, the last one, and -1 selects tab 0.
    pcMain->setCurrentIndex(std::clamp(ini.ReadInteger(SettingsSection, "MeasurementPageIndex", 0), 0,
                                       static_cast<int>(OptionsTab)));
    settingsMultiStage_ = ini.ReadBool(SettingsSection, "SettingsMultiStage", false);
    // One of the three choices; anything else asks.
    const std::int32_t saving = ini.ReadInteger(SettingsSection, "SavingProcess", AskForSave);
    // The range is tested on the full 32-bit number before it is narrowed: 257 cast first would
    // become 1 and pass for AutoSave. InitControls relies on the result being 0 to 2.
    savingProcess_ = static_cast<std::uint8_t>(saving >= AskForSave && saving <= NoSave ? saving : AskForSave);
}

// Called from the destructor, so a failure is only logged and does not hold up closing the page.
void TMeasurementPanel::writeSettings() const {
    TIniFile ini(GetIniFileName());
    bool written = ini.WriteInteger(SettingsSection, "MeasurementPageIndex", pcMain->currentIndex());
    // The write stands to the left of &&, so it is carried out even when an earlier one failed;
    // written ends up true only if all three succeeded.
    written = ini.WriteBool(SettingsSection, "SettingsMultiStage", settingsMultiStage_) && written;
    written = ini.WriteInteger(SettingsSection, "SavingProcess", savingProcess_) && written;
    std::string reason;
    // If a value was refused, the file is not updated at all and reason stays empty, which is why
    // the log text has a wording of its own for that case.
    if (!written || !ini.UpdateFile(&reason))
        LogError("The measurement page's settings could not be saved: " +
                 (reason.empty() ? "a value was refused" : reason));
}

// Topics handled here keep the page in step with the device thread, the document and the other
// parts of the window; the remaining ones are ignored. Most branches read a small code from the
// low part of WParam.
void TMeasurementPanel::onBusMessage(const TBusMessage& message) {
    const std::uint8_t w = message.LowWParam();
    switch (message.Topic) {
        case WM_SYSTEM_STATE:
            if (w == kSystemStarted) {
                // Each chart draws once, and a hidden one only when it is shown.
                const TChartPanel::TRedrawHold redrawHold;
                // The controls are prepared before the document is shown in them, as InitControls
                // also sets up the charts and the titles of the sequence grid.
                InitControls();
                ShowDocument();
                // Announces the tab restored from the settings, which could not be broadcast in
                // the constructor. The message also comes back here and runs UpdateControls.
                BroadcastMessage(WM_MEAS_TAB_CHANGED, static_cast<std::uint32_t>(pcMain->currentIndex()), 0);
            } else if (w == kSystemProbeAdjustment) {
                gbProbes->show();
            }
            break;
        case WM_PAGE_CHANGED:
            // The page may have come into view, so charts that were waiting for that are scaled
            // now.
            rescaleMarkedCharts();
            history_->Call([](TMeasHisPanel& frame) { frame.RedrawCharts(); });
            break;
        case WM_TEST_COMMAND:
            UpdateControls();
            if (w == kCommandOpen)
                CheckMultiStage();
            break;
        case WM_MEASURE_CONTROL:
            measureControl(message.WParam, message.LParam);
            break;
        case WM_TEST_CHANGED:
            if (w == kTestReplaced) {
                // The live curves belong to the test that has just been replaced and must go
                // before the new one is shown.
                clearLiveCurves();
                ShowDocument();
            } else if (w == kTestListChanged) {
                UpdateControls();
            }
            break;
        case WM_DEVICE_READY:
            deviceReady(message.WParam, message.LowLParam());
            break;
        case WM_THREAD_STATE:
            // Both values are stored before anything else, because the steps below and
            // UpdateControls decide by them.
            threadState_ = w;
            runMode_ = message.LowLParam();
            // The sweep has paused or ended, so the pressed Pause is settled. Without this the
            // button would stay grey in the next sweep.
            if (!SweepAdvancing(threadState_))
                pausing_ = false;
            // On preparing, the charts are made ready for a live run; on finishing, the left axes
            // of all charts but the phase chart stop scaling themselves.
            if (w == kStatePreparing)
                prepareLiveCharts();
            else if (w == kStateFinishing)
                for (std::size_t i = 0; i < PhaseChart; ++i)
                    Charts[i]->SetLeftAxisAutomatic(false);
            UpdateControls();
            break;
        case WM_POINT_DATA:
            // The code names the kind of point and is passed on as the series; LParam is the
            // point's index. Codes outside the range are not plotted.
            if (w >= kFactoryPointStored && w <= kMeasurementPointStored)
                plotStoredPoint(w, static_cast<std::int32_t>(message.LParam));
            break;
        case WM_RUN_DONE:
            runDone(w, message.LowLParam());
            break;
        case WM_MEAS_TAB_CHANGED:
            // The Start rule depends on the tab in front, and the new tab may show charts that
            // were waiting to be scaled.
            UpdateControls();
            rescaleMarkedCharts();
            history_->Call([](TMeasHisPanel& frame) { frame.RedrawCharts(); });
            break;
        case WM_CHART_COLOR:
            // The request kAskMeasurementColor, sent on the same topic by a click on the swatch,
            // is not acted on here; the page repaints when the resulting change is reported.
            if (w == kSchemeApplied || w == kMeasurementColorChanged) {
                ApplyMeasurementChartColors(Charts, w == kSchemeApplied);
                showColourSwatch();
            }
            break;
        default:
            break;
    }
}

// Sees the events of each watched object before the object does. Returning true keeps an event
// from it, which happens for Return in a line edit and for a space the sequence grid has used; the
// others continue to their target.
bool TMeasurementPanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusOut:
            // Called for whichever watched object loses the focus, so fieldExit is given the
            // object to tell them apart.
            fieldExit(watched);
            break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && qobject_cast<QLineEdit*>(watched)) {
                // Moving the focus also makes the field lose it, so Return takes over the edit
                // through fieldExit just as a click elsewhere does.
                focusNextChild();
                return true;
            }
            // Space acts as a click; on a cell edited in place it starts the edit as usual.
            if (key == Qt::Key_Space && watched == sgSequence &&
                sequenceCellClicked(sgSequence->currentRow(), sgSequence->currentColumn()))
                return true;
            break;
        }
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
                break;
            // The line edits come last as the general case. Fields of the Setup tab are watched
            // too, so a click on them also reaches SweepFieldClick. The release is not consumed.
            if (watched == lblPage)
                BroadcastMessage(WM_SWITCH_PAGE, kSwitchToAnalysis, 0);
            else if (watched == imgColor)
                BroadcastMessage(WM_CHART_COLOR, kAskMeasurementColor, 0);
            else if (auto* field = qobject_cast<QLineEdit*>(watched))
                SweepFieldClick(field);
            break;
        case QEvent::Resize:
            if (watched == pnlTop)
                ArrangeTopBar();
            break;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// A chart on a hidden page does not count as visible and keeps its mark, so the marked ones are
// looked at again when the page appears.
void TMeasurementPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rescaleMarkedCharts();
}
