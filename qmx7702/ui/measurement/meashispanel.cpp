/*
 * Shows the measurements of a test one at a time: their fields in a scrolling column on the right,
 * a strip of navigation and mode buttons below it, and the charts on the left. The number in
 * lblMeas is the position that navigation reads and changes; ShowMeasurement and the two arrow
 * buttons set it and then call ShowCurrentMeasurement to refresh the view. Attach sets the
 * document and the mode, which decides what can be edited and which buttons are seen. Bus messages
 * refresh the frame when the test, a run or the colours change, and an event filter handles the
 * end of editing in a field.
 */
#include "ui/measurement/meashispanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <initializer_list>

#include "core/base/language.h"
#include "core/base/topics.h"
#include "core/document/testdata.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/displaysettings.h"
#include "ui/common/busreceiver.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/formparts.h"
#include "ui/measurement/measurementcharts.h"

namespace {

// Tool strip places: two rows of buttons; Delete and All share a place.
constexpr int FirstRowTop = 4;
constexpr int SecondRowTop = 34;
// With these places the second row ends at 34 + 26 = 60, and the gap between the rows is 34 - (4 +
// 26) = 4, the same as the margin above the first.
constexpr int RowHeight = 26;

}  // namespace

// The order of the steps matters: createToolStrip adds to the layout that createFields gives the
// right column, and pnDisplay must exist before it goes into the left one. The bus receiver is
// registered once the widgets its handler uses are there.
TMeasHisPanel::TMeasHisPanel(QWidget* parent) : QWidget(parent) {
    QWidget* right = createFields();
    createToolStrip(right);
    createCharts();

    pnlTop = Named(new QWidget(this), "pnlTop");
    auto* topRow = new QHBoxLayout(pnlTop);
    topRow->setContentsMargins(4, 2, 4, 2);
    topRow->addWidget(Named(new QLabel("Execution", pnlTop), "lblExecution"));
    lblDateTime = Named(new QLabel(pnlTop), "lblDateTime");
    topRow->addWidget(lblDateTime, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(pnlTop);
    left->addWidget(pnDisplay, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(left, 1);
    layout->addWidget(right);

    Receiver = new TBusReceiver([this](const TBusMessage& message) { onBusMessage(message); }, this);
    Receiver->Register();
    // Without a loaded language the captions stay as the English texts given in the create
    // methods.
    if (Lang)
        TranslateFrame(*Lang, *this);
    InitCharts();
    ShowMeasurement(true);
}

TMeasHisPanel::~TMeasHisPanel() {
    // No message may reach a frame that is half gone.
    Receiver->Unregister();
}

// The fields scroll above the tool strip, so that the strip (navigation, Delete, Report) stays in
// sight however short the frame is.
QWidget* TMeasHisPanel::createFields() {
    auto* right = Named(new QWidget(this), "pnlRight");
    right->setFixedWidth(250);
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(2, 0, 0, 0);
    rightColumn->setSpacing(0);
    auto* scroller = Named(new QScrollArea(right), "sbFields");
    // The content takes the viewport's width, so there is no need for a horizontal bar; only the
    // height can be too small, and then the fields scroll vertically.
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* fields = Named(new QWidget(scroller), "pnlFields");
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    rightColumn->addWidget(scroller, 1);

    auto* conditions = Named(new QGroupBox("Conditions", fields), "gbConditions");
    auto* conditionGrid = GroupGrid(conditions);
    edTempOil = AddEditRow(conditionGrid, conditions, "lblTempOil", "Oil Temp.", "edTempOil");
    edTemp = AddEditRow(conditionGrid, conditions, "lblTemp", "Amb. Temp.", "edTemp");
    edHumi = AddEditRow(conditionGrid, conditions, "lblHumi", "Rel. Humi.", "edHumi");

    auto* configurations = Named(new QGroupBox("Configurations", fields), "gbConfigurations");
    auto* configGrid = GroupGrid(configurations);
    edSrc = AddEditRow(configGrid, configurations, "lblSrc", "Source to", "edSrc");
    edRcv = AddEditRow(configGrid, configurations, "lblRcv", "Receiver to", "edRcv");
    edGnd = AddEditRow(configGrid, configurations, "lblGnd", "Grounded", "edGnd");
    edSC = AddEditRow(configGrid, configurations, "lblSC", "Short-circuit", "edSC");
    edTapPos = AddEditRow(configGrid, configurations, "lblTapPos", "Tap Position", "edTapPos");
    edAmp = AddEditRow(configGrid, configurations, "lblAmp", "Voltage", "edAmp");
    edSweepPnts = AddEditRow(configGrid, configurations, "lblSweepPnts", "Points", "edSweepPnts");
    edSweepMode = AddEditRow(configGrid, configurations, "lblSweepMode", "Sweep Mode", "edSweepMode");
    edWithCal = AddEditRow(configGrid, configurations, "lblWithCal", "Calibration", "edWithCal");
    memNotes = Named(new QPlainTextEdit(configurations), "memNotes");
    // Three lines where the column has room, down to two where it has not, so that the fields
    // below stay in sight in a window on a laptop screen.
    const int lines = memNotes->fontMetrics().lineSpacing();
    // The frame and the document margin take room above and below the text. With a line spacing of
    // 15, a frame of 1 and a margin of 4, edges is 10: the minimum height is 40, and the maximum
    // is 60, because three lines would need only 55. A larger font raises both limits.
    const int edges = 2 * (memNotes->frameWidth() + qCeil(memNotes->document()->documentMargin()));
    memNotes->setMinimumHeight(2 * lines + edges);
    memNotes->setMaximumHeight(std::max(60, 3 * lines + edges));
    AddFieldRow(configGrid, configurations, "lblNotes", "Notes", memNotes);
    // These four only display values. Attach leaves them out of its list, so they stay read-only
    // in edit mode too.
    for (QLineEdit* display : {edAmp, edSweepPnts, edSweepMode, edWithCal}) {
        display->setReadOnly(true);
        SetFieldColour(display, true);
    }

    auto* info = Named(new QGroupBox("Info", fields), "gbInfo");
    auto* infoGrid = GroupGrid(info);
    edOperator = AddEditRow(infoGrid, info, "lblOperator", "Operator", "edOperator");
    edSupervisor = AddEditRow(infoGrid, info, "lblSupervisor", "Supervisor", "edSupervisor");
    edJobNr = AddEditRow(infoGrid, info, "lblJobNr", "Job No.", "edJobNr");

    column->addWidget(conditions);
    column->addWidget(configurations);
    column->addWidget(info);
    column->addStretch(1);
    scroller->setWidget(fields);
    // The filter goes on just the fields that edit mode opens; eventFilter then sees their focus
    // and key events before they do.
    for (QWidget* editable :
         std::initializer_list<QWidget*>{edTempOil, edTemp, edHumi, edSrc, edRcv, edGnd, edSC, edTapPos,
                                         memNotes, edOperator, edSupervisor, edJobNr})
        editable->installEventFilter(this);
    return right;
}

// Needs the layout createFields put on the right column, since the strip is appended to it below
// the scroll area. Inside the strip the controls have fixed places and no layout.
void TMeasHisPanel::createToolStrip(QWidget* right) {
    pnlTool = Named(new QWidget(right), "pnlTool");
    lblMeas = Named(new QLabel("0", pnlTool), "lblMeas");
    auto* slash = Named(new QLabel("/", pnlTool), "lblSlash");
    lblMeasT = Named(new QLabel("0", pnlTool), "lblMeasT");
    btnPrev = Named(new QToolButton(pnlTool), "btnPrev");
    btnPrev->setArrowType(Qt::LeftArrow);
    btnNext = Named(new QToolButton(pnlTool), "btnNext");
    btnNext->setArrowType(Qt::RightArrow);
    btnDelete = Named(new QPushButton("Delete", pnlTool), "btnDelete");
    cbReport = Named(new QCheckBox("Report", pnlTool), "cbReport");
    btnRepAll = Named(new QPushButton("All", pnlTool), "btnRepAll");
    btnRepNone = Named(new QPushButton("None", pnlTool), "btnRepNone");

    lblMeas->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblMeas->setGeometry(4, FirstRowTop, 34, RowHeight);
    slash->setAlignment(Qt::AlignCenter);
    slash->setGeometry(40, FirstRowTop, 10, RowHeight);
    lblMeasT->setGeometry(52, FirstRowTop, 34, RowHeight);
    btnPrev->setGeometry(100, FirstRowTop, 40, RowHeight);
    btnNext->setGeometry(144, FirstRowTop, 40, RowHeight);
    cbReport->setGeometry(4, SecondRowTop, 80, RowHeight);
    btnRepAll->setGeometry(88, SecondRowTop, 70, RowHeight);
    // Delete lies exactly on All. This works because Attach shows Delete in edit mode and All in
    // report mode, never both.
    btnDelete->setGeometry(btnRepAll->geometry());
    btnRepNone->setGeometry(162, SecondRowTop, 70, RowHeight);
    // 34 + 26 + 4 = 64, the height with both rows. It is kept in a field so that Attach can return
    // to it after the strip has been shortened.
    ToolHeight = SecondRowTop + RowHeight + FirstRowTop;
    pnlTool->setFixedHeight(ToolHeight);
    right->layout()->addWidget(pnlTool);

    connect(btnPrev, &QToolButton::clicked, this, &TMeasHisPanel::btnPrevClick);
    connect(btnNext, &QToolButton::clicked, this, &TMeasHisPanel::btnNextClick);
    connect(btnDelete, &QPushButton::clicked, this, &TMeasHisPanel::btnDeleteClick);
    // The clicked signal comes from the user's click and not from setChecked, so setting the tick
    // box from code does not run the handler.
    connect(cbReport, &QCheckBox::clicked, this, &TMeasHisPanel::cbReportClick);
    connect(btnRepAll, &QPushButton::clicked, this, [this] { SetAllReportFlags(true); });
    connect(btnRepNone, &QPushButton::clicked, this, [this] { SetAllReportFlags(false); });
}

void TMeasHisPanel::createCharts() {
    auto* upper = Named(new QWidget(this), "pnUpper");
    auto* stack = new QVBoxLayout(upper);
    stack->setContentsMargins(0, 0, 0, 0);
    // The charts are stacked in one column except the phase chart, which becomes the second pane
    // of the splitter. Each handler captures its own index by value, as the loop variable is gone
    // when the axis is clicked.
    for (std::size_t i = 0; i < Charts.size(); ++i) {
        Charts[i] = new TChartPanel(upper);
        const auto index = static_cast<TChartIndex>(i);
        Charts[i]->SetBottomAxisClickHandler([this, index] { bottomAxisClicked(index); });
        if (i != Phase)
            stack->addWidget(Charts[i]);
    }
    pnDisplay = Named(new TPhaseSplitter(upper, Charts[Phase], this), "pnDisplay");
    // Comes after the loop because it takes the whole array of charts, whose pointers must be set
    // by then.
    TChartPanel::AlignLeftAxes({Charts.begin(), Charts.end()});
}

// Adapts the controls to the mode but does not refresh what is displayed; SetTestData or
// ShowMeasurement does that. A mode other than edit or report leaves the fields read-only and
// hides the second row of buttons.
void TMeasHisPanel::Attach(TTestData* document, TMode mode) {
    Document_ = document;
    Mode_ = mode;
    const bool editable = mode == EditMode;
    for (QLineEdit* edit : {edSrc, edRcv, edGnd, edSC, edTapPos, edTempOil, edTemp, edHumi, edOperator,
                            edSupervisor, edJobNr}) {
        edit->setReadOnly(!editable);
        SetFieldColour(edit, !editable);
    }
    memNotes->setReadOnly(!editable);
    SetFieldColour(memNotes, !editable);

    btnDelete->setVisible(editable);
    const bool reporting = mode == ReportMode;
    for (QWidget* control : std::initializer_list<QWidget*>{cbReport, btnRepAll, btnRepNone})
        control->setVisible(reporting);
    const bool secondRow = editable || reporting;
    // The strip shrinks by the distance between the rows when the second one is empty: 64 - (34 -
    // 4) = 34, one row with its margins. The fields above gain that room.
    pnlTool->setFixedHeight(secondRow ? ToolHeight : ToolHeight - (btnDelete->y() - btnPrev->y()));
}

void TMeasHisPanel::SetTestData(TTestData* document) {
    Document_ = document;
    ShowMeasurement(true);
}

// Goes to the first measurement or, with false, to the last. With five measurements the label
// becomes 1 or 5; with none, or without a document, it is 0 and the buttons are disabled.
void TMeasHisPanel::ShowMeasurement(bool first) {
    const std::int32_t count = Document_ ? Document_->GetMeasurementCount() : 0;
    lblMeasT->setNum(count);
    for (QWidget* control : std::initializer_list<QWidget*>{btnDelete, cbReport, btnRepAll, btnRepNone})
        control->setEnabled(count > 0);
    lblMeas->setNum(count == 0 ? 0 : first ? 1 : count);
    // The label is set before this call, so that the current number already points at the
    // measurement to show.
    ShowCurrentMeasurement();
    // Both arrows stay enabled at either end of the list; their handlers check the range and do
    // nothing there.
    btnPrev->setEnabled(count > 1);
    btnNext->setEnabled(count > 1);
}

void TMeasHisPanel::btnPrevClick() {
    const std::int32_t number = GetCurrentMeasurementNumber();
    if (number > 1) {
        lblMeas->setNum(number - 1);
        ShowCurrentMeasurement();
    }
}

void TMeasHisPanel::btnNextClick() {
    const std::int32_t number = GetCurrentMeasurementNumber();
    // The count is read anew at each click, so the number cannot be moved past the end of the list
    // as it is now.
    if (Document_ && number < Document_->GetMeasurementCount()) {
        lblMeas->setNum(number + 1);
        ShowCurrentMeasurement();
    }
}

// The label's text is the stored position. A text that is no number yields 0, which is also the
// value for an empty test.
std::int32_t TMeasHisPanel::GetCurrentMeasurementNumber() const {
    bool ok = false;
    const int number = lblMeas->text().toInt(&ok);
    return ok ? number : 0;
}

// Changes to the test and finished runs count only in edit mode, while the start of the system and
// new colours are handled in every mode.
void TMeasHisPanel::onBusMessage(const TBusMessage& message) {
    const std::uint8_t w = message.LowWParam();
    if (message.Topic == WM_SYSTEM_STATE && w == kSystemStarted) {
        // Each chart draws once, and a hidden one only when it is shown.
        const TChartPanel::TRedrawHold redrawHold;
        InitCharts();
        ShowCurrentMeasurement();
    } else if (message.Topic == WM_TEST_CHANGED && Mode_ == EditMode &&
               (w == kTestReplaced || w == kTestListChanged)) {
        // A replaced test starts again at its first measurement; a changed list moves to its last
        // one.
        ShowMeasurement(w == kTestReplaced);
    } else if (message.Topic == WM_CHART_COLOR && (w == kSchemeApplied || w == kMeasurementColorChanged)) {
        ApplyMeasurementChartColors(Charts, w == kSchemeApplied);
    } else if (message.Topic == WM_RUN_DONE && Mode_ == EditMode && w == kMeasurementSeriesDone) {
        // A finished series leaves the view on the last measurement in the list.
        ShowMeasurement(false);
    }
}

bool TMeasHisPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        // The event is not consumed, so the field still handles its own loss of focus. Qt also
        // sends it when the whole window becomes inactive, so fieldExit can run without the user
        // having moved to another field.
        fieldExit(watched);
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Moving the focus makes the field lose it, which brings a FocusOut through this
            // filter and so runs fieldExit. Returning true keeps the key from the field; in the
            // notes, too, Enter moves on instead of starting a new line.
            focusNextChild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TMeasHisPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Charts that were hidden when their data changed catch up here, at the moment the frame is
    // shown.
    rescalePendingCharts();
    pnDisplay->ApplyShare();
}
