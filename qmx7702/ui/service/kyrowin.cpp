/*
 * Builds the service window's tabs and carries out its buttons: showing the stored factory
 * calibration, running a new one and reading the instrument's own calibration date. The
 * constructor creates the widgets first and connects the signals last, while bus messages arrive
 * only after RegisterOnBus. Each new show refreshes the calibration date and the sampling
 * parameters. A finished calibration run is not evaluated here but broadcast with its result, and
 * handleMessage then completes the calibration data. Starting a run and asking for the date both
 * depend on the device thread being in standby.
 */
#include "ui/service/kyrowin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/base/datestamps.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/topics.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/measurement.h"
#include "ui/chart/chartpanel.h"
#include "ui/common/busreceiver.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"
#include "ui/measurement/measpromptwin.h"
#include "ui/measurement/qtmessagepump.h"
#include "ui/service/samparawin.h"
#include "ui/service/samplingparaeditor.h"

namespace {

QLabel* label(QWidget* parent, const char* name, const char* text) {
    return Named(new QLabel(QString::fromUtf8(text), parent), name);
}

// Only a thread that rests between runs may be given a new one, or be asked for its date.
bool threadInStandby() {
    // The null test has to come first because the later conditions use DevThread. The standby
    // state alone is not enough: no run may be awaited and the thread must actually be suspended.
    return DevThread && !TMeasurement::RunAwaited() && DevThread->GetState() == kStateStandby &&
           DevThread->IsSuspended();
}

}  // namespace

TKyroWin::TKyroWin(QWidget* parent) : QWidget(parent, Qt::Window), pump_(std::make_unique<TQtMessagePump>()) {
    setObjectName("KyroWin");
    setWindowTitle("KYRO");
    // A service window left open must not keep the program running once the main window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(900, 600);
    // Creating the receiver does not yet put it on the bus; RegisterOnBus does that. It is a child
    // of this window, so the captured pointer is not used beyond the window's life.
    Receiver = new TBusReceiver([this](const TBusMessage& message) { handleMessage(message); }, this);
    SamParaWin = new TSamParaWin(this);

    pcMain = Named(new QTabWidget(this), "pcMain");
    SetTabHeight(pcMain, 38);
    VoltageChart = Named(new TChartPanel(pcMain), "VoltageChart");
    ScopeChart = Named(new TChartPanel(pcMain), "ScopeChart");
    // Lets eventFilter see the chart being shown, which is when a record kept while it was hidden
    // gets drawn.
    ScopeChart->installEventFilter(this);
    // The tabs must be added in the order of TTab, since pages are addressed by those values:
    // VoltTab is 2 and must meet the third page.
    pcMain->addTab(createInfoTab(), QStringLiteral("Information"));
    pcMain->addTab(createMeasTab(), QStringLiteral("Measurement"));
    pcMain->addTab(VoltageChart, QStringLiteral("Voltage"));
    pcMain->addTab(ScopeChart, QStringLiteral("Scope"));
    // The chart itself is the page here, so this sets the chart's own object name.
    pcMain->widget(VoltTab)->setObjectName("tsVolt");
    pcMain->widget(ScopeTab)->setObjectName("tsScope");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pcMain);

    // The buttons are created by the tab functions above, the last one by the editor in
    // createMeasTab, so connecting has to wait until both tabs exist.
    connect(btnShowCali, &QPushButton::clicked, this, [this] { btnShowCaliClick(); });
    connect(btnCalibrate, &QPushButton::clicked, this, [this] { btnCalibrateClick(); });
    connect(btnRetrive, &QPushButton::clicked, this, [this] { btnRetriveClick(); });
    connect(Editor->btnParaCurve, &QPushButton::clicked, this, [this] { btnParaCurveClick(); });
}

// Defined here and not in the header, where TMessagePump is only declared: destroying pump_ needs
// the complete type.
TKyroWin::~TKyroWin() = default;

// Fills the label and button members and returns the page without adding it; the constructor
// decides its place.
QWidget* TKyroWin::createInfoTab() {
    auto* tab = Named(new QWidget(pcMain), "tsInfo");
    auto* calibration = Named(new QGroupBox(QStringLiteral("Calib. Infomation"), tab), "gbCaliInfo");
    lblCaliDate = label(calibration, "lblCaliDate", "");
    lblDefCalib = label(calibration, "lblDefCalib", "(Default)");
    // Hidden until ShowCalibrationInfo finds that the calibration came from the default file.
    lblDefCalib->setVisible(false);
    btnShowCali = Named(new TTntBitBtn(QStringLiteral("Show Data"), calibration), "btnShowCali");
    btnCalibrate = Named(new TTntBitBtn(QStringLiteral("Calibrate"), calibration), "btnCalibrate");
    auto* calibrationGrid = new QGridLayout(calibration);
    calibrationGrid->addWidget(label(calibration, "Label1", "Calib. Date"), 0, 0);
    calibrationGrid->addWidget(lblCaliDate, 0, 1);
    calibrationGrid->addWidget(lblDefCalib, 0, 2);
    calibrationGrid->addLayout(ButtonRow({btnShowCali, btnCalibrate}), 1, 0, 1, 3);
    calibrationGrid->setColumnStretch(1, 1);

    auto* scope = Named(new QGroupBox(QStringLiteral("VK7 Scope"), tab), "gbScope");
    lblScopeCaliDate = label(scope, "lblScopeCaliDate", "");
    btnRetrive = Named(new TTntBitBtn(QStringLiteral("Retrive"), scope), "btnRetrive");
    auto* scopeGrid = new QGridLayout(scope);
    scopeGrid->addWidget(label(scope, "Label2", "Calib. Date"), 0, 0);
    scopeGrid->addWidget(lblScopeCaliDate, 0, 1);
    scopeGrid->addLayout(ButtonRow({btnRetrive}), 1, 0, 1, 2);
    scopeGrid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(calibration);
    layout->addWidget(scope);
    layout->addStretch();
    return tab;
}

QWidget* TKyroWin::createMeasTab() {
    auto* tab = Named(new QWidget(pcMain), "tsMeas");
    Editor = new TSamplingParaEditor(tab);
    auto* layout = new QVBoxLayout(tab);
    layout->addWidget(Editor);
    layout->addStretch();
    return tab;
}

void TKyroWin::RegisterOnBus(bool add) {
    // The order of this list is the order on the bus: this window before its sampling-parameter
    // window.
    for (TBusReceiver* receiver : {Receiver, SamParaWin->Receiver}) {
        if (add)
            receiver->Register();
        else
            receiver->Unregister();
    }
}

void TKyroWin::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Restoring a minimised window is no new show.
    if (event->spontaneous())
        return;
    ShowCalibrationInfo();
    ShowSamplingPara();
    btnShowCali->setFocus();
}

// Runs on each new show and again after a factory run ends. Without calibration data the labels
// keep what they last showed.
void TKyroWin::ShowCalibrationInfo() {
    if (!FactCalibrationData)
        return;
    lblCaliDate->setText(QString::fromStdString(DateTimeToDisplayText(FactCalibrationData->Date)));
    lblDefCalib->setVisible(FactCalibrationData->DefaultFile);
}

void TKyroWin::ShowSamplingPara() {
    Editor->ShowSamplingPara();
}

void TKyroWin::btnShowCaliClick() {
    if (!FactCalibrationData || !FactCalibrationData->Valid) {
        UiDialogs().ShowMessage(TMessageKind::Error, StrNoAvailCaliData);
        return;
    }
    // Linear whatever the calibration's own spacing.
    VoltageChart->SetBottomAxisLog(false);
    VoltageChart->SetBottomAxisRange(FactCalibrationData->Start, FactCalibrationData->Stop);
    // PlotVoltagePoint only appends, so old curves have to go first or the calibration would be
    // drawn over the last run.
    for (int curve = 1; curve <= 4; ++curve)
        VoltageChart->ClearSeries(curve);
    for (std::int32_t i = 0; i < FactCalibrationData->GetCount(); ++i)
        PlotVoltagePoint(*FactCalibrationData->GetPoint(i));
    pcMain->setCurrentIndex(VoltTab);
}

void TKyroWin::btnCalibrateClick() {
    // This window stays usable during a sweep on the measurement page: asking to save there could
    // drop the record that sweep is filling.
    if (!threadInStandby())
        return;
    // Declining or cancelling here stops before anything is started. Without a document there is
    // nothing to ask about.
    if (TestData && !TestData->AskSaveNewMeasurements())
        return;
    std::uint8_t result = 0;
    {
        // The measurement refers to the prompt, so the prompt is declared first and destroyed
        // last. The block ends both before the result is broadcast.
        TMeasPromptWin prompt(this);
        TMeasurement measurement(prompt, *pump_);
        result = measurement.RunFactoryCalibration(false);
    }
    // The result travels as the second parameter, which handleMessage hands to FinishCalibration
    // before it refreshes the date.
    BroadcastMessage(WM_RUN_DONE, kFactoryRunEnded, result);
}

void TKyroWin::btnRetriveClick() {
    TDateTime date = 0.0;
    // The instrument is asked only in standby. During a run the same message appears as for a
    // failed reading, and the label keeps its previous date.
    if (threadInStandby() && DevThread->GetCalibrationDate(date))
        lblScopeCaliDate->setText(QString::fromStdString(DateTimeToDisplayText(date)));
    else
        UiDialogs().ShowMessage(TMessageKind::Error, StrDeviceNotConnected);
}

void TKyroWin::btnParaCurveClick() {
    // A minimised window still counts as visible in Qt, so show would not bring it back;
    // showNormal restores it.
    if (SamParaWin->isVisible())
        SamParaWin->showNormal();
    else
        SamParaWin->show();
    SamParaWin->raise();
}
