/*
 * Runs a modal dialog that takes a start and a stop frequency as text with units. Execute stores
 * the full and the current range before the dialog runs, showEvent fills the fields from the
 * current one, and the event filter clamps and reformats a field when the focus leaves it. OK
 * parses both fields again and sets NewStart and NewStop only when they form a range, so after
 * Close those two keep their earlier values.
 */
#include "ui/chart/freqrangewin.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/base/units.h"
#include "ui/common/formtranslation.h"

namespace {

// Outer limits in Hz. The lower one is applied to the start field and the upper one to the stop
// field; the other end of each clamp comes from the current range.
constexpr double lowestFrequency = 10.0;
constexpr double highestFrequency = 10000000.0;

template <typename Component>
Component* named(Component* component, const char* name) {
    component->setObjectName(QString::fromLatin1(name));
    return component;
}

QString frequencyText(double value) {
    return QString::fromStdString(ShownValueWithUnit(StrUnitHz, true, 6, value));
}

// Does not check the result: callers test it for NaN or infinity themselves before they use it.
double frequencyOf(const QLineEdit& edit) {
    return ParseValueWithUnit(edit.text().toStdString()).Value;
}

}  // namespace

TFreqRangeWin::TFreqRangeWin(QWidget* parent) : QDialog(parent) {
    setObjectName("FreqRangeWin");
    setWindowTitle("Frequency Range");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);

    edStart = named(new QLineEdit(this), "edStart");
    edStop = named(new QLineEdit(this), "edStop");
    auto* lblStart = named(new QLabel("Start Frequency", this), "lblStart");
    auto* lblStop = named(new QLabel("Stop Frequency", this), "lblStop");
    lblStart->setBuddy(edStart);
    lblStop->setBuddy(edStop);
    btnFullCurve = named(new QPushButton("Full Curve", this), "btnFullCurve");
    btnOK = named(new QPushButton("OK", this), "btnOK");
    btnClose = named(new QPushButton("Close", this), "btnClose");
    // Enter in a field moves on to the next control; only the focused button answers Enter.
    for (QPushButton* button : {btnFullCurve, btnOK, btnClose}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }

    auto* fields = new QGridLayout;
    fields->addWidget(lblStart, 0, 0);
    fields->addWidget(edStart, 1, 0);
    fields->addWidget(lblStop, 0, 1);
    fields->addWidget(edStop, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnFullCurve);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // The dialog follows its layout's size hint, so longer translated texts widen it while the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The filter sends Enter through focusNextChild, so this order also decides where Enter goes:
    // from start to stop, then to Full Curve.
    setTabOrder(edStart, edStop);
    setTabOrder(edStop, btnFullCurve);
    setTabOrder(btnFullCurve, btnOK);
    setTabOrder(btnOK, btnClose);

    edStart->installEventFilter(this);
    edStop->installEventFilter(this);
    // Only fills the fields; the range is taken when OK is pressed. The members are read at the
    // click, so they hold what the latest Execute was given.
    connect(btnFullCurve, &QPushButton::clicked, this, [this] { showRange(fullMin_, fullMax_); });
    connect(btnOK, &QPushButton::clicked, this, &TFreqRangeWin::acceptIfValid);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Comes last, when the widgets exist and carry their object names and English texts. With no
    // language loaded the English texts stay.
    if (Lang)
        TranslateForm(*Lang, *this);
}

bool TFreqRangeWin::Execute(double fullMin, double fullMax, double currentMin, double currentMax) {
    // Must be set before exec, since showEvent reads the current range while the dialog opens.
    fullMin_ = fullMin;
    fullMax_ = fullMax;
    currentMin_ = currentMin;
    currentMax_ = currentMax;
    return exec() == QDialog::Accepted;
}

void TFreqRangeWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Refilled on each showing, so text left from an earlier, cancelled use does not come back.
    showRange(currentMin_, currentMax_);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    btnOK->setFocus();
}

bool TFreqRangeWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edStart || watched == edStop) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                // Moving the focus sends the field a FocusOut with a tab reason, so Enter also
                // runs the check below. Returning true keeps the key from the field and the
                // dialog.
                focusNextChild();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Only the focus moving inside the dialog leaves the field, not the window losing it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                watched == edStart ? checkStart() : checkStop();
        }
    }
    // A focus change is passed on even after the check, because the line edit needs it for its own
    // state, such as the cursor.
    return QDialog::eventFilter(watched, event);
}

void TFreqRangeWin::showRange(double start, double stop) {
    edStart->setText(frequencyText(start));
    edStop->setText(frequencyText(stop));
}

// The clamps use the range the dialog was opened with, not the other field's present text.
void TFreqRangeWin::checkStart() {
    // With a current range of 100 to 5000 Hz, 3 becomes 10 and 8000 becomes 5000. Text that gives
    // NaN is left as typed for the user to correct, and OK refuses it.
    const double value = frequencyOf(*edStart);
    if (!std::isnan(value))
        edStart->setText(frequencyText(std::min(std::max(value, lowestFrequency), currentMax_)));
}

void TFreqRangeWin::checkStop() {
    // With a current range of 100 to 5000 Hz, 50 becomes 100 and 20000000 becomes 10000000. NaN
    // leaves the text alone, as for the start.
    const double value = frequencyOf(*edStop);
    if (!std::isnan(value))
        edStop->setText(frequencyText(std::min(std::max(value, currentMin_), highestFrequency)));
}

// A range the chart cannot show (no number, start not below stop) keeps the dialog open.
void TFreqRangeWin::acceptIfValid() {
    const double start = frequencyOf(*edStart);
    const double stop = frequencyOf(*edStop);
    // The two are compared only when both are finite, so a bad stop value is not blamed on the
    // start field. For 500 and 500 the focus goes to the start field, for 500 and no number to the
    // stop field.
    if (!std::isfinite(start) || (std::isfinite(stop) && start >= stop)) {
        edStart->setFocus();
        return;
    }
    if (!std::isfinite(stop)) {
        edStop->setFocus();
        return;
    }
    NewStart = start;
    NewStop = stop;
    accept();
}
