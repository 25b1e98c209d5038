// The page's state in its controls: the Start rule, the buttons, the elapsed time and the lamp,
// the top bar's layout, the charts shown and their colours.
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/programswitches.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "core/sweep/devicethread.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/displaysettings.h"
#include "ui/chart/legendswatch.h"
#include "ui/common/latepanel.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/stringgrid.h"
#include "ui/measurement/meashispanel.h"
#include "ui/measurement/measurementpanel.h"
#include "ui/measurement/pageimages.h"

namespace {

// Milliseconds between two timer ticks. The lamp changes at each tick, so it blinks twice a second
// while running and once in two seconds while paused.
constexpr int RunningInterval = 250;
constexpr int PausedInterval = 1000;
// The values of threadState_ that the rules below tell apart. Other states keep Start disabled and
// leave the timer as it is.
constexpr std::uint8_t Standby = 0, Preparing = 1, Presampling = 2, Measuring = 3, Paused = 4;
constexpr int LampOff = 0, LampStandby = 1, LampRunning = 2, LampPaused = 3;

// Does not touch a button directly. The page's own button changes when the message comes back to
// measureControl, so page and menu follow the same decision.
void broadcastEnabled(std::uint32_t command, bool enabled) {
    BroadcastMessage(WM_MEASURE_CONTROL, command, enabled ? kControlEnable : kControlDisable);
}

}  // namespace

// Sets the controls from the settings and the display choice. The updating flag is held
// throughout, so that handlers can tell these changes from the user's; End restores the previous
// value, which lets such sections nest.
void TMeasurementPanel::InitControls() {
    const bool previous = updating_.Begin();
    for (int column = 0; column < sgSequence->columnCount(); ++column)
        sgSequence->SetCell(column, 0, sgSequence->HintTitle(column));
    setGridEditing();
    SetupMeasurementCharts(Charts);
    showDisplayChoice();
    history_->Call([](TMeasHisPanel& frame) { frame.Attach(TestData.get(), TMeasHisPanel::EditMode); });
    QRadioButton* displays[] = {rbMagnitude, rbImpedance, rbAdmittance, rbRatio};
    // A display number above 3 selects the last button, Ratio, instead of reading past the array.
    displays[std::min<std::size_t>(MeasurementDisplay, 3)]->setChecked(true);
    cbPhase->setChecked(MeasurementDisplayPhase);
    showColourSwatch();
    (settingsMultiStage_ ? rbMultiStage : rbSingleStage)->setChecked(true);
    QRadioButton* saving[] = {rbAskSave, rbAutoSave, rbNoSave};
    saving[savingProcess_]->setChecked(true);
    updating_.End(previous);
}

// Works out the whole state anew from the thread state, the tab and the test, so it can be called
// after any change. There may be no test: the file name is then empty, the count 0 and the
// sequence not startable.
void TMeasurementPanel::UpdateControls() {
    const bool previous = updating_.Begin();
    const TTestData* test = TestData.get();
    lblFile->setText(test ? QString::fromStdString(ExtractBaseName(test->FileName)) : QString());

    const int tab = pcMain->currentIndex();
    // Why Start is disabled, as the alternatives of its hint text have them.
    int notStartable = -1;
    // The first reason that applies wins. In standby, the Display tab gives 2, and the Sequence
    // tab without an enabled item gives 3; -1 means Start is allowed.
    if (!SimulationMode && !LibraryFileFound)
        notStartable = 0;
    else if (threadState_ != Standby)
        notStartable = 1;
    else if (tab != ManualTab && tab != SequenceTab)
        notStartable = 2;
    else if (tab == SequenceTab && !(test && test->Sequence.GetEnabledCount() > 0))
        notStartable = 3;
    broadcastEnabled(kMeasureStart, notStartable < 0);
    btnStart->setToolTip(notStartable < 0 ? QString()
                                          : QString::fromStdString(SelectCaptionItem(
                                                StrStartHints, notStartable, kCaptionSeparator)));
    // Pause may be pressed at any moment of a sweep; it is grey from the press until the sweep
    // has paused at the end of a point.
    broadcastEnabled(kMeasurePause, (SweepAdvancing(threadState_) && !pausing_) || threadState_ == Paused);
    // Selects the second alternative of the caption while paused and the first otherwise.
    BroadcastMessage(WM_MEASURE_CONTROL, kMeasurePauseCaption, threadState_ == Paused ? 1 : 0);
    broadcastEnabled(kMeasureStop,
                     threadState_ == Presampling || threadState_ == Measuring || threadState_ == Paused);
    lblMeasNr->setNum(test ? test->GetMeasurementCount() : 0);

    switch (threadState_) {
        case Standby:
            tmrElapsed->stop();
            setLamp(LampStandby);
            break;
        case Preparing:
            // The lamp is lit here, and blink_ says so, so the first tick turns it off. The
            // elapsed time counts from this moment and includes the preparation.
            blink_ = true;
            runStart_ = clock_();
            lblTime->setText("00:00");
            setLamp(LampRunning);
            tmrElapsed->setInterval(RunningInterval);
            tmrElapsed->start();
            break;
        case Presampling:
        // Only the interval is set, because the timer has been running since Preparing. This also
        // restores the fast blinking after a pause.
        case Measuring:
            tmrElapsed->setInterval(RunningInterval);
            break;
        case Paused:
            tmrElapsed->setInterval(PausedInterval);
            break;
        default:
            break;
    }
    updating_.End(previous);
}

// blink_ tells whether the lamp was in its lit half before this tick. A lit lamp goes dark; a dark
// one takes the picture of the current state, or stays dark in a state that has none.
void TMeasurementPanel::TimerTick() {
    showElapsedTime();
    const bool wasOn = blink_;
    blink_ = !blink_;
    if (wasOn)
        setLamp(LampOff);
    else if (threadState_ == Presampling || threadState_ == Measuring)
        setLamp(LampRunning);
    else if (threadState_ == Paused)
        setLamp(LampPaused);
    else
        setLamp(LampOff);
}

// Minutes and seconds only: a run of more than an hour wraps.
void TMeasurementPanel::showElapsedTime() {
    // After 3725 seconds the label shows 02:05: 62 minutes leave 2, and 5 seconds remain.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock_() - runStart_).count();
    char text[16];
    std::snprintf(text, sizeof text, "%.2d:%.2d", static_cast<int>(seconds / 60 % 60),
                  static_cast<int>(seconds % 60));
    lblTime->setText(QString::fromLatin1(text));
}

void TMeasurementPanel::setLamp(int image) {
    lampImage_ = image;
    imgLamp->setPixmap(StateLampImage(image));
}

void TMeasurementPanel::btnStartClick() {
    // The click only broadcasts. The command is carried out when the message returns to
    // measureControl, the same way as one from the menu.
    BroadcastMessage(WM_MEASURE_CONTROL, kMeasureStart, kControlFromPage);
}

void TMeasurementPanel::btnPauseClick() {
    BroadcastMessage(WM_MEASURE_CONTROL, kMeasurePause, kControlFromPage);
}

void TMeasurementPanel::btnStopClick() {
    BroadcastMessage(WM_MEASURE_CONTROL, kMeasureStop, kControlFromPage);
}

// Relies on the order of the control values: those up to kControlEnable switch a button, the
// larger ones up to kControlFromMenu are commands. The three commands must be consecutive, as
// their distance from kMeasureStart is the button's index.
void TMeasurementPanel::measureControl(std::uint32_t command, std::uint32_t value) {
    TTntBitBtn* const buttons[] = {btnStart, btnPause, btnStop};
    if (command >= kMeasureStart && command <= kMeasureStop && value <= kControlEnable) {
        buttons[command - kMeasureStart]->setEnabled(value == kControlEnable);
    } else if (command >= kMeasureStart && command <= kMeasureStop && value <= kControlFromMenu) {
        executeCommand(command);
    } else if (command == kMeasurePauseCaption) {
        // Remembered even when the button is a square without text, so that ArrangeTopBar can
        // write the right caption once there is room.
        pauseIndex_ = value;
        if (btnPause->width() > btnPause->height())
            btnPause->setText(pauseCaption(static_cast<int>(value)));
    }
}

QString TMeasurementPanel::pauseCaption(int index) const {
    return QString::fromStdString(
        SelectCaptionItem(designCaptions_[1].toStdString(), index, kCaptionSeparator));
}

// Places the lamp, the time and the counter from the right edge inwards, then the buttons from the
// left, since the counter's left edge limits the captions.
void TMeasurementPanel::ArrangeTopBar() {
    const int right = pnlTop->width();
    imgLamp->setGeometry(right - 8 - imgLamp->sizeHint().width(), btnStart->y(), imgLamp->sizeHint().width(),
                         btnStart->height());
    lblTime->setGeometry(imgLamp->x() - 56, btnStart->y(), 50, btnStart->height());
    lblMeasNr->setGeometry(lblTime->x() - 46, btnStart->y(), 40, btnStart->height());

    TTntBitBtn* const buttons[] = {btnStart, btnPause, btnStop};
    int left = btnStart->x();
    for (std::size_t i = 0; i < 3; ++i) {
        TTntBitBtn* button = buttons[i];
        // With a bar 750 wide and a lamp 20 wide, the counter starts at 620. Start (544) and Pause
        // (604) keep their captions, while Stop (664) becomes a square.
        const bool captioned = designEdges_[i] < lblMeasNr->x();
        const int height = button->height();
        button->setGeometry(left, button->y(), captioned ? startDesignWidth_ : height, height);
        if (!captioned)
            button->setText(QString());
        else if (button == btnPause)
            button->setText(pauseCaption(static_cast<int>(pauseIndex_)));
        else
            button->setText(designCaptions_[i]);
        left = button->x() + button->width() + 3;
    }
}

void TMeasurementPanel::showDisplayChoice() {
    for (std::size_t i = 0; i < PhaseChart; ++i)
        Charts[i]->setVisible(i == std::min<std::size_t>(MeasurementDisplay, 3));
    pnDisplay->ShowPhase(MeasurementDisplayPhase);
    // Must follow the change of visibility, because only a visible chart is rescaled.
    rescaleMarkedCharts();
    history_->Call([](TMeasHisPanel& frame) {
        frame.ShowVariedChart();
        frame.ShowPhaseChart();
    });
}

// A chart out of sight keeps its mark until it comes into view.
void TMeasurementPanel::rescaleMarkedCharts() {
    for (std::size_t i = 0; i < PhaseChart; ++i) {
        // A chart with mark 1 is left alone, as its run is still going on. Clearing mark 2 makes
        // the rescaling happen once.
        if (chartTags_[i] == 2 && Charts[i]->isVisible()) {
            Charts[i]->AutoScaleLeftAxis();
            chartTags_[i] = 0;
        }
    }
}

void TMeasurementPanel::clearLiveCurves() {
    for (TChartPanel* chart : Charts)
        chart->ClearSeries(1);
}

void TMeasurementPanel::showColourSwatch() {
    QImage swatch(imgColor->size(), QImage::Format_ARGB32);
    // A new QImage has undefined content, so it is cleared before the curve is painted on it.
    swatch.fill(Qt::transparent);
    PaintMeasurementCurveSwatch(swatch, true, true);
    imgColor->setPixmap(QPixmap::fromImage(swatch));
}
