/*
 * Runs one step of a curve picker. A left press on the swatch reaches the event filter, which
 * opens the slot popup; the slot chosen there leaves as the Picked signal only, and the swatch
 * keeps its old colour until SetChosen is called. The timer that blinks the label doubles as the
 * awaiting state.
 */
#include "ui/analysis/pickerstep.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "ui/analysis/anacurveselwin.h"
#include "ui/chart/legendswatch.h"

QPixmap CurveSwatchPixmap(int slot) {
    QImage image(CurveSwatchSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Any slot paints the empty background; only a chosen one adds its colour.
    PaintAnalysisCurveSwatch(image, true, slot != 0, slot != 0 ? slot : 1);
    return QPixmap::fromImage(image);
}

TPickerStep::TPickerStep(const QString& label, const char* captionName, int purpose, TAnaCurveSelWin& slotPopup,
                         QWidget* parent)
    : QWidget(parent), purpose_(purpose), slotPopup_(slotPopup) {
    Swatch = new QLabel(this);
    Swatch->setObjectName("imgSwatch");
    Swatch->setFixedSize(CurveSwatchSize);
    Swatch->installEventFilter(this);
    Caption = new QLabel(label, this);
    Caption->setObjectName(captionName);
    Caption->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Swatch, 0, Qt::AlignHCenter);
    layout->addWidget(Caption);
    // Keeps its place while hidden, so the blinking does not move the swatch.
    QSizePolicy policy = Caption->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    Caption->setSizePolicy(policy);
    blink_.setInterval(BlinkMs);
    connect(&blink_, &QTimer::timeout, this, [this] { Caption->setVisible(!Caption->isVisible()); });
    paintSwatch();
}

// Going back to a step drops the grey of its earlier choice. The swatch is left alone;
// SetChosen(0) empties it.
void TPickerStep::SetAwaiting(bool awaiting) {
    if (awaiting) {
        Caption->setPalette(QPalette());
        blink_.start();
    } else {
        blink_.stop();
        // The timer may stop in the half of the blink that hides the label.
        Caption->setVisible(true);
    }
}

// Slot 0 empties the swatch but neither starts nor stops the blinking, so the caller sets the
// awaiting state itself.
void TPickerStep::SetChosen(int slot) {
    chosen_ = slot;
    paintSwatch();
    if (slot != 0) {
        SetAwaiting(false);
        QPalette grey = Caption->palette();
        grey.setColor(QPalette::WindowText, ChosenGrey);
        Caption->setPalette(grey);
    }
}

void TPickerStep::paintSwatch() {
    Swatch->setPixmap(CurveSwatchPixmap(chosen_));
}

void TPickerStep::pick() {
    slotPopup_.PlaceBelow(*Swatch, PopupGap);
    const int slot = slotPopup_.Execute(purpose_, QString());
    if (slot != 0)
        emit Picked(slot);
}

bool TPickerStep::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Swatch && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A step that waits for an earlier one stays disabled.
        if (isEnabled())
            pick();
        // The press is consumed on a disabled step too, and goes no further.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
