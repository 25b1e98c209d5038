/*
 * Edits the filtering and smoothing settings of a TAnalysisData directly and tells the rest of the
 * program by broadcast. ShowFor() binds the data and copies it into the controls; afterwards
 * changes go the other way, first into the data and then out as WM_ANALYSIS_TOOL. While fill()
 * runs, filling_ keeps the toggles and the point list from writing back. Both limits share
 * StepLimit(), storeLimit() and showLimit(), with 0 for magnitude and 1 for phase.
 */
#include "ui/analysis/anacurveprocwin.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/analysis/analysisdata.h"
#include "core/base/language.h"
#include "core/base/messagebus.h"
#include "core/base/topics.h"
#include "core/base/units.h"
#include "ui/common/formtranslation.h"
#include "ui/common/widgettext.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"

namespace {

constexpr int limitDigits = 3;
// These arrays are indexed by the limit number, so entry 0 belongs to the magnitude and entry 1 to
// the phase.
const char* const limitUnits[] = {"dB", "°"};
constexpr double limitMinima[] = {0.001, 0.1};
constexpr double limitMaximum = 50.0;
const char* const smoothingPoints[] = {"3", "5", "9", "23", "33", "45", "59", "75"};

// A spin box that only reports its arrows: the value itself lives in the edit beside it, and the
// box always sits in the middle of its range so that both arrows stay active.
QSpinBox* upDown(QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setRange(-1, 1);
    box->setValue(0);
    box->setFixedWidth(20);
    box->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    if (auto* edit = box->findChild<QLineEdit*>())
        edit->setVisible(false);
    return box;
}

}  // namespace

TAnaCurveProcWin::TAnaCurveProcWin(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("AnaCurveProcWin");
    setWindowTitle("Curve Processing");

    auto* filtering = Named(new QGroupBox("Filtering", this), "gbFiltering");
    cbFiltering = Named(new QCheckBox("Active", filtering), "cbFiltering");
    auto* filterGrid = new QGridLayout(filtering);
    filterGrid->addWidget(cbFiltering, 0, 0, 1, 4);
    const char* const captions[] = {"Mag.", "Phase"};
    for (int limit = 0; limit < 2; ++limit) {
        const auto i = static_cast<std::size_t>(limit);
        edLimits[i] = Named(new QLineEdit(filtering), limit == 0 ? "edMagnitude" : "edPhase");
        udLimits[i] = Named(upDown(filtering), limit == 0 ? "udMagnitude" : "udPhase");
        cbX10[i] = Named(new QCheckBox("x10", filtering), limit == 0 ? "cbMagnitudeX10" : "cbPhaseX10");
        filterGrid->addWidget(Named(new QLabel(captions[i], filtering), limit == 0 ? "lblMagnitude" : "lblPhase"),
                              limit + 1, 0);
        filterGrid->addWidget(edLimits[i], limit + 1, 1);
        filterGrid->addWidget(udLimits[i], limit + 1, 2);
        filterGrid->addWidget(cbX10[i], limit + 1, 3);
        connect(udLimits[i], &QSpinBox::valueChanged, this, [this, limit](int value) {
            if (value == 0)
                return;
            // An arrow moves the box to 1 or -1. It goes back to 0 at once so the next click has
            // room, and the blocker keeps this from raising valueChanged again.
            const QSignalBlocker blocker(udLimits[static_cast<std::size_t>(limit)]);
            udLimits[static_cast<std::size_t>(limit)]->setValue(0);
            StepLimit(limit, value > 0);
        });
        // editingFinished comes with Return and with the loss of focus, so a typed value is taken
        // over either way.
        connect(edLimits[i], &QLineEdit::editingFinished, this, [this, limit] { limitEditDone(limit); });
        connect(edLimits[i], &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    }

    auto* smoothing = Named(new QGroupBox("Smoothing", this), "gbSmoothing");
    cbSmoothing = Named(new QCheckBox("Active", smoothing), "cbSmoothing");
    cbPoints = Named(new QComboBox(smoothing), "cbPoints");
    for (const char* points : smoothingPoints)
        cbPoints->addItem(points);
    auto* smoothGrid = new QGridLayout(smoothing);
    smoothGrid->addWidget(cbSmoothing, 0, 0, 1, 2);
    smoothGrid->addWidget(Named(new QLabel("Points", smoothing), "lblPoints"), 1, 0);
    smoothGrid->addWidget(cbPoints, 1, 1);

    btnClose = Named(new TTntBitBtn("Close", this), "btnClose");
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(filtering);
    layout->addWidget(smoothing);
    layout->addLayout(ButtonRow({btnClose}));
    if (Lang)
        TranslateForm(*Lang, *this);

    // Connected after the list is filled and the form translated, so building the window triggers
    // none of these handlers. Until ShowFor() has set data_ they do nothing.
    connect(cbFiltering, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_ || !data_)
            return;
        data_->Filtering = on ? 1 : 0;
        enableControls();
        BroadcastMessage(WM_ANALYSIS_TOOL, kFilterChanged, kFilterSwitched);
    });
    connect(cbSmoothing, &QCheckBox::toggled, this, [this](bool on) {
        if (filling_ || !data_)
            return;
        data_->Smoothing = on ? 1 : 0;
        enableControls();
        BroadcastMessage(WM_ANALYSIS_TOOL, kSmoothingChanged, kSmoothingSwitched);
    });
    connect(cbPoints, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        if (filling_ || !data_)
            return;
        data_->SmoothingPoints = static_cast<std::uint16_t>(text.toUInt());
        BroadcastMessage(WM_ANALYSIS_TOOL, kSmoothingChanged, kSmoothingWindowChanged);
    });
}

void TAnaCurveProcWin::ShowFor(TAnalysisData& data) {
    // Only the address is kept, so the data must live as long as this window can still react.
    data_ = &data;
    fill();
    show();
}

void TAnaCurveProcWin::fill() {
    filling_ = true;
    cbFiltering->setChecked(data_->Filtering != 0);
    for (int limit = 0; limit < 2; ++limit)
        showLimit(limit);
    cbSmoothing->setChecked(data_->Smoothing != 0);
    // findText() gives -1 for a count that is not in the list; the first entry, 3, is shown then.
    const int index = cbPoints->findText(QString::number(data_->SmoothingPoints));
    cbPoints->setCurrentIndex(std::max(index, 0));
    // Needed here because the toggled handlers return early while filling_ is set.
    enableControls();
    filling_ = false;
}

void TAnaCurveProcWin::enableControls() {
    const bool filtering = cbFiltering->isChecked();
    for (std::size_t i = 0; i < 2; ++i) {
        edLimits[i]->setEnabled(filtering);
        udLimits[i]->setEnabled(filtering);
        cbX10[i]->setEnabled(filtering);
    }
    cbPoints->setEnabled(cbSmoothing->isChecked());
}

double& TAnaCurveProcWin::limitOf(int limit) const {
    // Returns a reference into the bound data, so callers can assign through it; data_ must not be
    // null.
    return limit == MagnitudeLimit ? data_->FilteringMag : data_->FilteringPha;
}

void TAnaCurveProcWin::StepLimit(int limit, bool up) {
    if (!data_ || (limit != MagnitudeLimit && limit != PhaseLimit))
        return;
    const bool large = cbX10[static_cast<std::size_t>(limit)]->isChecked();
    // Up and down factors are reciprocals, so one step each way returns to the start: 10 goes to
    // 12.5 and back with x10, to about 10.204 and back without, unless storeLimit() cuts a step
    // off.
    const double factor = large ? (up ? 5.0 / 4.0 : 4.0 / 5.0) : (up ? 50.0 / 49.0 : 49.0 / 50.0);
    storeLimit(limit, limitOf(limit) * factor);
}

void TAnaCurveProcWin::storeLimit(int limit, double value) {
    // The value is stored before the broadcast so that receivers find it in the data. A large step
    // up from 45 gives 56.25 and is cut to 50; a magnitude of 0 becomes 0.001.
    limitOf(limit) = std::clamp(value, limitMinima[limit], limitMaximum);
    showLimit(limit);
    BroadcastMessage(WM_ANALYSIS_TOOL, kFilterChanged,
                     limit == MagnitudeLimit ? kMagnitudeFactorChanged : kPhaseFactorChanged);
}

void TAnaCurveProcWin::limitEditDone(int limit) {
    if (!data_)
        return;
    const double value =
        ParseValueWithUnit(edLimits[static_cast<std::size_t>(limit)]->text().toStdString()).Value;
    // A text without a finite value is not stored; the edit goes back to the stored limit. clamp()
    // would let NaN through.
    if (std::isfinite(value))
        storeLimit(limit, value);
    else
        showLimit(limit);
}

void TAnaCurveProcWin::showLimit(int limit) {
    edLimits[static_cast<std::size_t>(limit)]->setText(
        ToWidgetText(ShownValueWithUnit(limitUnits[limit], false, limitDigits, limitOf(limit))));
}

void TAnaCurveProcWin::closeEvent(QCloseEvent* event) {
    // A close of an already hidden window is not announced.
    if (isVisible())
        BroadcastMessage(WM_ANALYSIS_TOOL, kProcessingClosed, 0);
    QDialog::closeEvent(event);
}
