/*
 * Compares two curves band by band and shows the result as numbers and as points over coloured
 * zones. Execute() runs the window modally after ShowResult() has had the curve array calculate
 * count and R for each band, filled the label templates and called drawZones(). The templates are
 * the translated label texts saved by the constructor, so the placeholders survive later fills.
 */
#include "ui/analysis/anacurvecompwin.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/analysis/curvearray.h"
#include "core/base/language.h"
#include "core/base/messages.h"
#include "core/base/numbertext.h"
#include "core/base/units.h"
#include "ui/chart/zonechart.h"
#include "ui/common/formtranslation.h"
#include "ui/common/widgettext.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/dialogs/formparts.h"
#include "ui/dialogs/messagetext.h"

namespace {

constexpr double kiloHertz = 1000.0;
constexpr double leftAxisFloor = 3.0;
constexpr double headroom = 1.05;
// Below a negative R the axis leaves this share of its span free.
constexpr double margin = 0.05;

// In kHz, like the bottom axis; four edges bound three segments, hence the three heights of each
// zone.
const std::vector<double> zoneEdges = {1.0, 100.0, 600.0, 1000.0};

std::string frequencyText(double value) {
    return ShownValueWithUnit(StrUnitHz, true, 6, value);
}

}  // namespace

TAnaCurveCompWin::TAnaCurveCompWin(QWidget* parent) : QDialog(parent) {
    setObjectName("AnaCurveCompWin");
    setWindowTitle("Chinese Standard: DL / T 911 - 2004");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* grid = new QGridLayout;
    for (std::size_t band = 0; band < kBandCount; ++band) {
        const std::string n = std::to_string(band + 1);
        lblBands[band] = Named(new QLabel("%s - %s", this), ("lblBand" + n).c_str());
        lblCounts[band] = Named(new QLabel("(%d pnts)", this), ("lblCount" + n).c_str());
        lblValues[band] = Named(new QLabel("--", this), ("lblValue" + n).c_str());
        const int row = static_cast<int>(band);
        grid->addWidget(Named(new QLabel(QString::fromStdString("R" + n + " ="), this), ("lblR" + n).c_str()),
                        row, 0);
        grid->addWidget(lblValues[band], row, 1);
        grid->addWidget(lblBands[band], row, 2);
        grid->addWidget(lblCounts[band], row, 3);
    }
    Chart = Named(new TZoneChart(this), "chtZones");
    Chart->setMinimumSize(420, 220);
    btnClose = Named(new TTntBitBtn("Close", this), "btnClose");
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Chart, 1);
    layout->addLayout(ButtonRow({btnClose}));

    repaint_.setSingleShot(true);
    repaint_.setInterval(RepaintDelayMs);
    connect(&repaint_, &QTimer::timeout, Chart, &TZoneChart::Replot);

    if (Lang)
        TranslateForm(*Lang, *this);
    // Taken after the translation and before the first result, because ShowResult() overwrites the
    // labels and their placeholders.
    designCaption_ = windowTitle();
    bandDesign_ = lblBands[0]->text();
    countDesign_ = lblCounts[0]->text();
}

void TAnaCurveCompWin::Execute(int standard, const TCurveArray& curves, int first, int second) {
    if (standard != 1)
        return;
    setWindowTitle(designCaption_);
    ShowResult(curves, first, second);
    exec();
}

void TAnaCurveCompWin::ShowResult(const TCurveArray& curves, int first, int second) {
    TBandFactors bands{};
    curves.CalcBandCorrelation(first, second, bands);
    for (std::size_t band = 0; band < kBandCount; ++band) {
        // The inner call spends the first %s on the lower edge, the outer one the second on the
        // upper edge.
        const std::string range =
            FillPlaceholder(FillPlaceholder(bandDesign_.toStdString(), "%s", frequencyText(kBandEdges[band])),
                            "%s", frequencyText(kBandEdges[band + 1]));
        lblBands[band]->setText(ToWidgetText(range));
        lblCounts[band]->setText(ToWidgetText(
            FillPlaceholder(countDesign_.toStdString(), "%d", std::to_string(bands[band].Count))));
        lblValues[band]->setText(bands[band].Count < MinimumCount
                                     ? QStringLiteral("--")
                                     : QString::fromStdString(FormatShownNumber(bands[band].R, 3)));
    }
    drawZones(bands);
}

void TAnaCurveCompWin::drawZones(const TBandFactors& bands) {
    double largest = 0.0;
    double lowest = 0.0;
    for (const TBandFactor& band : bands) {
        largest = std::max(largest, band.R);
        if (band.Count >= MinimumCount)
            lowest = std::min(lowest, band.R);
    }
    // The axis ends at 3 at least: a largest R of 2 gives 3, while 4 gives 4.2.
    const double maximum = std::max(leftAxisFloor, headroom * largest);
    // A lowest R of -1 under a maximum of 3 gives -1 - 0.05 * 4 = -1.2, so the point keeps clear
    // of the edge.
    const double minimum = lowest < 0.0 ? lowest - margin * (maximum - lowest) : 0.0;

    // Drawn in this order, each over the one before: what stays visible is the zone of a value.
    Chart->SetBottomRange(zoneEdges.front(), zoneEdges.back());
    Chart->SetLeftRange(minimum, maximum);
    // Heights are upper limits per segment. For R = 1.5 at 50 kHz the Slight zone reaches 2.0 and
    // Obvious only 1.0, so Slight shows; at 300 kHz Slight ends at 1.0 and OK shows. A height of
    // minimum makes a zone vanish in that segment.
    Chart->AddZone("OK", RGBColor(0, 255, 0), zoneEdges, {maximum, maximum, maximum});
    Chart->AddZone("Slight", RGBColor(255, 255, 0), zoneEdges, {2.0, 1.0, 0.6});
    Chart->AddZone("Obvious  ", RGBColor(255, 128, 0), zoneEdges, {1.0, 0.6, minimum});
    Chart->AddZone("Severe", RGBColor(255, 64, 64), zoneEdges, {0.6, minimum, minimum});
    // Each point sits at the geometric mean of its band's edges, turned into kHz: edges of 1000
    // and 100000 Hz would give 10 kHz.
    for (std::size_t band = 0; band < kBandCount; ++band)
        if (bands[band].Count >= MinimumCount)
            Chart->AddPoint(QString::fromStdString("R" + std::to_string(band + 1)),
                            std::sqrt(kBandEdges[band] * kBandEdges[band + 1]) / kiloHertz, bands[band].R);
    Chart->Replot();
}

void TAnaCurveCompWin::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Starting a running timer restarts it, so shows in quick succession end in one Replot, 200 ms
    // after the last.
    repaint_.start();
}
