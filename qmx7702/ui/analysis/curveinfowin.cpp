#include "ui/analysis/curveinfowin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "core/analysis/curvearray.h"
#include "core/base/datestamps.h"
#include "core/base/language.h"
#include "core/base/messagebus.h"
#include "core/base/messages.h"
#include "core/base/texthelpers.h"
#include "core/base/topics.h"
#include "core/base/units.h"
#include "ui/analysis/pickerstep.h"
#include "ui/common/busreceiver.h"
#include "ui/common/formtranslation.h"
#include "ui/common/widgettext.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/messagetext.h"

namespace {

constexpr int pictureWidth = 120;
constexpr int pictureHeight = 60;
constexpr int stageColumn = 50;
const std::string separator = "¤";

const char* const nameplateCaptions[] = {"Type",        "Built", "Serial No.", "Manufacturer",
                                         "Description", "User",  "Location",   "Inventory No."};
const char* const conditionCaptions[] = {
    "Date",    "Device S/N", "Operator", "Supervisor", "Job No.", "Oil Temperature", "Ambient Temperature",
    "Humidity"};
const char* const configurationCaptions[] = {"Source Voltage", "Source",       "Receiver",        "Grounded",
                                             "Short-Circuit",  "Tap Position", "Zero Calibration"};

// The largest limit a display takes: dB, degrees, Ohm, S, bare ratio.
constexpr double limitMaxima[] = {100.0, 180.0, 1e6, 100.0, 100.0};

std::string limitText(std::int32_t display, double value) {
    switch (display) {
        case cdMagnitude:
            return ShownValueWithUnit("dB", false, 6, value);
        case cdPhase:
            return ShownValueWithUnit("°", false, 6, value);
        case cdImpedance:
            return ShownValueWithUnit(StrUnitOhm, true, 6, value);
        case cdAdmittance:
            return ShownValueWithUnit(StrUnitSiem, true, 6, value);
        default:
            return ShownValueWithUnit("", false, 6, value);
    }
}

std::string infoFrequencyText(double value) {
    return ShownValueWithUnit(StrUnitHz, true, 6, value);
}

// Empty for a value that was not given.
std::string conditionText(double value, const std::string& unit, int digits) {
    return std::isfinite(value) ? ShownValueWithUnit(unit, false, digits, value) : std::string();
}

std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Captions in the first column, their value labels in the second.
template <std::size_t N>
void addValueRows(QGridLayout* grid, QWidget* parent, const std::string& captionPrefix,
                  const char* const (&captions)[N], std::array<QLabel*, N>& values) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::string name = captionPrefix + std::to_string(i + 1);
        grid->addWidget(Named(new QLabel(captions[i], parent), name.c_str()), static_cast<int>(i), 0);
        values[i] = valueLabel(parent);
        grid->addWidget(values[i], static_cast<int>(i), 1);
    }
}

}  // namespace

TCurveInfoWin::TCurveInfoWin(QWidget* parent) : QDialog(parent) {
    setObjectName("CurveInfoWin");
    setWindowTitle("Measurement Curve: (%s)¤Difference Curve¤Coherence Curve");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* top = new QWidget(this);
    edTitle = Named(new QLineEdit(top), "edTitle");
    edTitle->setToolTip("Title");
    imgColor = Named(new QLabel(top), "imgColor");
    imgColor->setFixedSize(CurveSwatchSize);
    imgColor->setCursor(Qt::PointingHandCursor);
    imgColor->installEventFilter(this);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addWidget(edTitle, 1);
    topLayout->addWidget(imgColor);

    pcMeasurement = Named(new QTabWidget(this), "pcMeasurement");
    pcMeasurement->addTab(createNameplateTab(), "Nameplate");
    pcMeasurement->addTab(createConditionsTab(), "Conditions");
    pcMeasurement->addTab(createConfigurationTab(), "Configrations");
    pnlDifference = createDifferencePanel();
    pnlCoherence = createCoherencePanel();
    // One kind of curve is shown at a time; the measurement's until Execute says which.
    pnlDifference->hide();
    pnlCoherence->hide();

    btnOK = Named(new TTntBitBtn("OK", this), "btnOK");
    btnClose = Named(new TTntBitBtn("Close", this), "btnClose");
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(top);
    layout->addWidget(pcMeasurement);
    layout->addWidget(pnlDifference);
    layout->addWidget(pnlCoherence);
    layout->addLayout(ButtonRow({btnOK, btnClose}));

    if (Lang)
        TranslateForm(*Lang, *this);
    designCaption_ = windowTitle();
    limitHint_ = edLimit->toolTip();
    lblCurveDesign_ = lblCurve->text();
    Receiver = new TBusReceiver([this](const TBusMessage& message) { WMChartColor(message); }, this);
}

TCurveInfoWin::~TCurveInfoWin() {
    Receiver->Unregister();
}

QWidget* TCurveInfoWin::createNameplateTab() {
    auto* tab = Named(new QWidget, "tsNameplate");
    auto* dut = Named(new QGroupBox("DUT Information", tab), "gbDUT");
    addValueRows(new QGridLayout(dut), dut, "lblNameplate", nameplateCaptions, lblNameplate);
    auto* auxiliary = Named(new QGroupBox("Auxiliary", tab), "gbAuxiliary");
    auto* auxGrid = new QGridLayout(auxiliary);
    for (std::size_t i = 0; i < lblAuxiliary.size(); ++i) {
        lblAuxiliary[i] = valueLabel(auxiliary);
        auxGrid->addWidget(lblAuxiliary[i], static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    memNameplateNotes = Named(new QPlainTextEdit(tab), "memNameplateNotes");
    memNameplateNotes->setReadOnly(true);
    auto* layout = new QGridLayout(tab);
    layout->addWidget(dut, 0, 0, 2, 1);
    layout->addWidget(auxiliary, 0, 1);
    layout->addWidget(memNameplateNotes, 1, 1);
    return tab;
}

QWidget* TCurveInfoWin::createConditionsTab() {
    auto* tab = Named(new QWidget, "tsConditions");
    auto* grid = new QGridLayout(tab);
    addValueRows(grid, tab, "lblCondition", conditionCaptions, lblConditions);
    grid->setRowStretch(static_cast<int>(lblConditions.size()), 1);
    return tab;
}

QWidget* TCurveInfoWin::createConfigurationTab() {
    auto* tab = Named(new QWidget, "tsConfigurations");
    auto* values = new QWidget(tab);
    addValueRows(new QGridLayout(values), values, "lblConfiguration", configurationCaptions,
                 lblConfiguration);

    pnlSingleStage = Named(new QWidget(tab), "pnlSingleStage");
    auto* single = new QGridLayout(pnlSingleStage);
    lblSweepMode = valueLabel(pnlSingleStage);
    lblSweepPoints = valueLabel(pnlSingleStage);
    lblFrequency = valueLabel(pnlSingleStage);
    single->addWidget(Named(new QLabel("Sweep Mode", pnlSingleStage), "lblSweepModeCaption"), 0, 0);
    single->addWidget(lblSweepMode, 0, 1);
    single->addWidget(Named(new QLabel("Sweep Points", pnlSingleStage), "lblSweepPointsCaption"), 1, 0);
    single->addWidget(lblSweepPoints, 1, 1);
    single->addWidget(Named(new QLabel("Frequency", pnlSingleStage), "lblFrequencyCaption"), 2, 0);
    single->addWidget(lblFrequency, 2, 1);

    sgStages = Named(new QTableWidget(0, 5, tab), "sgStages");
    sgStages->setToolTip("Stage¤Start¤Stop¤Mode¤Points");
    sgStages->verticalHeader()->hide();
    sgStages->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgStages->setMinimumSize(360, 120);
    // The grid sits on a tab that is usually hidden when it is filled: size the columns whenever
    // its viewport gets its real width, not only when the dialog resizes.
    sgStages->viewport()->installEventFilter(this);

    memConfigNotes = Named(new QPlainTextEdit(tab), "memConfigNotes");
    memConfigNotes->setReadOnly(true);
    auto* layout = new QGridLayout(tab);
    layout->addWidget(values, 0, 0);
    layout->addWidget(memConfigNotes, 0, 1);
    layout->addWidget(pnlSingleStage, 1, 0, 1, 2);
    layout->addWidget(sgStages, 2, 0, 1, 2);
    return tab;
}

QWidget* TCurveInfoWin::createDifferencePanel() {
    auto* panel = Named(new QWidget(this), "pnlDifference");
    lblCurve = Named(new QLabel("Curve = [%s] - [%s]", panel), "lblCurve");
    auto* group = Named(new QGroupBox("Limit Settings", panel), "gbLimit");
    rbWithLimit = Named(new QRadioButton("With Limit", group), "rbWithLimit");
    rbWithoutLimit = Named(new QRadioButton("Without Limit", group), "rbWithoutLimit");
    edLimit = Named(new QLineEdit(group), "edLimit");
    edLimit->setToolTip(
        "Magnitude Limit Value¤Phase Limit Value¤Impedance Limit Value¤Admittance Limit Value¤Ratio Limit "
        "Value");
    imgLimit = Named(new QLabel(group), "imgLimit");
    imgLimit->setFixedSize(pictureWidth, pictureHeight);
    lblPlus = Named(new QLabel(group), "lblPlus");
    lblMinus = Named(new QLabel(group), "lblMinus");
    auto* grid = new QGridLayout(group);
    grid->addWidget(rbWithLimit, 0, 0);
    grid->addWidget(rbWithoutLimit, 1, 0);
    grid->addWidget(edLimit, 2, 0);
    grid->addWidget(lblPlus, 0, 2);
    grid->addWidget(imgLimit, 0, 1, 3, 1);
    grid->addWidget(lblMinus, 2, 2);
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(lblCurve);
    layout->addWidget(group);

    connect(rbWithLimit, &QRadioButton::toggled, this, [this] { limitModeChanged(); });
    connect(edLimit, &QLineEdit::editingFinished, this, [this] { limitEditDone(); });
    connect(edLimit, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
    return panel;
}

QWidget* TCurveInfoWin::createCoherencePanel() {
    auto* panel = Named(new QWidget(this), "pnlCoherence");
    gbSources = Named(new QGroupBox("Source Curves", panel), "gbSources");
    auto* lines = new QVBoxLayout(gbSources);
    for (QLabel*& line : lblSources) {
        line = new QLabel(gbSources);
        lines->addWidget(line);
    }
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(gbSources);
    return panel;
}

bool TCurveInfoWin::Execute(TCurveArray& curves, std::int32_t slot, std::int32_t display) {
    curves_ = &curves;
    slot_ = slot;
    display_ = std::clamp(display, 0, kCurveDisplayCount - 1);
    formShow();
    const bool ok = exec() == QDialog::Accepted;
    if (ok)
        store();
    curves_ = nullptr;
    return ok;
}

void TCurveInfoWin::formShow() {
    const TCurve& curve = curves_->GetCurve(slot_);
    const std::string headers = sgStages->toolTip().toStdString();
    for (int column = 0; column < sgStages->columnCount(); ++column)
        sgStages->setHorizontalHeaderItem(
            column, new QTableWidgetItem(ToWidgetText(SelectCaptionItem(headers, column, separator))));
    edTitle->setText(ToWidgetText(curve.Title));
    paintSwatch();

    std::string caption = SelectCaptionItem(designCaption_.toStdString(),
                                            static_cast<std::int32_t>(curve.CurveType), separator);
    if (curve.CurveType == TCurveType::Measurement)
        caption = FillPlaceholder(caption, "%s", baseName(curve.FileName));
    setWindowTitle(ToWidgetText(caption));

    pcMeasurement->setVisible(curve.CurveType == TCurveType::Measurement);
    pnlDifference->setVisible(curve.CurveType == TCurveType::Difference);
    pnlCoherence->setVisible(curve.CurveType == TCurveType::Coherence);
    switch (curve.CurveType) {
        case TCurveType::Measurement:
            showMeasurement();
            break;
        case TCurveType::Difference:
            showDifference();
            break;
        case TCurveType::Coherence:
            showCoherence();
            break;
    }
    btnClose->setFocus();
}

void TCurveInfoWin::showMeasurement() {
    const TCurve& curve = curves_->GetCurve(slot_);
    const TDUTInfo& dut = curve.DUTInfo;
    const std::string* nameplate[] = {&dut.Type,        &dut.Built, &dut.SerialNumber, &dut.Manufacturer,
                                      &dut.Description, &dut.User,  &dut.Location,     &dut.InventoryNumber};
    for (std::size_t i = 0; i < lblNameplate.size(); ++i)
        lblNameplate[i]->setText(ToWidgetText(*nameplate[i]));
    const std::string* auxiliary[] = {&dut.Item1Title, &dut.Item1Content, &dut.Item2Title, &dut.Item2Content,
                                      &dut.Item3Title, &dut.Item3Content, &dut.Item4Title, &dut.Item4Content};
    for (std::size_t i = 0; i < lblAuxiliary.size(); ++i)
        lblAuxiliary[i]->setText(ToWidgetText(*auxiliary[i]));
    memNameplateNotes->setPlainText(LinesToWidgetText(dut.Notes));

    const TMeasurementData& m = curve.Measurement;
    const TMeasInfo& info = m.Info;
    const std::string conditions[] = {DateTimeToDisplayText(m.DateTime),
                                      m.InstrumentSN,
                                      info.Operator,
                                      info.Supervisor,
                                      info.JobNumber,
                                      conditionText(info.OilTemperature, info.TemperatureUnit, 4),
                                      conditionText(info.AmbientTemperature, info.TemperatureUnit, 4),
                                      conditionText(info.AmbientHumidity, "%", 3)};
    for (std::size_t i = 0; i < lblConditions.size(); ++i)
        lblConditions[i]->setText(ToWidgetText(conditions[i]));

    const TMeasConfig& config = m.Config;
    const std::string configuration[] = {ShownValueWithUnit(StrUnitVoltPP, true, 6, config.Voltage),
                                         config.SourceConnected,
                                         config.ReceiverConnected,
                                         config.Grounded,
                                         config.ShortCircuited,
                                         config.TapPosition,
                                         YesNoText(config.ZeroCalibration != 0)};
    for (std::size_t i = 0; i < lblConfiguration.size(); ++i)
        lblConfiguration[i]->setText(ToWidgetText(configuration[i]));
    memConfigNotes->setPlainText(LinesToWidgetText(config.Notes));
    showStages();
}

void TCurveInfoWin::showStages() {
    const TMeasConfig& config = curves_->GetCurve(slot_).Measurement.Config;
    const bool multi = config.IsMultiStage();
    pnlSingleStage->setVisible(!multi);
    sgStages->setVisible(multi);
    if (!multi) {
        lblSweepMode->setText(ToWidgetText(config.GetSweepMode() < 0 ? StrLin : StrLog));
        lblSweepPoints->setText(QString::number(config.GetTotalPoints()));
        lblFrequency->setText(ToWidgetText(infoFrequencyText(config.GetStartFrequency()) + " --> " +
                                           infoFrequencyText(config.GetStopFrequency())));
        return;
    }
    sgStages->setRowCount(static_cast<int>(config.Stages.size()));
    for (int row = 0; row < sgStages->rowCount(); ++row) {
        const TSweepStage& stage = config.Stages[static_cast<std::size_t>(row)];
        const QString cells[] = {QString::number(row + 1), ToWidgetText(infoFrequencyText(stage.StartFrequency)),
                                 ToWidgetText(infoFrequencyText(stage.StopFrequency)),
                                 ToWidgetText(stage.SweepModeLog ? StrLog : StrLin),
                                 QString::number(stage.PointsPerSweep)};
        for (int column = 0; column < 5; ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignCenter);
            sgStages->setItem(row, column, item);
        }
    }
    sizeStageColumns();
}

void TCurveInfoWin::sizeStageColumns() {
    const int width =
        sgStages->viewport()->width() +
        sgStages->verticalScrollBar()->width() * (sgStages->verticalScrollBar()->isVisible() ? 1 : 0);
    const int third = width * 22 / 100;
    int last = width - stageColumn - 3 * third - sgStages->columnCount() - 3;
    if (sgStages->verticalScrollBar()->isVisible())
        last -= sgStages->verticalScrollBar()->width();
    sgStages->setColumnWidth(0, stageColumn);
    for (int column = 1; column <= 3; ++column)
        sgStages->setColumnWidth(column, third);
    sgStages->setColumnWidth(4, std::max(last, 20));
}

void TCurveInfoWin::showDifference() {
    const std::string text =
        FillPlaceholder(lblCurveDesign_.toStdString(), "%s", curves_->GetSourceTitle(slot_, 1));
    lblCurve->setText(ToWidgetText(FillPlaceholder(text, "%s", curves_->GetSourceTitle(slot_, 2))));
    edLimit->setToolTip(ToWidgetText(SelectCaptionItem(limitHint_.toStdString(), display_, separator)));
    edLimit->setText(ToWidgetText(limitText(display_, curves_->GetLimitValue(slot_, display_))));
    const bool with = curves_->GetLimitFlag(slot_, display_);
    rbWithLimit->setChecked(with);
    rbWithoutLimit->setChecked(!with);
    limitModeChanged();
    limitEditDone();
}

void TCurveInfoWin::showCoherence() {
    const std::int32_t count = curves_->GetCoherenceSourceCount(slot_);
    for (std::int32_t i = 0; i < SourceLines; ++i) {
        QLabel* line = lblSources[static_cast<std::size_t>(i)];
        line->setVisible(i < count);
        if (i < count)
            line->setText(
                ToWidgetText(std::to_string(i + 1) + ".  " + curves_->GetCoherenceSourceTitle(slot_, i)));
    }
}

void TCurveInfoWin::paintSwatch() {
    imgColor->setPixmap(CurveSwatchPixmap(slot_));
}

// A band around the curve with a limit, the plain curve without.
void TCurveInfoWin::limitModeChanged() {
    const bool with = rbWithLimit->isChecked();
    edLimit->setEnabled(with);
    QPixmap picture(pictureWidth, pictureHeight);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    const int middle = pictureHeight / 2;
    if (with) {
        painter.fillRect(0, middle - 12, pictureWidth, 24, QColor(220, 220, 220));
        painter.setPen(Qt::DashLine);
        painter.drawLine(0, middle - 12, pictureWidth, middle - 12);
        painter.drawLine(0, middle + 12, pictureWidth, middle + 12);
    }
    painter.setPen(QPen(Qt::blue, 2));
    for (int x = 0; x + 10 < pictureWidth; x += 10)
        painter.drawLine(x, middle + ((x / 10) % 3 - 1) * 16, x + 10, middle + (((x / 10) + 1) % 3 - 1) * 16);
    painter.end();
    imgLimit->setPixmap(picture);
}

void TCurveInfoWin::limitEditDone() {
    const TDoubleUnit parsed = ParseValueWithUnit(edLimit->text().toStdString());
    if (std::isfinite(parsed.Value)) {
        const double value = std::clamp(parsed.Value, 0.0, limitMaxima[display_]);
        edLimit->setText(ToWidgetText(limitText(display_, value)));
    }
    lblPlus->setText("+" + edLimit->text());
    lblMinus->setText("-" + edLimit->text());
}

void TCurveInfoWin::store() {
    if (!edTitle->text().trimmed().isEmpty())
        curves_->SetTitle(slot_, edTitle->text().toStdString());
    if (curves_->GetCurveType(slot_) != TCurveType::Difference)
        return;
    // A limit typed without leaving the edit is taken as if it had been left.
    limitEditDone();
    TCurveLimit& limit = curves_->GetCurve(slot_).Limits[static_cast<std::size_t>(display_)];
    limit.WithLimit = rbWithLimit->isChecked() ? 1 : 0;
    limit.Limit = ParseValueWithUnit(edLimit->text().toStdString()).Value;
}

void TCurveInfoWin::WMChartColor(const TBusMessage& message) {
    if (message.Topic == WM_CHART_COLOR && message.WParam == kAnalysisColorChanged && curves_ &&
        static_cast<std::int32_t>(message.LParam) == slot_)
        paintSwatch();
}

bool TCurveInfoWin::eventFilter(QObject* watched, QEvent* event) {
    if (watched == imgColor && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        BroadcastMessage(WM_CHART_COLOR, kAskAnalysisColor, static_cast<std::uint32_t>(slot_));
        return true;
    }
    if (watched == sgStages->viewport() && event->type() == QEvent::Resize)
        sizeStageColumns();
    return QDialog::eventFilter(watched, event);
}
