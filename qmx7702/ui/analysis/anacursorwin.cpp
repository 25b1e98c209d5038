/*
 * Shows the texts of two cursors and their difference and turns button clicks into bus messages.
 * It calculates nothing itself: the owner sets the texts and colours through the public methods,
 * while step() and closeEvent() broadcast WM_ANALYSIS_TOOL and leave the response to the
 * receivers. Cursors are counted from 0 inside the window and in the arrays, but from 1 in
 * SetCursorText() and in the widget names.
 */
#include "ui/analysis/anacursorwin.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/base/language.h"
#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "ui/chart/chartcolors.h"
#include "ui/chart/chartsettings.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"

namespace {

constexpr int panelWidth = 150;

void paintPanel(QWidget& panel, TColor background) {
    QPalette palette = panel.palette();
    palette.setColor(QPalette::Window, ToQColor(background));
    panel.setPalette(palette);
    // A child widget does not fill its own background by default, so the palette colour would not
    // show without this.
    panel.setAutoFillBackground(true);
}

void paintText(QLabel& label, TColor colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, ToQColor(colour));
    label.setPalette(palette);
}

}  // namespace

TAnaCursorWin::TAnaCursorWin(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("AnaCursorWin");
    setWindowTitle("Cursor");
    auto* cursors = new QHBoxLayout;
    for (int cursor = 0; cursor < 2; ++cursor)
        cursors->addWidget(createCursorPanel(cursor));

    auto* difference = Named(new QWidget(this), "pnlDifference");
    lblDiffValue = Named(new QLabel("xxx", difference), "lblDiffValue");
    lblDiffFrequency = Named(new QLabel("xxx", difference), "lblDiffFrequency");
    auto* diffGrid = new QGridLayout(difference);
    diffGrid->addWidget(new QLabel("D =", difference), 0, 0);
    diffGrid->addWidget(lblDiffValue, 0, 1);
    diffGrid->addWidget(new QLabel("D =", difference), 1, 0);
    diffGrid->addWidget(lblDiffFrequency, 1, 1);

    btnClose = Named(new TTntBitBtn("Close", this), "btnClose");
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(cursors);
    layout->addWidget(difference);
    layout->addLayout(ButtonRow({btnClose}));
    if (Lang)
        TranslateForm(*Lang, *this);
}

QWidget* TAnaCursorWin::createCursorPanel(int cursor) {
    const auto index = static_cast<std::size_t>(cursor);
    const std::string n = std::to_string(cursor + 1);
    auto* column = new QWidget(this);
    pnlCursors[index] = Named(new QWidget(column), ("pnlCursor" + n).c_str());
    pnlCursors[index]->setFixedWidth(panelWidth);
    lblValues[index] = Named(new QLabel("xxx", pnlCursors[index]), ("lblValue" + n).c_str());
    lblFrequencies[index] = Named(new QLabel("xxx", pnlCursors[index]), ("lblFrequency" + n).c_str());
    auto* texts = new QVBoxLayout(pnlCursors[index]);
    texts->addWidget(lblValues[index], 0, Qt::AlignHCenter);
    texts->addWidget(lblFrequencies[index], 0, Qt::AlignHCenter);

    btnLefts[index] = Named(new QToolButton(column), ("btnLeft" + n).c_str());
    btnLefts[index]->setArrowType(Qt::LeftArrow);
    btnRights[index] = Named(new QToolButton(column), ("btnRight" + n).c_str());
    btnRights[index]->setArrowType(Qt::RightArrow);
    cbX10[index] = Named(new QCheckBox("x10", column), ("cbX10_" + n).c_str());
    // cursor is captured by value because the parameter is gone when a click arrives.
    connect(btnLefts[index], &QToolButton::clicked, this, [this, cursor] { step(cursor, false); });
    connect(btnRights[index], &QToolButton::clicked, this, [this, cursor] { step(cursor, true); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnLefts[index]);
    buttons->addWidget(cbX10[index]);
    buttons->addWidget(btnRights[index]);
    auto* layout = new QVBoxLayout(column);
    layout->addWidget(pnlCursors[index]);
    layout->addLayout(buttons);
    return column;
}

void TAnaCursorWin::ShowCursors(int slot1, int slot2) {
    // Scheme and colours are read anew at each call, so a changed ChartBackground takes effect the
    // next time the readout is shown.
    const TColor background = ColorSchemes[ChartBackground ? 1 : 0].Background;
    const int curves[] = {slot1, slot2};
    for (std::size_t i = 0; i < 2; ++i) {
        paintPanel(*pnlCursors[i], background);
        // Slots count from 1 and the colour table from 0: slot 1 takes entry 0, slot 10 entry 9.
        // Any other slot, such as 0, keeps the text colours set before.
        if (curves[i] >= 1 && curves[i] <= 10) {
            const TColor colour = AnalysisCurveColors[static_cast<std::size_t>(curves[i] - 1)];
            paintText(*lblValues[i], colour);
            paintText(*lblFrequencies[i], colour);
        }
    }
    show();
}

void TAnaCursorWin::SetCursorText(int cursor, const QString& value, const QString& frequency) {
    // Any other number is ignored, as it would index outside the two-element arrays.
    if (cursor != 1 && cursor != 2)
        return;
    lblValues[static_cast<std::size_t>(cursor - 1)]->setText(value);
    lblFrequencies[static_cast<std::size_t>(cursor - 1)]->setText(frequency);
}

void TAnaCursorWin::SetDifferenceText(const QString& value, const QString& frequency) {
    lblDiffValue->setText(value);
    lblDiffFrequency->setText(frequency);
}

void TAnaCursorWin::Withdraw() {
    // close() runs closeEvent() before it returns, so the flag covers exactly this one close; a
    // later close by the user is announced again.
    withdrawing_ = true;
    close();
    withdrawing_ = false;
}

void TAnaCursorWin::step(int cursor, bool right) const {
    // The messages for the second cursor lie two above those of the first: step(1, true) sends
    // kCursor1Right + 2, step(0, true) kCursor1Right itself. The constants must keep this spacing.
    const std::uint32_t tool =
        static_cast<std::uint32_t>(cursor) * 2 + (right ? kCursor1Right : kCursor1Left);
    BroadcastMessage(WM_ANALYSIS_TOOL, tool,
                     cbX10[static_cast<std::size_t>(cursor)]->isChecked() ? kCursorFastStep : kCursorStep);
}

// A close request can also reach a window that is already hidden; the visibility check keeps that
// one silent.
void TAnaCursorWin::closeEvent(QCloseEvent* event) {
    // The page hides the cursors when the readout goes; a shown readout announces it once.
    if (isVisible() && !withdrawing_)
        BroadcastMessage(WM_ANALYSIS_TOOL, kCursorWindowClosed, 0);
    QDialog::closeEvent(event);
}
