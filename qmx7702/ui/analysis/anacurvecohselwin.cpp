/*
 * Builds a coherence curve from at least two ticked measurement curves. Execute() resets the popup
 * and runs it; clicks on the pictures arrive through eventFilter(), which ticks a source or calls
 * outputClick() to pick the target slot and close. Only then does makeCoherence() find the shared
 * frequency range, have the curve array calculate, and mark the output as used. Slots count from
 * 1, array indexes from 0, and slot 0 stands for none.
 */
#include "ui/analysis/anacurvecohselwin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "core/analysis/curvearray.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/commonrange.h"
#include "ui/analysis/pickerstep.h"
#include "ui/common/formtranslation.h"
#include "ui/common/windowdialogs.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/messagetext.h"

namespace {

// The widest range a coherence can span, narrowed by every source.
constexpr double widestStart = 10.0;
constexpr double widestStop = 1e7;

}  // namespace

TAnaCurveCohSelWin::TAnaCurveCohSelWin(TCurveArray& curves, TAnaCurveSelWin& slotPopup, QWidget* parent)
    : TPickerPopup(parent), curves_(curves), slotPopup_(slotPopup) {
    setObjectName("AnaCurveCohSelWin");
    setWindowTitle("Curves Coherence");
    auto* grid = new QGridLayout;
    for (int i = 0; i < SlotCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const std::string n = std::to_string(i + 1);
        imgSources[index] = Named(new QLabel(this), ("imgSource" + n).c_str());
        imgSources[index]->setFixedSize(CurveSwatchSize);
        // QLabel has no clicked signal, so mouse presses on the pictures are caught by
        // eventFilter().
        imgSources[index]->installEventFilter(this);
        cbSources[index] =
            Named(new QCheckBox(QString::fromStdString(n + "."), this), ("cbSource" + n).c_str());
        // lblOutput is created further down, but the lambda reads the member only when a box is
        // toggled, which happens after construction.
        connect(cbSources[index], &QCheckBox::toggled, this,
                [this] { lblOutput->setEnabled(checkedCount() >= 2); });
        // Slots 1 and 2 in the first column, 3 and 4 in the second, ...
        const int column = i / 2;
        // Each picture takes an even row with its box right below: slot 6 has i = 5, so column 2,
        // picture in row 2, box in row 3.
        const int row = (i % 2) * 2;
        grid->addWidget(imgSources[index], row, column, Qt::AlignHCenter);
        grid->addWidget(cbSources[index], row + 1, column, Qt::AlignHCenter);
    }
    imgOutput = Named(new QLabel(this), "imgOutput");
    imgOutput->setFixedSize(CurveSwatchSize);
    imgOutput->installEventFilter(this);
    lblOutput = Named(new QLabel("Output", this), "lblOutput");
    grid->addWidget(imgOutput, 0, SlotCount / 2 + 1, Qt::AlignHCenter);
    grid->addWidget(lblOutput, 1, SlotCount / 2 + 1, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Named(new QLabel(windowTitle(), this), "lblTitle"), 0, Qt::AlignHCenter);
    layout->addLayout(grid);
    if (Lang)
        TranslateForm(*Lang, *this);
}

int TAnaCurveCohSelWin::Execute() {
    output_ = 0;
    for (int i = 0; i < SlotCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const int slot = i + 1;
        const bool offered = curves_.IsUsed(slot) && curves_.GetCurveType(slot) == TCurveType::Measurement;
        cbSources[index]->setChecked(false);
        cbSources[index]->setEnabled(offered);
        // Only used slots with a measurement can be sources; the others get a disabled box and the
        // picture of slot 0.
        imgSources[index]->setPixmap(CurveSwatchPixmap(offered ? slot : 0));
    }
    imgOutput->setPixmap(CurveSwatchPixmap(0));
    // Set by hand because unticking a box that is already clear emits no toggled signal.
    lblOutput->setEnabled(false);
    if (exec() != QDialog::Accepted || output_ == 0)
        return 0;
    return makeCoherence(output_);
}

int TAnaCurveCohSelWin::checkedCount() const {
    return static_cast<int>(std::count_if(cbSources.begin(), cbSources.end(),
                                          [](const QCheckBox* box) { return box->isChecked(); }));
}

void TAnaCurveCohSelWin::outputClick() {
    // The output picture takes clicks even while lblOutput is disabled, so the count is checked
    // again here.
    if (checkedCount() < 2) {
        UiDialogs().ShowMessage(TMessageKind::Warning, StrCohe2Curves);
        return;
    }
    slotPopup_.PlaceBelow(*imgOutput, TPickerStep::PopupGap);
    const int slot = slotPopup_.Execute(9, QString());
    if (slot == 0)
        return;
    output_ = slot;
    accept();
}

int TAnaCurveCohSelWin::makeCoherence(int output) {
    std::vector<std::uint16_t> sources;
    for (int i = 0; i < SlotCount; ++i)
        if (cbSources[static_cast<std::size_t>(i)]->isChecked())
            sources.push_back(static_cast<std::uint16_t>(i + 1));
    // CalcCoherence() gets only the output slot, so the sources must be stored there first.
    curves_.GetCurve(output).CoherenceSources = sources;

    double start = widestStart;
    double stop = widestStop;
    std::vector<TCurveSpan> spans;
    std::string title = "C";
    for (const std::uint16_t source : sources) {
        const TMeasConfig& config = curves_.GetMeasurement(source).Config;
        // The range shrinks to the overlap: sources of 20 to 2e6 and 1000 to 1e5 leave 1000 to
        // 1e5.
        start = std::max(start, config.GetStartFrequency());
        stop = std::min(stop, config.GetStopFrequency());
        spans.push_back({curves_.GetTitle(source), config.GetStartFrequency(), config.GetStopFrequency()});
        title += "[" + curves_.GetTitle(source) + "]";
    }
    // Ranges that merely touch, with start equal to stop, are refused too.
    if (!(start < stop)) {
        UiDialogs().ShowMessage(TMessageKind::Warning, NoCommonRangeText(spans) + "\r\n");
        return 0;
    }
    if (!curves_.CalcCoherence(output)) {
        // A slot other than 0 names the source that lacks voltages; 0 means the calculation failed
        // for another reason.
        const std::int32_t withoutVoltages = curves_.CoherenceSourceWithoutVoltages(output);
        UiDialogs().ShowMessage(TMessageKind::Error,
                                withoutVoltages == 0 ? StrErrCoheCalc
                                                     : FillPlaceholder(StrCoheNoVoltages, "%s",
                                                                       curves_.GetTitle(withoutVoltages)));
        return 0;
    }
    // Reached only after a successful calculation, so on failure this method leaves the output's
    // title, type and used mark alone.
    curves_.SetUsed(output, true);
    curves_.SetTitle(output, title);
    curves_.SetCurveType(output, TCurveType::Coherence);
    return output;
}

bool TAnaCurveCohSelWin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress ||
        static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return TPickerPopup::eventFilter(watched, event);
    if (watched == imgOutput) {
        outputClick();
        return true;
    }
    for (std::size_t i = 0; i < imgSources.size(); ++i)
        if (watched == imgSources[i] && cbSources[i]->isEnabled()) {
            cbSources[i]->toggle();
            return true;
        }
    return TPickerPopup::eventFilter(watched, event);
}
