/*
 * Builds the analysis page, keeps its few settings in the program's ini file and hands bus
 * messages to the page's handlers. Command buttons, colour swatches and tab changes only broadcast
 * a message, and onBusMessage starts the work, so a command from elsewhere takes the same path.
 * Construction makes the widgets but draws no curves: the charts are set up and the document is
 * drawn when the system-started message arrives, so RegisterOnBus has to come before it. The
 * live-slot controls are set under the update flag, which tells the code's changes from the
 * user's.
 */
#include "ui/analysis/analysispanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <string>

#include "core/analysis/analysisdata.h"
#include "core/base/folders.h"
#include "core/base/inifile.h"
#include "core/base/language.h"
#include "core/base/log.h"
#include "core/base/messagebus.h"
#include "core/base/programswitches.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/anacurveprocwin.h"
#include "ui/analysis/anacursorwin.h"
#include "ui/analysis/commandglyphs.h"
#include "ui/analysis/curveinfowin.h"
#include "ui/analysis/measselwin.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/busreceiver.h"
#include "ui/common/formtranslation.h"
#include "ui/common/pagelink.h"
#include "ui/common/widgettext.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"

namespace {

const std::string SettingsSection = "Main";

// Design places of the top bar.
constexpr int BarHeight = 34;
constexpr int ButtonTop = 4;
constexpr int ButtonHeight = 26;
constexpr int ButtonWidth = 108;
constexpr int ButtonGap = 3;
constexpr int FirstButtonLeft = 196;
constexpr int FileLeft = 96;

// An object name and the caption before translation, for tabs and buttons alike. The position in a
// table counts: it is the tab index, or the command number less one, so moving an entry changes
// what it stands for.
struct TTabDesign {
    const char* Name;
    const char* Caption;
};

constexpr TTabDesign ChartTabs[TAnalysisPanel::ChartCount] = {
    {"tsMagnitude", "Magnitude"}, {"tsPhase", "Phase"},   {"tsImpedance", "Impedance"}, {"tsAdmittance", "Admittance"},
    {"tsRatio", "Ratio"},         {"tsSource", "Source"}, {"tsReceiver", "Receiver"}};

constexpr TTabDesign CommandButtons[TAnalysisPanel::CommandCount] = {
    {"btnAddCurve", "Add Curve"},     {"btnRemCurve", "Remove Curve"}, {"btnCursors", "Cursors"},
    {"btnDifference", "Difference"},  {"btnCoherence", "Coherence"},   {"btnProcessing", "Processing"},
    {"btnComparison", "Comparison"}};

bool isVoltageTab(int tab) {
    return tab == TAnalysisPanel::SourceTab || tab == TAnalysisPanel::ReceiverTab;
}

}  // namespace

TAnalysisPanel::TAnalysisPanel(QWidget* parent) : QWidget(parent) {
    createTopBar();
    pcMain = Named(new QTabWidget(this), "pcMain");
    // Tabs are added in the order of TTab and none is left out, so a tab's index equals its enum
    // value even while the voltage tabs are hidden.
    for (std::size_t tab = 0; tab < ChartCount; ++tab)
        pcMain->addTab(createChartTab(tab, ChartTabs[tab].Name), ChartTabs[tab].Caption);
    pcMain->addTab(createCommentTab(), "Comment");
    pcMain->addTab(createOptionsTab(), "Options");
    // With service mode already on, the voltage charts are made here; switched on later, they come
    // with kSystemServiceMode. Until then their entries in Charts are null.
    if (ServiceMode)
        createVoltageCharts();
    pcMain->setTabVisible(SourceTab, ServiceMode);
    pcMain->setTabVisible(ReceiverTab, ServiceMode);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTop);
    layout->addWidget(pcMain, 1);

    measSelWin_ = new TMeasSelWin(TestData.get(), this);
    // Without a document (the language template's copy of the page) the popup shows empty slots.
    static const TCurveArray noCurves;
    // The popup keeps a reference to the array it is given, so the empty one has to be static: a
    // local would end with this constructor.
    curveSelWin_ = new TAnaCurveSelWin(AnalysisData ? AnalysisData->Curves : noCurves, this);
    curveInfoWin_ = new TCurveInfoWin(this);
    cursorWin_ = new TAnaCursorWin(this);
    procWin_ = new TAnaCurveProcWin(this);
    Receiver = new TBusReceiver([this](const TBusMessage& message) { onBusMessage(message); }, this);
    // Its place on the bus comes after the page's (RegisterOnBus).
    measSelWin_->RegisterOnBus(false);

    // Translation comes before the captions are saved below. pnlTopResize puts the saved texts
    // back on the buttons, so texts saved earlier would undo the translation at the first resize.
    if (Lang)
        TranslateFrame(*Lang, *this);
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        designCaptions_[i] = Buttons[i]->text();
        const QRect place = Buttons[i]->geometry();
        // The bar width above which button i keeps its caption: its own right edge plus a 26-pixel
        // square and a 3-pixel gap for each button after it. The first needs 196 + 108 + 6 * 29 =
        // 478 and the last 862 + 108 = 970, so captions disappear from the right as the bar
        // narrows.
        designEdges_[i] = place.x() + place.width() +
                          (place.height() + ButtonGap) * (CommandCount - 1 - static_cast<int>(i));
    }
    designWidth_ = ButtonWidth;
    const TSettings settings = readSettings();
    showMeasurement_ = settings.ShowMeasurement;
    liveSlot_ = settings.LiveSlot;
    // Set before the signal is connected, so restoring the tab broadcasts nothing; kSystemStarted
    // announces the starting tab instead.
    pcMain->setCurrentIndex(settings.Tab);
    connect(pcMain, &QTabWidget::currentChanged, this,
            [](int index) { BroadcastMessage(WM_ANA_TAB_CHANGED, static_cast<std::uint32_t>(index), 0); });
}

TAnalysisPanel::~TAnalysisPanel() {
    // Leaves the bus while the child windows still exist, because BusReceivers follows their
    // pointers. The base class deletes them only after this body has run.
    RegisterOnBus(false);
    writeSettings({showMeasurement_, liveSlot_, pcMain->currentIndex()});
}

void TAnalysisPanel::RegisterOnBus(bool add) {
    for (TBusReceiver* receiver : BusReceivers())
        receiver->SetRegistered(add);
}

std::vector<TBusReceiver*> TAnalysisPanel::BusReceivers() const {
    std::vector<TBusReceiver*> receivers{Receiver};
    // The measurement selection supplies its own list, so whatever receivers it holds join and
    // leave the bus together with the page.
    for (TBusReceiver* receiver : measSelWin_->BusReceivers())
        receivers.push_back(receiver);
    receivers.push_back(curveInfoWin_->Receiver);
    return receivers;
}

void TAnalysisPanel::createTopBar() {
    pnlTop = Named(new QWidget(this), "pnlTop");
    pnlTop->setFixedHeight(BarHeight);
    lblPage = CreatePageLink("ANALYSIS", pnlTop);
    lblPage->setGeometry(8, ButtonTop, FileLeft - 16, ButtonHeight);
    lblFile = Named(new QLabel("---", pnlTop), "lblFile");
    lblFile->setGeometry(FileLeft, ButtonTop, FirstButtonLeft - FileLeft - 8, ButtonHeight);
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        auto* button = Named(new TTntBitBtn(QString::fromUtf8(CommandButtons[i].Caption), pnlTop),
                             CommandButtons[i].Name);
        button->setIcon(AnalysisCommandGlyph(static_cast<int>(i) + 1));
        button->setGeometry(FirstButtonLeft + static_cast<int>(i) * (ButtonWidth + ButtonGap), ButtonTop, ButtonWidth,
                            ButtonHeight);
        // Commands count from 1 and the array from 0, so the first button sends 1 for Add Curve.
        // The click reaches analysisControl only over the bus, so a page that has not joined the
        // bus ignores its own buttons.
        const auto command = static_cast<std::uint32_t>(i + 1);
        connect(button, &QPushButton::clicked, this,
                [command] { BroadcastMessage(WM_ANALYSIS_CONTROL, command, FromButton); });
        Buttons[i] = button;
    }
    // eventFilter needs both: the bar's resizes lay out the buttons again, and a left click on the
    // page link asks for the measurement page.
    pnlTop->installEventFilter(this);
    lblPage->installEventFilter(this);
}

QWidget* TAnalysisPanel::createChartTab(std::size_t tab, const char* name) {
    auto* page = Named(new QWidget, name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    // A voltage page gets its layout but no chart, and its pointer stays null, so code that walks
    // through Charts has to test each entry.
    if (!isVoltageTab(static_cast<int>(tab))) {
        Charts[tab] = new TChartPanel(page);
        layout->addWidget(Charts[tab]);
    }
    return page;
}

QWidget* TAnalysisPanel::createCommentTab() {
    auto* tab = Named(new QWidget, "tsComment");
    memComment = Named(new QPlainTextEdit(tab), "memComment");
    memComment->setReadOnly(true);
    memComment->setToolTip("Comment");
    edAuthor = Named(new QLineEdit(tab), "edAuthor");
    edAuthor->setReadOnly(true);
    SetFieldColour(edAuthor, true);
    auto* authorRow = new QHBoxLayout;
    authorRow->addWidget(Named(new QLabel("Author", tab), "lblAuthor"));
    authorRow->addWidget(edAuthor, 1);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(memComment, 1);
    layout->addLayout(authorRow);
    return tab;
}

QWidget* TAnalysisPanel::createOptionsTab() {
    auto* tab = Named(new QWidget, "tsOptions");
    auto* colours = Named(new QGroupBox("Display Color", tab), "gbDisplayColor");
    auto* grid = new QGridLayout(colours);
    // Slots 1 and 2 in the first column, 3 and 4 in the second, and so on.
    for (std::size_t i = 0; i < imgColors.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        const int row = static_cast<int>(i % 2);
        // Each pair of slots takes three grid columns, for number, swatch and radio button. Slot 6
        // has i = 5, which gives row 1 and column 2 * 3 = 6.
        const int column = static_cast<int>(i / 2) * 3;
        grid->addWidget(Named(new QLabel(QString::fromStdString(n + "."), colours), ("lblColor" + n).c_str()), row,
                        column);
        imgColors[i] = Named(new QLabel(colours), ("imgColor" + n).c_str());
        imgColors[i]->setFixedSize(48, 16);
        imgColors[i]->setCursor(Qt::PointingHandCursor);
        imgColors[i]->installEventFilter(this);
        grid->addWidget(imgColors[i], row, column + 1);
        rbLiveSlots[i] = Named(new QRadioButton(colours), ("rbLiveSlot" + n).c_str());
        grid->addWidget(rbLiveSlots[i], row, column + 2);
        const auto slot = static_cast<std::int32_t>(i + 1);
        connect(rbLiveSlots[i], &QRadioButton::toggled, this, [this, slot](bool on) {
            // toggled also fires for the button being switched off and for changes made by
            // showLiveOptions, so only a switch-on outside an update chooses a slot. The choice
            // stays in memory until the destructor writes it.
            if (on && !updating_.IsSet())
                liveSlot_ = slot;
        });
    }
    cbShowMeasurement = Named(new QCheckBox("Display Actual Measurement", colours), "cbShowMeasurement");
    grid->addWidget(cbShowMeasurement, 2, 0, 1, 9);
    btnDefaultColor = Named(new TTntBitBtn("Default Color", colours), "btnDefaultColor");
    grid->addWidget(btnDefaultColor, 2, 9, 1, 6, Qt::AlignRight);
    connect(cbShowMeasurement, &QCheckBox::toggled, this, [this](bool on) {
        if (updating_.IsSet())
            return;
        showMeasurement_ = on;
        // The slot buttons are enabled only while live drawing is on, so they have to follow the
        // box. The box itself is set again there, but under the update flag, so this handler
        // returns early.
        showLiveOptions();
    });
    connect(btnDefaultColor, &QPushButton::clicked, this,
            [] { BroadcastMessage(WM_CHART_COLOR, kAskDefaultAnalysisColors, 0); });

    auto* layout = new QGridLayout(tab);
    layout->addWidget(colours, 0, 0);
    layout->setRowStretch(1, 1);
    layout->setColumnStretch(1, 1);
    return tab;
}

// Replaces unusable values instead of failing: a stored slot 12 becomes 10, and tab 5 outside
// service mode becomes 0, the default of TSettings. So liveSlot_ starts as a valid slot, and the
// tab restored is one that is visible.
TAnalysisPanel::TSettings TAnalysisPanel::readSettings() {
    const TIniFile ini(GetIniFileName());
    TSettings settings;
    settings.ShowMeasurement = ini.ReadBool(SettingsSection, "ShowMeasurementInAnalysis", false);
    const std::int32_t slot = ini.ReadInteger(SettingsSection, "CurveNumberForActiveMeasuringInAnalysis", 10);
    settings.LiveSlot = IsCurveSlot(slot) ? slot : 10;
    const int tab = ini.ReadInteger(SettingsSection, "AnalysisPageIndex", 0);
    // A voltage tab outside service mode, or no tab at all, opens the first display.
    if (tab >= 0 && tab <= OptionsTab && (!isVoltageTab(tab) || ServiceMode))
        settings.Tab = tab;
    return settings;
}

void TAnalysisPanel::writeSettings(const TSettings& settings) {
    TIniFile ini(GetIniFileName());
    bool written = ini.WriteBool(SettingsSection, "ShowMeasurementInAnalysis", settings.ShowMeasurement);
    // The write stands to the left of "&& written", so it is tried even after an earlier value was
    // refused, while that refusal is still remembered.
    written = ini.WriteInteger(SettingsSection, "CurveNumberForActiveMeasuringInAnalysis", settings.LiveSlot) && written;
    written = ini.WriteInteger(SettingsSection, "AnalysisPageIndex", settings.Tab) && written;
    std::string reason;
    // One refused value ends the test before UpdateFile is called; reason is then still empty,
    // which selects the fallback text. Failures are only logged, which suits a call from the
    // destructor.
    if (!written || !ini.UpdateFile(&reason))
        LogError("The analysis page's settings could not be saved: " +
                 (reason.empty() ? "a value was refused" : reason));
}

void TAnalysisPanel::KeepSettings() {
    // The round trip also tidies the settings: missing or unusable values are written back as
    // their defaults, the others as they were read.
    writeSettings(readSettings());
}

bool TAnalysisPanel::ShowsRunningMeasurement() {
    // Asks the ini file and not a page, so it works without one. A box changed on a living page
    // shows here only after that page has written its settings.
    return readSettings().ShowMeasurement;
}

void TAnalysisPanel::onBusMessage(const TBusMessage& message) {
    // The low part of WParam names the notice in several topics. Commands and measurement records
    // are passed on with the whole WParam instead.
    const std::uint8_t w = message.LowWParam();
    switch (message.Topic) {
        case WM_SYSTEM_STATE:
            systemState(w);
            break;
        case WM_PAGE_CHANGED:
            rescaleMarkedCharts();
            break;
        case WM_ANALYSIS_COMMAND:
            closeToolWindows();
            UpdateCommands();
            break;
        case WM_ANALYSIS_CONTROL:
            analysisControl(message.WParam, message.LParam);
            break;
        case WM_ANALYSIS_CHANGED:
            // A replaced document is read and drawn anew. The notices from kCurveAdded to
            // kCoherenceAdded only close the tool windows and update the commands; nothing is
            // plotted for them here. They are tested as a range, so this depends on the numeric
            // order of those constants.
            if (w == kAnalysisReplaced)
                refresh();
            else if (w >= kCurveAdded && w <= kCoherenceAdded) {
                closeToolWindows();
                UpdateCommands();
            }
            break;
        case WM_THREAD_STATE:
            threadState(w);
            break;
        case WM_ANA_TAB_CHANGED:
            UpdateCommands();
            rescaleMarkedCharts();
            break;
        case WM_ANALYSIS_TOOL:
            if (w >= kCursor1Left && w <= kCursorWindowClosed)
                cursorTool(w, message.LParam);
            else if (w == kFilterChanged || w == kSmoothingChanged)
                ReprocessAndPlotAll();
            break;
        case WM_CHART_COLOR:
            if (w == kSchemeApplied || w == kDefaultAnalysisColorsRestored) {
                // Both notices renew the colours of all curves, but only an applied scheme passes
                // true for the rest of the chart scheme. The swatches follow afterwards, so that
                // they show the new colours.
                applyCurveColors(w == kSchemeApplied);
                paintSwatches();
            } else if (w == kLegendClicked) {
                ShowCurveInfo(static_cast<std::int32_t>(message.LParam));
            } else if (w == kAnalysisColorChanged && IsCurveSlot(static_cast<std::int32_t>(message.LParam))) {
                // The slot was checked first because it becomes an index into AnalysisCurveColors:
                // slot 10 uses entry 9, while 0 would point before the array.
                const auto slot = static_cast<int>(message.LParam);
                for (TChartPanel* chart : Charts)
                    if (chart)
                        chart->SetSeriesColor(slot, AnalysisCurveColors[static_cast<std::size_t>(slot - 1)]);
                paintSwatches();
            }
            break;
        case WM_POINT_DATA:
            if (w == kMeasurementPointStored)
                livePoint(static_cast<std::int32_t>(message.LParam));
            break;
        case WM_RUN_DONE:
            if (w == kMeasurementSeriesDone)
                liveRunDone();
            break;
        case WM_MEAS_RECORD:
            measRecord(message.WParam);
            break;
        default:
            break;
    }
}

void TAnalysisPanel::systemState(std::uint8_t state) {
    switch (state) {
        case kSystemStarted: {
            // Each chart draws once, and a hidden one only when it is shown.
            const TChartPanel::TRedrawHold redrawHold;
            // The charts are set up before refresh plots on them. The voltage charts take part
            // only if they were already made in the constructor.
            for (std::size_t tab = 0; tab < ChartCount; ++tab)
                if (Charts[tab])
                    setupChart(tab);
            showLiveOptions();
            refresh();
            // Announces the tab that the constructor restored silently. This page receives the
            // message too, and then updates its commands and rescales the marked charts.
            BroadcastMessage(WM_ANA_TAB_CHANGED, static_cast<std::uint32_t>(pcMain->currentIndex()), 0);
            break;
        }
        case kSystemUpdateCommands:
            UpdateCommands();
            break;
        case kSystemServiceMode:
            // True only when the charts were missing, so a repeated message does not set them up
            // or plot the curves a second time.
            if (createVoltageCharts()) {
                setupChart(SourceTab);
                setupChart(ReceiverTab);
                // The curves drawn before the charts came are drawn on them too.
                for (std::int32_t slot = 1; slot <= kCurveSlotCount; ++slot) {
                    if (!AnalysisData->Curves.IsUsed(slot))
                        continue;
                    ShowCurve(slot, true, AnalysisData->Curves.GetCurveType(slot));
                    plotCurve(slot);
                }
            }
            pcMain->setTabVisible(SourceTab, true);
            pcMain->setTabVisible(ReceiverTab, true);
            break;
        default:
            break;
    }
}

void TAnalysisPanel::showLiveOptions() {
    // Without the flag each setChecked would come back through toggled as if the user had chosen.
    // The previous state goes to EndUpdate, so that a call inside another update does not end that
    // one.
    const bool previous = BeginUpdate();
    cbShowMeasurement->setChecked(showMeasurement_);
    for (std::size_t i = 0; i < rbLiveSlots.size(); ++i) {
        rbLiveSlots[i]->setEnabled(showMeasurement_);
        // Radio buttons under one parent exclude each other, and Qt ignores unchecking the checked
        // one. The old button gives way when the live slot's button is checked, whichever of them
        // comes first in the loop.
        rbLiveSlots[i]->setChecked(static_cast<std::int32_t>(i + 1) == liveSlot_);
    }
    EndUpdate(previous);
}

// Brings the whole page into step with the document after the start or a replacement. Unlike the
// constructor it needs AnalysisData to exist.
void TAnalysisPanel::refresh() {
    memComment->setPlainText(LinesToWidgetText(AnalysisData->Comment));
    edAuthor->setText(QString::fromStdString(AnalysisData->Author));
    ReprocessAndPlotAll();
    UpdateCommands();
    paintSwatches();
}

bool TAnalysisPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == pnlTop) {
        pnlTopResize();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lblPage)
            BroadcastMessage(WM_SWITCH_PAGE, kSwitchToMeasurement, 0);
        // Swatch i stands for slot i + 1. The click only asks for a colour; the charts and
        // swatches change when kAnalysisColorChanged arrives with that slot.
        for (std::size_t i = 0; i < imgColors.size(); ++i)
            if (watched == imgColors[i])
                BroadcastMessage(WM_CHART_COLOR, kAskAnalysisColor, static_cast<std::uint32_t>(i + 1));
    }
    // The events are watched, not consumed, so the bar, the link and the swatches still handle
    // them in their own way.
    return QWidget::eventFilter(watched, event);
}

void TAnalysisPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Charts marked for a rescale while they could not be seen get it when the page appears.
    rescaleMarkedCharts();
}

void TAnalysisPanel::pnlTopResize() {
    int left = FirstButtonLeft;
    for (std::size_t i = 0; i < Buttons.size(); ++i) {
        TTntBitBtn* button = Buttons[i];
        // With a bar 900 pixels wide the first six buttons keep their captions, as the sixth needs
        // 888. The seventh needs 970 and becomes a square from 862 to 888, which still fits.
        const bool captioned = pnlTop->width() > designEdges_[i];
        button->setGeometry(left, ButtonTop, captioned ? designWidth_ : ButtonHeight, ButtonHeight);
        button->setText(captioned ? designCaptions_[i] : QString());
        // A square button shows only its glyph, so its caption moves to the tooltip; a captioned
        // button has the tooltip cleared again.
        button->setToolTip(captioned ? QString() : designCaptions_[i]);
        // Places add up from the widths just set, so a square button draws the ones after it to
        // the left.
        left += button->width() + ButtonGap;
    }
}
