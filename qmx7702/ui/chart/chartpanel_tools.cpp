/*
 * Builds the controls that lie on the chart and handles their clicks: arrow, scale and tools
 * buttons, a hidden frame of tool buttons, cursor crosses and two click areas beside the axes.
 * createButtons creates them all, so it must run before the methods that place, show or paint
 * them, which use its pointers. Button clicks arrive through signals, while the click areas have
 * their mouse releases picked up in eventFilter. Positions are taken from the axis rectangle of
 * the moment, so the placing methods have to run again when it changes.
 */
#include <qcustomplot.h>

#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <functional>
#include <utility>

#include "ui/chart/chartglyphs.h"
#include "ui/chart/chartpanel.h"
#include "ui/chart/chartpanel_parts.h"
#include "ui/chart/freqrangewin.h"

namespace {

constexpr int ImageSize = 40;
// Six columns and two rows of this size with 2 pixels around them make the tools frame's 268 by
// 92: 2 + 6 * 44 + 2 and 2 + 2 * 44 + 2.
constexpr int ToolSize = 44;

// A button on the chart shows its picture alone, hovered or pressed, without a panel or frame. A
// style sheet would say as much, at the price of a style of its own for each button of each chart.
class TOverlayButton final : public QToolButton {
  public:
    using QToolButton::QToolButton;

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_ToolButtonLabel, option);
    }
};

}  // namespace

// Column and row count from 0: column 5, row 1 puts the button at (222, 46). pnTools must exist
// already, as it is the parent.
QToolButton* TChartPanel::makeToolButton(const char* name, int column, int row) {
    auto* button = new QToolButton(pnTools);
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(ToolSize, ToolSize);
    button->setIconSize(QSize(ImageSize, ImageSize));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->move(2 + column * ToolSize, 2 + row * ToolSize);
    return button;
}

void TChartPanel::createButtons() {
    auto overlay = [this](const char* name, const std::function<void()>& click) {
        auto* button = new TOverlayButton(Chart);
        button->setObjectName(QString::fromLatin1(name));
        button->setFixedSize(ImageSize, ImageSize);
        button->setIconSize(QSize(ImageSize, ImageSize));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
        // eventFilter sees the press first and closes the tools frame; the click that follows does
        // the button's own work, so ImgTools opens the frame anew.
        button->installEventFilter(this);
        connect(button, &QToolButton::clicked, this, click);
        return button;
    };
    using A = TChartAxis;
    // The order left, right, up, down, then the four corners is shared with arrowAngles below and
    // with places in placeMoveButtons; all three must change together.
    moveButtons_ = {
        overlay("sbMoveL", [this] { ShiftAxis(A::Bottom, -1); }),
        overlay("sbMoveR", [this] { ShiftAxis(A::Bottom, 1); }),
        overlay("sbMoveU",
                [this] {
                    // A vertical move shifts both vertical axes the same way.
                    ShiftAxis(A::Left, 1);
                    ShiftAxis(A::Right, 1);
                }),
        overlay("sbMoveD",
                [this] {
                    ShiftAxis(A::Left, -1);
                    ShiftAxis(A::Right, -1);
                }),
        overlay("sbMoveLU",
                [this] {
                    ShiftAxis(A::Bottom, -1);
                    ShiftAxis(A::Left, 1);
                    ShiftAxis(A::Right, 1);
                }),
        overlay("sbMoveRU",
                [this] {
                    ShiftAxis(A::Bottom, 1);
                    ShiftAxis(A::Left, 1);
                    ShiftAxis(A::Right, 1);
                }),
        overlay("sbMoveLD",
                [this] {
                    ShiftAxis(A::Bottom, -1);
                    ShiftAxis(A::Left, -1);
                    ShiftAxis(A::Right, -1);
                }),
        overlay("sbMoveRD",
                [this] {
                    ShiftAxis(A::Bottom, 1);
                    ShiftAxis(A::Left, -1);
                    ShiftAxis(A::Right, -1);
                }),
    };
    // Degrees counted anticlockwise from the right: 90 points up, 135 to the upper left.
    const std::array<int, 8> arrowAngles = {180, 0, 90, 270, 135, 45, 225, 315};
    for (std::size_t i = 0; i < moveButtons_.size(); ++i)
        moveButtons_[i]->setIcon(QIcon(MoveArrowGlyph(arrowAngles[i])));

    ImgScHH = overlay("ImgScHH", [this] { RaiseLeftAxisMax(); });
    ImgScHL = overlay("ImgScHL", [this] { LowerLeftAxisMax(); });
    ImgScLH = overlay("ImgScLH", [this] { RaiseLeftAxisMin(); });
    ImgScLL = overlay("ImgScLL", [this] { LowerLeftAxisMin(); });
    ImgTools = overlay("ImgTools", [this] { ImgToolsClick(); });

    pnTools = new QFrame(Chart);
    pnTools->setObjectName(QStringLiteral("pnTools"));
    pnTools->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnTools->setAutoFillBackground(true);
    pnTools->setFixedSize(268, 92);
    pnTools->hide();
    auto tool = [this](const char* name, int column, int row, TToolGlyph glyph,
                       const std::function<void()>& click) {
        QToolButton* button = makeToolButton(name, column, row);
        button->setIcon(QIcon(ToolGlyph(glyph)));
        // Any use of the frame closes the tools, the tools' own buttons included.
        connect(button, &QToolButton::clicked, this, [this, click] {
            // Hidden before the action runs, since an action may open a dialog, as
            // sbtnFreRangeClick does, and return only once that is closed.
            pnTools->hide();
            click();
        });
        return button;
    };
    using G = TToolGlyph;
    sbtnAutoScale = tool("sbtnAutoScale", 0, 0, G::AutoScale, [this] { AutoScaleLeftAxis(); });
    sbtnLeftLog = tool("sbtnLeftLog", 1, 0, G::LeftLog, [this] { sbtnLeftLogClick(); });
    // Made without tool() because its picture changes: SetShowDataGlyph sets it by index, for the
    // first time below.
    sbtnShowData = makeToolButton("sbtnShowData", 2, 0);
    connect(sbtnShowData, &QToolButton::clicked, this, [this] {
        pnTools->hide();
        sbtnShowDataClick();
    });
    sbtnShowFreq = tool("sbtnShowFreq", 3, 0, G::ShowFreq, [this] { sbtnShowFreqClick(); });
    sbtnShowOff = tool("sbtnShowOff", 4, 0, G::ShowOff, [this] { ShowMarks(false); });
    sbtnSaveImage = tool("sbtnSaveImage", 5, 0, G::SaveImage, [this] { sbtnSaveImageClick(); });
    sbtnFreRange = tool("sbtnFreRange", 0, 1, G::FreqRange, [this] { sbtnFreRangeClick(); });
    sbtnBttmLog = tool("sbtnBttmLog", 1, 1, G::BottomLog, [this] { sbtnBttmLogClick(); });
    sbtnZoomBack = tool("sbtnZoomBack", 2, 1, G::ZoomBack, [this] { ZoomBack(); });
    sbtnZoomOff = tool("sbtnZoomOff", 3, 1, G::ZoomOff, [this] { UndoZoom(); });
    sbtnArrowOn = tool("sbtnArrowOn", 4, 1, G::ArrowOn, [this] { ShowMoveButtons(true); });
    // Shares its cell with sbtnArrowOn; ShowMoveButtons shows one of the two and hides the other.
    sbtnArrowOff = tool("sbtnArrowOff", 4, 1, G::ArrowOff, [this] { ShowMoveButtons(false); });
    sbtnArrowOff->hide();
    sbtnPrintImage = tool("sbtnPrintImage", 5, 1, G::PrintImage, [this] { sbtnPrintImageClick(); });
    SetShowDataGlyph(0);

    for (std::size_t i = 0; i < crosses_.size(); ++i) {
        auto* cross = new QLabel(Chart);
        cross->setObjectName(QStringLiteral("imgCross%1").arg(i + 1));
        cross->setFixedSize(21, 21);
        // Mouse events pass through to what lies beneath, so a cross under the pointer does not
        // block the chart.
        cross->setAttribute(Qt::WA_TransparentForMouseEvents);
        cross->hide();
        crosses_[i] = cross;
    }
    // Plain widgets have no clicked signal; eventFilter turns a mouse release on them into a
    // click.
    for (QWidget** area : {&imgDummyL, &imgDummyB}) {
        *area = new QWidget(Chart);
        (*area)->setCursor(Qt::PointingHandCursor);
        (*area)->installEventFilter(this);
    }
    imgDummyL->setObjectName(QStringLiteral("imgDummyL"));
    imgDummyB->setObjectName(QStringLiteral("imgDummyB"));
}

// Renews only the pictures that are drawn for the colour scheme; those of the arrows and the tool
// buttons do not take it and are set elsewhere.
void TChartPanel::applyButtonGlyphs() {
    for (QLabel* cross : crosses_)
        cross->setPixmap(CursorCrossGlyph(scheme_));
    ImgTools->setIcon(QIcon(ToolsGlyph(scheme_)));
    for (QToolButton* image : {ImgScHH, ImgScLH})
        image->setIcon(QIcon(ScaleUpGlyph(scheme_)));
    for (QToolButton* image : {ImgScHL, ImgScLL})
        image->setIcon(QIcon(ScaleDownGlyph(scheme_)));
}

bool TChartPanel::eventFilter(QObject* watched, QEvent* event) {
    // A redraw left pending is made up for when the chart is shown, unless redraws are being held.
    if (watched == Chart && event->type() == QEvent::Show && redrawPending_ && redrawHolds_ == 0)
        replotNow();
    // Qt delivers a drop only where the drag was accepted, so both the entry and the moves are
    // accepted here and go no further. QDropEvent is the base class of both events.
    if (watched == Chart && (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
        static_cast<QDropEvent*>(event)->acceptProposedAction();
        return true;
    }
    // The press is not consumed: it closes the tools and then goes on to its widget.
    if (event->type() == QEvent::MouseButtonPress)
        pnTools->hide();
    if ((watched == imgDummyL || watched == imgDummyB) && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        auto* area = static_cast<QWidget*>(watched);
        // A filter also sees the mouse events of disabled widgets, hence the isEnabled() test. Qt
        // sends the release to the widget that was pressed, so a position outside the rectangle
        // means the pointer was dragged off, and nothing is switched.
        if (mouse->button() == Qt::LeftButton && area->isEnabled() &&
            area->rect().contains(mouse->position().toPoint())) {
            if (watched == imgDummyL)
                sbtnLeftLogClick();
            else if (bottomAxisClick_)
                bottomAxisClick_();
            else
                sbtnBttmLogClick();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TChartPanel::placeMoveButtons() {
    const QRect area = Chart->axisRect()->rect();
    // Centred on the chart by integer halving, at the edges of the plot area.
    const int middleX = (Chart->width() - ImageSize) / 2;
    const int middleY = (Chart->height() - ImageSize) / 2;
    // Four pixels stay free at each edge. right() is the last column inside: with 499 the button
    // starts at 456 and ends at 495, leaving 496 to 499.
    const int left = area.left() + 4, right = area.right() - ImageSize - 3;
    const int top = area.top() + 4, bottom = area.bottom() - ImageSize - 3;
    const std::array<QPoint, 8> places = {
        QPoint(left, middleY), QPoint(right, middleY), QPoint(middleX, top), QPoint(middleX, bottom),
        QPoint(left, top),     QPoint(right, top),     QPoint(left, bottom), QPoint(right, bottom)};
    for (std::size_t i = 0; i < places.size(); ++i) {
        moveButtons_[i]->move(places[i]);
        // This lifts the arrows over pnTools as well; placeLeftImages and ImgToolsClick raise the
        // frame again.
        moveButtons_[i]->raise();
    }
}

void TChartPanel::placeLeftImages() {
    const QRect area = Chart->axisRect()->rect();
    ImgScHH->move(1, area.top());
    ImgScHL->move(1, area.top() + ImageSize);
    // The lower pair ends flush with the plot's last row: with bottom() at 309, ImgScLH starts at
    // 230 and ImgScLL at 270, which covers rows up to 309.
    ImgScLH->move(1, area.bottom() + 1 - 2 * ImageSize);
    ImgScLL->move(1, area.bottom() + 1 - ImageSize);
    ImgTools->move(1, area.center().y() - ImageSize / 2);
    pnTools->raise();
}

// The strips lie 32 pixels deep just outside the left and bottom edges, so the plot area itself
// stays free for the mouse.
void TChartPanel::PlaceAxisClickAreas() {
    const QRect area = Chart->axisRect()->rect();
    imgDummyL->setGeometry(area.left() - 32, area.top(), 32, area.height());
    imgDummyB->setGeometry(area.left(), area.bottom() + 1, area.width(), 32);
}

// The handler replaces the logarithmic switch on the bottom click area only; sbtnBttmLog keeps it.
// An empty function brings the switch back.
void TChartPanel::SetBottomAxisClickHandler(std::function<void()> handler) {
    bottomAxisClick_ = std::move(handler);
}

// Button and frame are both children of Chart, so the button's geometry serves as it is: the frame
// opens at its right edge, centred on its height.
void TChartPanel::ImgToolsClick() {
    const QRect image = ImgTools->geometry();
    pnTools->move(image.right() + 1, image.center().y() - pnTools->height() / 2);
    pnTools->show();
    pnTools->raise();
}

void TChartPanel::ShowScaleButtons(bool on) {
    ScaleButtonsShown = on;
    for (QToolButton* image : {ImgScHH, ImgScHL, ImgScLH, ImgScLL})
        image->setVisible(on);
    UpdateLeftMargin();
}

void TChartPanel::ShowToolsButton(bool on) {
    toolsButtonShown_ = on;
    ImgTools->setVisible(on);
    UpdateLeftMargin();
}

// Either kind of button needs the wider margin, so hiding one kind narrows it only when the other
// is hidden too.
void TChartPanel::UpdateLeftMargin() {
    leftMarginPercent_ = ScaleButtonsShown || toolsButtonShown_ ? 3 : 1;
    Redraw();
}

void TChartPanel::EnableLeftLog(bool on) {
    sbtnLeftLog->setEnabled(on);
    imgDummyL->setVisible(on);
}

// The click area is disabled, not hidden like imgDummyL; eventFilter then ignores its clicks, also
// when a handler is set.
void TChartPanel::EnableBottomLog(bool on) {
    sbtnBttmLog->setEnabled(on);
    imgDummyB->setEnabled(on);
}

void TChartPanel::ShowMoveButtons(bool on) {
    for (QToolButton* button : moveButtons_)
        button->setVisible(on);
    sbtnArrowOff->setVisible(on);
    sbtnArrowOn->setVisible(!on);
}

// An index out of range leaves the present picture.
void TChartPanel::SetShowDataGlyph(int index) {
    if (index >= 0 && index < DataLabelGlyphCount)
        sbtnShowData->setIcon(QIcon(DataLabelGlyph(index)));
}

// Scaling comes after the switch so that it works on the new kind of axis.
void TChartPanel::sbtnLeftLogClick() {
    SetLeftAxisLog(!IsLeftAxisLog());
    AutoScaleLeftAxis();
}

void TChartPanel::sbtnBttmLogClick() {
    SetBottomAxisLog(!IsBottomAxisLog());
}

void TChartPanel::sbtnShowDataClick() {
    SetMarksStyle(0);
    ShowMarks(true);
}

void TChartPanel::sbtnShowFreqClick() {
    SetMarksStyle(8);
    ShowMarks(true);
}

// NewStart and NewStop are used only when Execute returns true; otherwise the axis keeps its range
// and nothing is redrawn.
void TChartPanel::sbtnFreRangeClick() {
    TFreqRangeWin dialog(this);
    if (dialog.Execute(FullBottomMin, FullBottomMax, GetBottomAxisMin(), GetBottomAxisMax())) {
        setRange(Chart->xAxis, dialog.NewStart, dialog.NewStop);
        Redraw();
    }
}
