/*
 * Checks the selection window and the result window of a curve comparison. Two synthetic sweeps go
 * into slots 1 and 2 of a curve array, and the windows under test work on that array. Execute runs
 * the dialog, so an AutoResponder has to be given its answers beforehand; expectations inside a
 * handler see the open window, those after Execute see its final state. The last test calls
 * ShowResult directly and needs no responder.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <cmath>
#include <string>
#include <vector>

#include "core/analysis/curvearray.h"
#include "ui/analysis/anacurvecompselwin.h"
#include "ui/analysis/anacurvecompwin.h"
#include "ui/analysis/anacurveselwin.h"
#include "ui/analysis/pickerstep.h"
#include "ui/chart/zonechart.h"
#include "ui/dialogs/bitbtn.h"
#include "ui/tests/support/auto_responder.h"
#include "ui/tests/support/press_on.h"

namespace {

// 200 logarithmic points from 1 kHz to stop; sign -1 mirrors the magnitude.
TMeasurementData sweep(double stop, double sign) {
    TMeasConfig config;
    // The stage has the same range and count as the loop below: i / 199.0 runs from 0 to 1, so the
    // last point falls on stop. With stop at 1 MHz, i = 132 gives about 98 kHz and i = 133 about
    // 101 kHz, which puts 133 points into the band below 100 kHz.
    config.SetStages({{1000.0, stop, 1, 200}});
    TMeasurementData m(TMeasInfo(), config);
    for (int i = 0; i < 200; ++i) {
        const double f = 1000.0 * std::pow(stop / 1000.0, i / 199.0);
        m.AddPoint(f, sign * (5.0 * std::sin(3.0 * std::log10(f)) + 0.01 * i), -30.0, 2.0, 1.0);
    }
    m.Series.ResetProcessed();  // compared are the processed values
    return m;
}

TCurveArray twoCurves(double stop1, double stop2, double sign2) {
    TCurveArray curves;
    curves.SetMeasurementCurve(1, "", sweep(stop1, 1.0), 1, TDUTInfo());
    curves.SetMeasurementCurve(2, "", sweep(stop2, sign2), 2, TDUTInfo());
    return curves;
}

TEST(AnaCurveCompSelWin, ChineseNeedsBothCurvesWhichMayBeOneSlot) {
    TCurveArray curves = twoCurves(1e6, 1e6, 1.0);
    TCurve& difference = curves.GetCurve(3);
    difference.Used = 1;
    difference.CurveType = TCurveType::Difference;
    TAnaCurveSelWin popup(curves);
    TAnaCurveCompSelWin window(curves, popup);
    {
        AutoResponder responder;
        // Starts as true so that the later EXPECT_FALSE also fails if the handler never ran.
        bool enabledAfterOne = true;
        responder.Answer("AnaCurveCompSelWin", [&](QWidget&) {
            pressOn(*window.Steps[0]->Swatch);
            enabledAfterOne = window.btnChinese->isEnabled();
            pressOn(*window.Steps[1]->Swatch);
            EXPECT_TRUE(window.btnChinese->isEnabled());
            window.btnChinese->click();
        });
        // One click is queued for each of the two steps. Both choose slot 2, so First and Second
        // must agree.
        responder.Click("AnaCurveSelWin", "sbCurve2");
        responder.Click("AnaCurveSelWin", "sbCurve2");
        EXPECT_EQ(window.Execute(), TAnaCurveCompSelWin::ChineseStandard);
        EXPECT_FALSE(enabledAfterOne);
        EXPECT_EQ(window.First(), 2);
        EXPECT_EQ(window.Second(), 2);
    }
    // The first responder ended with its block, so this run has only the rejecting answer. The
    // window still holds the choice made before, yet a rejected run must report NoStandard.
    AutoResponder responder;
    responder.Answer("AnaCurveCompSelWin", [](QWidget& dialog) { static_cast<QDialog&>(dialog).reject(); });
    EXPECT_EQ(window.Execute(), TAnaCurveCompSelWin::NoStandard);
}

// One row of the table. Values needs an entry for each band, as the test indexes it by band, with
// "--" where the sweep has no data; Points names only the bands that have a value. A sweep ending
// at 500 kHz still fills part of the 100 kHz to 600 kHz band but nothing above it, so R3 is
// missing. Mirrored curves have a correlation of -1, and -log10(1 - (-1)) = -0.301.
struct TComparisonCase {
    const char* Name;
    double Stop;  // of both curves
    double Sign2;
    std::vector<std::string> Values;
    std::vector<std::string> Points;
};

TEST(AnaCurveCompWin, ShowsEachBandAndItsPointOverTheZones) {
    for (const TComparisonCase& c :
         {TComparisonCase{"equal", 1e6, 1.0, {"10", "10", "10"}, {"R1", "R2", "R3"}},
          TComparisonCase{"ends at 500 kHz", 5e5, 1.0, {"10", "10", "--"}, {"R1", "R2"}},
          TComparisonCase{"mirrored", 1e6, -1.0, {"-0.301", "-0.301", "-0.301"}, {"R1", "R2", "R3"}}}) {
        const TCurveArray curves = twoCurves(c.Stop, c.Stop, c.Sign2);
        TAnaCurveCompWin window;
        AutoResponder responder;
        responder.Answer("AnaCurveCompWin", [&](QWidget&) {
            EXPECT_EQ(window.windowTitle(), "Chinese Standard: DL / T 911 - 2004");
            window.btnClose->click();
        });
        window.Execute(1, curves, 1, 2);
        for (std::size_t band = 0; band < kBandCount; ++band)
            EXPECT_EQ(window.lblValues[band]->text().toStdString(), c.Values[band]) << c.Name << band;
        EXPECT_EQ(window.lblBands[0]->text(), "1 kHz - 100 kHz");
        EXPECT_EQ(window.lblBands[1]->text(), "100 kHz - 600 kHz");
        EXPECT_EQ(window.lblBands[2]->text(), "600 kHz - 1 MHz");
        EXPECT_TRUE(window.lblCounts[0]->text().contains(QRegularExpression("^\\(\\d+ pnts\\)$")));
        const TZoneChart& chart = *window.Chart;
        // The comparison is exact in text and order: the zones come before the points, and the two
        // spaces after "Obvious" belong to the series name.
        QStringList expected{"OK", "Slight", "Obvious  ", "Severe"};
        for (const std::string& point : c.Points)
            expected << QString::fromStdString(point);
        EXPECT_EQ(chart.SeriesNames(), expected) << c.Name;
        EXPECT_GE(chart.LeftMaximum(), 3.0);
        // A point must lie above the lower end of the axis. For the mirrored case this means that
        // the axis has to reach below -0.301, while the other cases must not go below zero.
        for (const std::string& point : c.Points)
            EXPECT_GT(chart.PointY(QString::fromStdString(point)), chart.LeftMinimum()) << c.Name << point;
        EXPECT_EQ(chart.LeftMinimum() < 0.0, c.Sign2 < 0.0) << c.Name;
    }
}

TEST(AnaCurveCompWin, TheZonesFollowTheStandardsLimits) {
    const TCurveArray curves = twoCurves(1e6, 1e6, 1.0);
    TAnaCurveCompWin window;
    window.ShowResult(curves, 1, 2);
    const TZoneChart& chart = *window.Chart;
    EXPECT_DOUBLE_EQ(chart.LeftMaximum(), 10.5);
    EXPECT_EQ(chart.ZoneHeights("OK"), (std::vector<double>{10.5, 10.5, 10.5}));
    // Each list holds the upper limit of a zone in the three bands, and a value belongs to the
    // lowest zone that reaches above it. In the first band 1.5 is Slight, 0.8 Obvious and 0.5
    // Severe; in the third band anything from 0 up to 0.6 is Slight, as the two lower zones have
    // no height there.
    EXPECT_EQ(chart.ZoneHeights("Slight"), (std::vector<double>{2.0, 1.0, 0.6}));
    EXPECT_EQ(chart.ZoneHeights("Obvious  "), (std::vector<double>{1.0, 0.6, 0.0}));
    EXPECT_EQ(chart.ZoneHeights("Severe"), (std::vector<double>{0.6, 0.0, 0.0}));
}

}  // namespace
