/*
 * Binds check boxes, spin boxes and editable lists to the members of SystemData's sampling
 * parameters. The constructor makes these controls through flag, count and number, and each of the
 * three sets up both directions: a signal handler that writes the member when the control changes,
 * and an entry in a binding list that ShowSamplingPara walks to fill the controls. While it fills
 * them updating_ is set, which keeps the handlers from writing back. The default and reload
 * buttons change the parameters first and then show them all again.
 */
#include "ui/service/samplingparaeditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "core/base/numbertext.h"
#include "core/document/systemdata.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"
#include "ui/service/numbervalidator.h"

namespace {

// The lists are suggestions for editable boxes. What may be typed is decided by the validator's
// limits, so 3 is accepted as a range although it is not listed.
const std::vector<double> kRanges = {0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
const std::vector<double> kSampleCounts = {500, 1000, 2000, 4000, 6000, 8000, 10000};
const std::vector<double> kSmoothingWindows = {1, 3, 5, 9, 23, 33, 45, 59, 75};
// The lower limit is written as its negative, since numeric_limits<double>::min() is the smallest
// positive normal number and not the lowest one.
constexpr double kAnyNumber = std::numeric_limits<double>::max();
// A double holds this limit exactly, so a count that passes the check also fits the integer it is
// cast to.
constexpr double kMostSamples = std::numeric_limits<std::int32_t>::max();

// Looked up at each use and not kept, so the controls follow SystemData when it is replaced.
// Callers must expect null.
TSamplingPara* parameters() {
    return SystemData ? &SystemData->SamplingPara : nullptr;
}

QLabel* caption(QWidget* parent, const char* text) {
    return new QLabel(QString::fromUtf8(text), parent);
}

QGroupBox* group(QWidget* parent, const char* name, const char* title) {
    auto* box = Named(new QGroupBox(QString::fromUtf8(title), parent), name);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);
    return box;
}

// Widgets (or null for an empty cell) as the next row of the group's grid.
void row(QGroupBox* box, std::initializer_list<QWidget*> cells) {
    // The cast holds for boxes made by group, which gives them a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(box->layout());
    // An empty QGridLayout already reports one row, so without the test on count the first widgets
    // would land in row 1.
    const int at = grid->count() == 0 ? 0 : grid->rowCount();
    int column = 0;
    for (QWidget* cell : cells) {
        if (cell)
            grid->addWidget(cell, at, column);
        // A null cell also uses up its column, which keeps the cells after it lined up with the
        // rows above.
        ++column;
    }
}

}  // namespace

TSamplingParaEditor::TSamplingParaEditor(QWidget* parent)
    : QGroupBox(QStringLiteral("Measuring Parameter"), parent) {
    setObjectName("gbMeasPara");
    using P = TSamplingValues;
    cbARangingS = flag("cbARangingS", "Auto", &P::AutoRangSrc);
    // The two sensitivity ranges have no real limits, so here the validator just demands a number.
    cbSampSensS = number("cbSampSensS", kRanges, false, &P::SensSrc, -kAnyNumber, kAnyNumber);
    cbARangingR = flag("cbARangingR", "Auto", &P::AutoRangRcv);
    cbSampSensR = number("cbSampSensR", kRanges, false, &P::SensRcv, -kAnyNumber, kAnyNumber);
    cb12BitsOnly = flag("cb12BitsOnly", "12 Bits Only", &P::Use12bOnly);
    seAvgMin = count("seAvgMin", &P::AvgMin);
    cbFixedAvg = flag("cbFixedAvg", "Fixed", &P::FixedAvg);
    seAvgFixed = count("seAvgFixed", &P::AvgFixed);
    cbCalibration = flag("cbCalibration", "Factory Calibration", &P::CaliAct);
    // A run needs a record and a smoothing window of at least one point, as the file's values do.
    cbSamples = number("cbSamples", kSampleCounts, true, &P::Samples, 1, kMostSamples);
    sePrdMin = count("sePrdMin", &P::PrdMin);
    cbFixedPrd = flag("cbFixedPrd", "Fixed", &P::FixedPrd);
    sePrdFixed = count("sePrdFixed", &P::PrdFixed);
    cbSmingPntsZC =
        number("cbSmingPntsZC", kSmoothingWindows, false, &P::SmingPntsZC, 1, kMaxSmoothingWindow);
    cbSmingPntsM = number("cbSmingPntsM", kSmoothingWindows, false, &P::SmingPntsM, 1, kMaxSmoothingWindow);
    sePrdMinFC = count("sePrdMinFC", &P::PrdMinFC);
    cbSamplesFC = number("cbSamplesFC", kSampleCounts, false, &P::SamplesFC, 1, kMostSamples);
    cbSmingPntsFC =
        number("cbSmingPntsFC", kSmoothingWindows, false, &P::SmingPntsFC, 1, kMaxSmoothingWindow);
    cbRampUp = flag("cbRampUp", "Ramp Up", &P::RampUpAct);
    cbRampDn = flag("cbRampDn", "Ramp Down", &P::RampDnAct);
    seRampCycle = count("seRampCycle", &P::RampCycle);
    seRampMinTime = count("seRampMinTime", &P::RampMinTime);

    // Controls and captions start as children of the editor. Adding them to a group's grid makes
    // that group box their parent.
    QGroupBox* sensitivity = group(this, "gbSensitivity", "Sensitivity");
    row(sensitivity, {caption(this, "Source"), cbARangingS, cbSampSensS, caption(this, "V")});
    row(sensitivity, {caption(this, "Receiver"), cbARangingR, cbSampSensR, caption(this, "V")});
    QGroupBox* resolution = group(this, "gbResolution", "Resolution");
    row(resolution, {cb12BitsOnly});
    QGroupBox* average = group(this, "gbAverage", "Averge");
    row(average, {caption(this, "Min."), seAvgMin});
    row(average, {cbFixedAvg, nullptr});
    row(average, {caption(this, "Fixed"), seAvgFixed});
    QGroupBox* measurement = group(this, "gbZeroCaliMeas", "ZeroCali. and Meas.");
    row(measurement, {cbCalibration});
    row(measurement, {caption(this, "Samples"), cbSamples});
    row(measurement, {caption(this, "Period"), caption(this, "Min."), sePrdMin});
    row(measurement, {nullptr, cbFixedPrd, nullptr});
    row(measurement, {nullptr, caption(this, "Fixed"), sePrdFixed});
    row(measurement, {caption(this, "Smooth Points (ZC)"), cbSmingPntsZC});
    row(measurement, {caption(this, "Smooth Points (M)"), cbSmingPntsM});
    QGroupBox* factory = group(this, "gbFactoryCali", "Factory Calibration");
    row(factory, {caption(this, "Min. Periods"), sePrdMinFC});
    row(factory, {caption(this, "Samples"), cbSamplesFC});
    row(factory, {caption(this, "Smooth Points"), cbSmingPntsFC});
    QGroupBox* ramp = group(this, "gbAmpRamp", "Amplitude Ramp");
    row(ramp, {cbRampUp, nullptr});
    row(ramp, {cbRampDn, nullptr});
    row(ramp, {caption(this, "Cycle"), seRampCycle});
    row(ramp, {caption(this, "Min. Time"), seRampMinTime, caption(this, "ms")});

    btnParaCurve = Named(new TTntBitBtn(QStringLiteral("Show Curves"), this), "btnParaCurve");
    btnDefaultMeasPare =
        Named(new TTntBitBtn(QStringLiteral("Reset to Default"), this), "btnDefaultMeasPare");
    btnDefaultMeasPare->setToolTip(QStringLiteral("Reset all settings to factory default value"));
    btnReloadMeasPare = Named(new TTntBitBtn(QStringLiteral("Reload from File"), this), "btnReloadMeasPare");
    btnReloadMeasPare->setToolTip(QStringLiteral("All settins are stored only during application closing"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(sensitivity, 0, 0);
    layout->addWidget(resolution, 1, 0);
    layout->addWidget(average, 2, 0);
    // This group spans the three rows of the left column, and the ramp group spans two, so the
    // three columns end level.
    layout->addWidget(measurement, 0, 1, 3, 1);
    layout->addWidget(factory, 0, 2);
    layout->addWidget(ramp, 1, 2, 2, 1);
    layout->addLayout(ButtonRow({btnParaCurve, btnDefaultMeasPare, btnReloadMeasPare}), 3, 0, 1, 3);
    // The empty row below the buttons takes the spare height and keeps the groups together at the
    // top.
    layout->setRowStretch(4, 1);

    connect(btnDefaultMeasPare, &QPushButton::clicked, this, [this] { btnDefaultMeasPareClick(); });
    connect(btnReloadMeasPare, &QPushButton::clicked, this, [this] { btnReloadMeasPareClick(); });
}

QCheckBox* TSamplingParaEditor::flag(const char* name, const char* text, bool TSamplingValues::*field) {
    auto* box = Named(new QCheckBox(QString::fromUtf8(text), this), name);
    // The binding holds a pointer to member and not an address, so it stays valid for whatever
    // parameters object is current.
    flags_.push_back({box, field});
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
        TSamplingPara* p = parameters();
        if (updating_.IsSet() || !p)
            return;
        p->*field = on;
        // Matters for the two "Auto" boxes; for the other flags it repeats the present state.
        showRangeBoxes();
    });
    return box;
}

QSpinBox* TSamplingParaEditor::count(const char* name, std::int32_t TSamplingValues::*field) {
    auto* box = Named(new QSpinBox(this), name);
    // The range is set before the signal is connected. It moves the initial 0 up to 1, and a
    // connected handler would write that 1 into the parameter.
    box->setRange(1, 100);
    counts_.push_back({box, field});
    connect(box, &QSpinBox::valueChanged, this, [this, field](int value) {
        if (TSamplingPara* p = parameters(); p && !updating_.IsSet())
            p->*field = value;
    });
    return box;
}

QComboBox* TSamplingParaEditor::number(const char* name, const std::vector<double>& items, bool withEmptyItem,
                                       TNumberField field, double min, double max) {
    auto* box = Named(new QComboBox(this), name);
    box->setEditable(true);
    // Typed numbers do not join the list when Enter is pressed.
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const double item : items)
        box->addItem(QString::fromStdString(FormatShownNumber(item)));
    // Choosing the empty item writes nothing: it holds no number, so the parameter keeps its
    // value.
    if (withEmptyItem)
        box->addItem(QString());
    // The member type held by the variant decides whether the validator reads whole numbers or
    // also fractions.
    const bool integer = std::holds_alternative<std::int32_t TSamplingValues::*>(field);
    // The validator calls this long after number has returned, so field is captured by value and
    // the parameters are fetched at each call.
    const auto shown = [field]() -> QString {
        const TSamplingPara* p = parameters();
        if (!p)
            return {};
        return std::visit([p](auto member) { return QString::fromStdString(FormatShownNumber(p->*member)); },
                          field);
    };
    auto* validator = new TNumberValidator(integer, min, max, shown, box);
    box->setValidator(validator);
    numbers_.push_back({box, validator, field});
    // Connected after the items are in, because the first item added to an empty box becomes its
    // text and would overwrite the parameter.
    connect(box, &QComboBox::editTextChanged, this, [this, validator, field](const QString& text) {
        TSamplingPara* p = parameters();
        // Each keystroke that leaves an accepted number is stored: typing 500 as a sample count
        // writes 5, then 50, then 500. An unfinished text gives no value and changes nothing.
        const std::optional<double> value = validator->Value(text);
        if (updating_.IsSet() || !p || !value)
            return;
        std::visit(
            [p, &value](auto member) {
                using T = std::remove_reference_t<decltype(p->*member)>;
                // For an integer member the validator has parsed a whole number within the limits,
                // so the cast loses nothing.
                p->*member = static_cast<T>(*value);
            },
            field);
    });
    return box;
}

void TSamplingParaEditor::ShowSamplingPara() {
    const TSamplingPara* p = parameters();
    if (!p)
        return;
    // Without the flag, showing would change the parameters: a control that cannot show a value
    // exactly would write back its own version of it.
    const bool previous = updating_.Begin();
    for (const TFlagBinding& binding : flags_)
        binding.Box->setChecked(p->*binding.Field);
    // A spin box limits what it shows to 1 to 100. A stored 150 appears as 100, yet stays 150
    // until the user changes the box.
    for (const TCountBinding& binding : counts_)
        binding.Box->setValue(p->*binding.Field);
    // This is the same text the validator falls back to for an unfinished entry.
    for (const TNumberBinding& binding : numbers_)
        binding.Box->setEditText(binding.Validator->ShownText());
    // The flag handlers return early during the update, so the range boxes have to be brought in
    // line here.
    showRangeBoxes();
    btnReloadMeasPare->setEnabled(TSamplingPara::FileExists());
    updating_.End(previous);
}

void TSamplingParaEditor::showRangeBoxes() {
    // Reads the check boxes and not the parameters, so it must run after they are set.
    cbSampSensS->setEnabled(!cbARangingS->isChecked());
    cbSampSensR->setEnabled(!cbARangingR->isChecked());
}

void TSamplingParaEditor::btnDefaultMeasPareClick() {
    if (TSamplingPara* p = parameters())
        p->SetDefaults();
    // SetDefaults changes the parameters behind the controls' backs, so all of them are filled
    // again.
    ShowSamplingPara();
}

void TSamplingParaEditor::btnReloadMeasPareClick() {
    // Edits made since the last save give way to the values in the file.
    if (TSamplingPara* p = parameters())
        p->LoadFromFile();
    ShowSamplingPara();
}
