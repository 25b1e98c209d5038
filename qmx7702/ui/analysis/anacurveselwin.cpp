/*
 * Shows a column of buttons, one per curve slot and a last one for the whole set, and returns the
 * pressed one as the dialog's result. Execute first enables and redraws the rows for its purpose
 * from the curve array as it stands at that moment, then runs the modal loop. The array is only
 * read and is held by reference, so it must outlive the popup.
 */
#include "ui/analysis/anacurveselwin.h"

#include <QImage>
#include <QPixmap>
#include <QToolButton>

#include "core/analysis/curvearray.h"
#include "core/base/language.h"
#include "ui/chart/legendswatch.h"
#include "ui/common/formtranslation.h"

namespace {

constexpr int buttonWidth = 120;
constexpr int buttonHeight = 28;

QString slotCaption(int slot) {
    return slot < 10 ? QString("%1. ").arg(slot) : QString("%1.").arg(slot);
}

QIcon slotGlyph(int slot, bool enabled) {
    QImage image(16, 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    PaintAnalysisCurveSwatch(image, enabled, true, slot);
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

TAnaCurveSelWin::TAnaCurveSelWin(const TCurveArray& curves, QWidget* parent)
    : TPickerPopup(parent), curves_(curves) {
    setObjectName("AnaCurveSelWin");
    for (int row = 0; row <= SlotCount; ++row) {
        auto* button = new QToolButton(this);
        button->setObjectName(row < SlotCount ? QString("sbCurve%1").arg(row + 1) : QString("sbAllCurves"));
        button->setText(row < SlotCount ? slotCaption(row + 1) : QString("All Curves"));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setGeometry(1, 1 + row * ButtonPitch, buttonWidth, buttonHeight);
        // The result is the row plus one: row 0 closes with slot 1 and row 10 with 11, which is
        // AllCurves. 0 stays free for closing without a choice.
        connect(button, &QToolButton::clicked, this, [this, row] { done(row + 1); });
        Buttons[static_cast<std::size_t>(row)] = button;
    }
    if (Lang)
        TranslateForm(*Lang, *this);
    // Sized from the start, so that owners can place it before its first showing.
    offer(0);
}

int TAnaCurveSelWin::Execute(int purpose, const QString& caption) {
    setWindowTitle(caption);
    offer(purpose);
    return exec();
}

bool TAnaCurveSelWin::offers(int purpose, std::int32_t slot) const {
    const bool used = curves_.IsUsed(slot);
    switch (purpose) {
    case 1:
    case 2:
    case 3:
        return used;
    case 4:
    case 5:
    case 7:
        return used && curves_.GetCurveType(slot) == TCurveType::Measurement;
    // Purposes without a case of their own want somewhere to put a curve, so they get the empty
    // slots.
    default:
        return !used;
    }
}

void TAnaCurveSelWin::offer(int purpose) {
    for (int slot = 1; slot <= SlotCount; ++slot) {
        const bool enabled = offers(purpose, slot);
        QToolButton* button = Buttons[static_cast<std::size_t>(slot - 1)];
        button->setEnabled(enabled);
        button->setIcon(slotGlyph(slot, enabled));
    }
    QToolButton* all = Buttons[SlotCount];
    all->setVisible(purpose == 1);
    all->setEnabled(curves_.GetUsedCount() > 0);
    const int rows = purpose == 1 ? SlotCount + 1 : SlotCount;
    // Ten rows give 9 * 30 + 28 + 2 = 300 pixels of height, eleven give 330, so the hidden last
    // button leaves no gap.
    setFixedSize(buttonWidth + 2, (rows - 1) * ButtonPitch + buttonHeight + 2);
}
