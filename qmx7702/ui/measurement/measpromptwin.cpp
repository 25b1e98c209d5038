/*
 * Asks the user to connect the probes before a run and reports whether to go on, using one modal
 * dialog with three interchangeable panels. The constructor builds all panels, translates them and
 * keeps the captions with their alternatives. Execute stores the mode and blocks in exec; the show
 * event then calls Prepare, which picks the panel, title and button text for that mode. The
 * buttons and the automatic start end in done with a result code, which Execute turns into its
 * return value and the flag behind UseLast.
 */
#include "ui/measurement/measpromptwin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "core/base/language.h"
#include "core/base/programswitches.h"
#include "core/base/texthelpers.h"
#include "core/calibration/zerocalibrationdata.h"
#include "core/document/testdata.h"
#include "core/sweep/runmode.h"
#include "ui/common/formtranslation.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/centring.h"
#include "ui/dialogs/formparts.h"
#include "ui/measurement/pageimages.h"

namespace {

// The panels have one common size, so changing the mode does not change the space they take.
constexpr int PanelWidth = 460;
constexpr int PanelHeight = 230;

// Modal results of the buttons.
constexpr int ResultOK = 1;
// Closing the dialog with Escape gives Qt's own result 0, which Execute treats like Cancel because
// it accepts only 1 and 4.
constexpr int ResultCancel = 2;
constexpr int ResultUseLast = 4;

QString alternative(const QString& captions, int index) {
    return QString::fromStdString(SelectCaptionItem(captions.toStdString(), index, kCaptionSeparator));
}

QLabel* wrappedLabel(QWidget* parent, const char* name, const char* text) {
    auto* label = Named(new QLabel(QString::fromUtf8(text), parent), name);
    label->setWordWrap(true);
    return label;
}

QLabel* picture(QWidget* parent, const char* name, bool grounded) {
    auto* label = Named(new QLabel(parent), name);
    label->setPixmap(ShortedProbesImage(grounded));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* panel(QWidget* parent, const char* name) {
    auto* widget = Named(new QWidget(parent), name);
    widget->setFixedSize(PanelWidth, PanelHeight);
    return widget;
}

}  // namespace

TMeasPromptWin::TMeasPromptWin(QWidget* parent) : QDialog(parent) {
    setObjectName("MeasPromptWin");
    setWindowTitle(
        QString::fromUtf8("Factory Calibration\u00A4Zero Calibration\u00A4Measurement Connection"
                          "\u00A4Probes Adjustment"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    pnFactCali = createFactCaliPanel();
    pnZeroCali = createZeroCaliPanel();
    pnMeas = createMeasPanel();
    btnUseLast = Named(new TTntBitBtn("Use Last", this), "btnUseLast");
    btnOK = Named(new TTntBitBtn(QString::fromUtf8("Calibrate\u00A4Start\u00A4Adjust"), this), "btnOK");
    bbtnCancel = Named(new TTntBitBtn("Cancel", this), "bbtnCancel");
    Timer2 = Named(new QTimer(this), "Timer2");
    Timer2->setSingleShot(true);

    // The three panels share one spot; the mode shows one of them.
    auto* panels = new QGridLayout;
    // Putting them in the same grid cell works only because Prepare leaves a single one visible.
    for (QWidget* shown : {pnFactCali, pnZeroCali, pnMeas})
        panels->addWidget(shown, 0, 0);
    auto* layout = new QVBoxLayout(this);
    // The dialog takes its size from the layout and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(panels);
    layout->addLayout(ButtonRow({btnUseLast, btnOK, bbtnCancel}));

    connect(btnOK, &QPushButton::clicked, this, [this] { done(ResultOK); });
    connect(btnUseLast, &QPushButton::clicked, this, [this] { done(ResultUseLast); });
    connect(bbtnCancel, &QPushButton::clicked, this, [this] { done(ResultCancel); });
    // The timeout presses the OK button, so an automatic start takes the same path as a click.
    connect(Timer2, &QTimer::timeout, btnOK, &QPushButton::click);

    if (Lang)
        TranslateForm(*Lang, *this);
    // Must follow the translation and precede the first Prepare, which replaces the title and
    // button text with a single alternative. Without these copies a later mode could not find its
    // own caption.
    formCaptions_ = windowTitle();
    okCaptions_ = btnOK->text();
}

QWidget* TMeasPromptWin::createFactCaliPanel() {
    QWidget* widget = panel(this, "pnFactCali");
    Label4 =
        wrappedLabel(widget, "Label4",
                     "Short-circuit the probes (Source and Receiver) to perform Factory Zero Calibration.");
    Label3 = wrappedLabel(widget, "Label3",
                          "Short-circuit the probes (Source and Receiver) to perform Probes Adjustment.");
    imgCali = picture(widget, "imgCali", false);
    auto* layout = new QGridLayout(widget);
    // Both texts occupy the same cell; Prepare shows Label3 for an adjustment and Label4 for a
    // calibration.
    layout->addWidget(Label4, 0, 0);
    layout->addWidget(Label3, 0, 0);
    layout->addWidget(imgCali, 1, 0);
    layout->setRowStretch(1, 1);
    return widget;
}

QWidget* TMeasPromptWin::createZeroCaliPanel() {
    QWidget* widget = panel(this, "pnZeroCali");
    Label2 = wrappedLabel(widget, "Label2",
                          "Short-circuit the probes (Source and Receiver) to perform zero calibration of the "
                          "measuring equipment and grounding.");
    imgZeroCali = picture(widget, "imgZeroCali", true);
    auto* layout = new QVBoxLayout(widget);
    layout->addWidget(Label2);
    layout->addWidget(imgZeroCali, 1);
    return widget;
}

QWidget* TMeasPromptWin::createMeasPanel() {
    QWidget* widget = panel(this, "pnMeas");
    auto* layout = new QGridLayout(widget);
    // Adds a caption and an empty bold value label on a new row and returns the value label, which
    // showConnection fills later. The row number is read once, before the first widget is added,
    // so that both land on the same row.
    const auto row = [&](const char* captionName, const char* caption, const char* valueName) {
        const int at = layout->rowCount();
        layout->addWidget(Named(new QLabel(QString::fromUtf8(caption), widget), captionName), at, 0);
        auto* value = Named(new QLabel(widget), valueName);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        layout->addWidget(value, at, 1);
        return value;
    };
    lblST = row("lblSource", "Source to", "lblST");
    lblRT = row("lblReceiver", "Receiver to", "lblRT");
    lblGT = row("lblGrounded", "Grounded", "lblGT");
    lblSCT = row("lblShorted", "Short-circuited", "lblSCT");
    lblTP = row("lblTap", "Tap Position", "lblTP");
    // Kept in a variable because adding the caption raises rowCount, and the text box would
    // otherwise slip one row down.
    const int notesRow = layout->rowCount();
    layout->addWidget(Named(new QLabel("Notes", widget), "lblNotes"), notesRow, 0, Qt::AlignTop);
    memNotes = Named(new QPlainTextEdit(widget), "memNotes");
    memNotes->setReadOnly(true);
    layout->addWidget(memNotes, notesRow, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(notesRow, 1);
    return widget;
}

bool TMeasPromptWin::Execute(std::uint8_t mode, bool adjustment) {
    mode_ = mode;
    adjustment_ = adjustment;
    // Blocks until the dialog closes. The panels are laid out on the way, in showEvent, from the
    // two members set above.
    const int result = exec();
    // Assigned on every run, so an earlier "Use Last" does not survive a later OK or Cancel.
    useLast_ = result == ResultUseLast;
    return result == ResultOK || result == ResultUseLast;
}

// Sets every mode-dependent widget both ways, shown or hidden, because the same dialog can serve
// one mode after another. The mode is stored as well, since showEvent repeats the call with the
// members.
void TMeasPromptWin::Prepare(std::uint8_t mode, bool adjustment) {
    mode_ = mode;
    adjustment_ = adjustment;
    const bool factory = mode == kRunFactoryCalibration;
    const bool zero = mode == kRunZeroCalibration;
    // Zero-based position in the title list: a factory run with adjustment gives 3, "Probes
    // Adjustment", and a measurement gives 2, "Measurement Connection".
    const int formIndex = factory ? (adjustment ? 3 : 0) : zero ? 1 : 2;
    // The button list is shorter, because both calibrations share "Calibrate" at 0; a measurement
    // takes "Start" at 1 and an adjustment "Adjust" at 2.
    const int okIndex = factory ? (adjustment ? 2 : 0) : zero ? 0 : 1;
    setWindowTitle(alternative(formCaptions_, formIndex));
    btnOK->setText(alternative(okCaptions_, okIndex));
    pnFactCali->setVisible(factory);
    Label3->setVisible(factory && adjustment);
    Label4->setVisible(factory && !adjustment);
    pnZeroCali->setVisible(zero);
    pnMeas->setVisible(!factory && !zero);
    btnUseLast->setVisible(zero);
    // In zero calibration the button stays visible but can be pressed only if the stored
    // calibration is valid and fits the current configuration. The order of the tests matters:
    // both pointers are checked before they are followed.
    btnUseLast->setEnabled(zero && ZeroCalibrationData && ZeroCalibrationData->Valid && CurrentMeasurement &&
                           ZeroCalibrationData->MatchesConfig(CurrentMeasurement->Config));
    if (mode == kRunMeasurement)
        showConnection();
}

// Without a current measurement the labels are cleared, as they could still hold the connection of
// an earlier prompt.
void TMeasPromptWin::showConnection() {
    if (!CurrentMeasurement) {
        for (QLabel* label : {lblST, lblRT, lblGT, lblSCT, lblTP})
            label->clear();
        memNotes->clear();
        return;
    }
    const TMeasConfig& config = CurrentMeasurement->Config;
    lblST->setText(QString::fromStdString(config.SourceConnected));
    lblRT->setText(QString::fromStdString(config.ReceiverConnected));
    lblGT->setText(QString::fromStdString(config.Grounded));
    lblSCT->setText(QString::fromStdString(config.ShortCircuited));
    lblTP->setText(QString::fromStdString(config.TapPosition));
    QStringList notes;
    for (const std::string& line : config.Notes)
        notes << QString::fromStdString(line);
    memNotes->setPlainText(notes.join('\n'));
}

// Prepare runs first, so that the dialog is centred with the content it will show. Focus on OK
// lets the keyboard start the run.
void TMeasPromptWin::showEvent(QShowEvent* event) {
    Prepare(mode_, adjustment_);
    QDialog::showEvent(event);
    CentreOnScreen(*this);
    btnOK->setFocus();
    // Only a measurement starts by itself: a setting of 5 waits 5000 ms, while zero or less leaves
    // the timer off.
    if (mode_ == kRunMeasurement && AutoStartSeconds > 0)
        Timer2->start(AutoStartSeconds * 1000);
}

// The buttons close the dialog through here. Stopping the timer first keeps a pending automatic
// start from pressing OK after the prompt has been answered.
void TMeasPromptWin::done(int result) {
    Timer2->stop();
    QDialog::done(result);
}
