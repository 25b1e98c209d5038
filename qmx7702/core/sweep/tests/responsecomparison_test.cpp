// The comparison of a measured response with a reference: the series RLC of the end-to-end run
// smoothed as the program smooths, against itself and against a slightly different circuit, and
// the faults each tolerance must catch.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>

#include "core/sweep/comparisonlines.h"
#include "core/sweep/responsecomparison.h"

namespace {

using Complex = std::complex<double>;

// Impedance of two branches side by side; the sum a + b must not be zero.
Complex parallel(Complex a, Complex b) {
    return a * b / (a + b);
}

// 10 Ω + L + 25 nF in series into 50 Ω ∥ 1 MΩ from a 10 V peak, 50 Ω source; the source input
// 1 MΩ. 200 points from 20 Hz to 2 MHz, smoothed over three points and made the stored values,
// as a finished measurement is.
TDataSeries seriesRlc(double henries = 0.01) {
    TDataSeries series;
    for (int i = 0; i < 200; ++i) {
        // Even steps in lg f over five decades: i = 0 gives 20 Hz, i = 108 gives 10341.84 Hz and i
        // = 199 gives 2 MHz.
        const double f = 20.0 * std::pow(1e5, i / 199.0);
        const double w = 2 * std::numbers::pi * f;
        const Complex zs = Complex(10.0, w * henries) + 1.0 / Complex(0.0, w * 25e-9);
        const Complex zt = parallel(50.0, 1e6);
        const Complex h = zt / (zs + zt);
        const Complex zin = parallel(zs + zt, 1e6);
        // The RMS voltage left at the source input after the 50 Ω of the source. Near resonance
        // the circuit falls to about 60 Ω and loads the source, so u1 dips there; at 20 Hz it
        // stays close to 7.07 V.
        const double u1 = 10.0 / std::sqrt(2.0) * std::abs(zin / (zin + 50.0));
        series.AddPoint(f, 20 * std::log10(std::abs(h)), std::arg(h) * 180 / std::numbers::pi, u1,
                        u1 * std::abs(h));
    }
    // The order matters: Smooth fills the processed values, and ApplyProcessed then makes them the
    // stored ones that the comparison reads.
    series.Smooth(3);
    series.ApplyProcessed();
    return series;
}

// The ideal resonance of the circuit, about 10065.8 Hz. The crossing found on the smoothed curve
// lies slightly lower, at 10064.2 Hz, because it is interpolated between grid points.
const double kResonance = 1.0 / (2 * std::numbers::pi * std::sqrt(0.01 * 25e-9));

TEST(ResponseComparison, TheSmoothedSeriesRlcHasTheFiguresOfTheEndToEndRun) {
    const TDataSeries rlc = seriesRlc();
    // A figure of -1000 degrees or -1 volts means that the value is not checked at that point;
    // neither can occur as a real result.
    const struct {
        int point;
        double hertz, db, degrees, volts;
    } figures[] = {
        {0, 20.0, -75.952, 89.99, 7.0707},
        {107, 9760.50, -4.288, 24.55, -1},
        {108, 10341.84, -4.139, -21.81, 4.6185},
        {109, 10957.80, -7.525, -1000, -1},
        {199, 2e6, -67.879, -89.97, -1},
    };
    for (const auto& f : figures) {
        SCOPED_TRACE(f.point);
        const TData& p = *rlc.GetPoint(f.point);
        EXPECT_NEAR(p.Frequency, f.hertz, 0.05 + 1e-9 * f.hertz);
        // The tolerances are half a unit of the last digit in the table, so the figures must agree
        // as printed.
        EXPECT_NEAR(p.Magnitude, f.db, 0.0005);
        if (f.degrees > -1000) {
            EXPECT_NEAR(p.Phase, f.degrees, 0.005);
        }
        if (f.volts > 0) {
            EXPECT_NEAR(p.U1, f.volts, 0.00005);
        }
    }
    ASSERT_TRUE(PhaseZeroCrossing(rlc));
    // Between point 107 at 24.55° and point 108 at -21.81° the phase reaches zero after 24.55 /
    // 46.36 = 0.53 of the step in lg f, which from 9760.50 Hz leads to 10064.2 Hz.
    EXPECT_NEAR(*PhaseZeroCrossing(rlc), 10064.2, 0.05);
}

TEST(ResponseComparison, ACurveAgainstItselfPassesWithItsPeakAndCrossing) {
    const TDataSeries rlc = seriesRlc();
    const TResponseComparison c = CompareResponses(rlc, rlc, kResonance);
    EXPECT_TRUE(c.Pass);
    EXPECT_EQ(c.Points, 200);
    EXPECT_EQ(c.MaxGainDifference, 0.0);
    EXPECT_EQ(c.MaxPhaseDifference, 0.0);
    EXPECT_EQ(c.MaxU1Difference, 0.0);
    EXPECT_EQ(c.PeakPoint, 108);
    EXPECT_EQ(c.ReferencePeakPoint, 108);
    ASSERT_TRUE(c.ZeroCrossing && c.ReferenceZeroCrossing);
    EXPECT_NEAR(*c.ZeroCrossing, 10064.2, 0.05);
    // A reference crossing passed by the caller is taken as it is, not replaced by one
    // interpolated from the reference curve.
    EXPECT_EQ(*c.ReferenceZeroCrossing, kResonance);
}

// The comparison has teeth: the same curve against a circuit whose inductance is 1 % larger.
TEST(ResponseComparison, AOnePercentLargerInductanceFailsOnThePhaseNearResonance) {
    const TDataSeries larger = seriesRlc(0.0101);
    // The resonance falls with the square root of the inductance: 10065.8 Hz / √1.01 is 10015.9
    // Hz, about 0.5 % below the measured crossing.
    const TResponseComparison c = CompareResponses(seriesRlc(), larger, kResonance / std::sqrt(1.01));
    EXPECT_FALSE(c.Pass);
    EXPECT_GT(c.MaxPhaseDifference, 2.5);
    EXPECT_NEAR(c.MaxPhaseDifference, 3.68, 0.01);
    EXPECT_NEAR(c.MaxGainDifference, 0.39, 0.01);
    EXPECT_EQ(ComparisonSummaryLine(c),
              "compare points=200 max_dgain_db=0.392 max_dphase_deg=3.68 max_du1_pct=1.63 peak_point=108 "
              "ref_peak_point=107 f0_hz=10064.2 ref_f0_hz=10015.9 verdict=FAIL");
}

TEST(ResponseComparison, TheToolsLinesForACurveAgainstItself) {
    const TDataSeries rlc = seriesRlc();
    EXPECT_EQ(ComparisonPointLine(108, *rlc.GetPoint(108), *rlc.GetPoint(108)),
              "point=108 f_hz=10341.84 gain_db=-4.139 ref_db=-4.139 phase_deg=-21.81 ref_deg=-21.81 u1_v=4.6185 "
              "ref_u1_v=4.6185");
    EXPECT_EQ(ComparisonSummaryLine(CompareResponses(rlc, rlc, kResonance)),
              "compare points=200 max_dgain_db=0.000 max_dphase_deg=0.00 max_du1_pct=0.00 peak_point=108 "
              "ref_peak_point=108 f0_hz=10064.2 ref_f0_hz=10065.8 verdict=PASS");
    // A result that was never filled in must read as a failure: no points, peaks at -1 and no
    // crossings.
    TResponseComparison none;
    EXPECT_EQ(ComparisonSummaryLine(none),
              "compare points=0 max_dgain_db=0.000 max_dphase_deg=0.00 max_du1_pct=0.00 peak_point=-1 "
              "ref_peak_point=-1 f0_hz=none ref_f0_hz=none verdict=FAIL");
}

// The cases bracket the default limits from both sides: 0.1 dB, 1° and 1 % of the source voltage.
// Phase is compared around the circle, so 359.5° away counts as 0.5°. A NaN must fail by itself,
// since an ordinary comparison of it with a limit is false and would let it through.
TEST(ResponseComparison, EachToleranceAndEachMissingPieceFailsTheVerdict) {
    const struct {
        const char* name;
        std::function<void(TDataSeries&)> change;
        bool pass;
    } cases[] = {
        {"gain just inside", [](TDataSeries& s) { s.GetPoint(40)->Magnitude += 0.099; }, true},
        {"gain just outside", [](TDataSeries& s) { s.GetPoint(40)->Magnitude -= 0.101; }, false},
        {"phase a turn away", [](TDataSeries& s) { s.GetPoint(10)->Phase -= 359.5; }, true},
        {"phase just outside", [](TDataSeries& s) { s.GetPoint(150)->Phase += 1.01; }, false},
        {"source voltage 0.9 % high", [](TDataSeries& s) { s.GetPoint(199)->U1 *= 1.009; }, true},
        {"source voltage 1.1 % low", [](TDataSeries& s) { s.GetPoint(0)->U1 *= 0.989; }, false},
        {"a missing gain", [](TDataSeries& s) { s.GetPoint(5)->Magnitude = NAN; }, false},
        {"a missing source voltage", [](TDataSeries& s) { s.GetPoint(5)->U1 = NAN; }, false},
        // Within the gain tolerance, yet the peak moves to a point 0.15 dB below the reference's.
        {"peak at the neighbour", [](TDataSeries& s) { s.GetPoint(107)->Magnitude += 0.09; s.GetPoint(108)->Magnitude -= 0.09; }, false},
        {"no points", [](TDataSeries& s) { s = TDataSeries(); }, false},
    };
    const TDataSeries reference = seriesRlc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so one change cannot add to the next. In the neighbour case
        // point 107 rises to -4.198 dB and point 108 falls to -4.229 dB, which moves the peak.
        TDataSeries measured = reference;
        c.change(measured);
        EXPECT_EQ(CompareResponses(measured, reference, kResonance).Pass, c.pass);
    }
    // Lacks only the last point; a difference in length must fail whichever side is the shorter
    // one.
    TDataSeries shorter;
    for (int i = 0; i < 199; ++i) {
        const TData& p = *reference.GetPoint(i);
        shorter.AddPoint(p.Frequency, p.Magnitude, p.Phase, p.U1, p.U2);
    }
    EXPECT_FALSE(CompareResponses(shorter, reference, kResonance).Pass);
    EXPECT_FALSE(CompareResponses(reference, shorter, kResonance).Pass);
}

// The reference lies at -75.95 dB at point 0, at -67.88 dB at point 199 and at -4.14 dB at 108.
TEST(ResponseComparison, DeeperBandsLoosenTheLimitsOfTheirPointsOnly) {
    // Below -70 dB the limit is 3 dB with no limit on phase, below -40 dB it is 0.5 dB and 3°, and
    // above that the default 0.1 dB and 1° stay. The gain change at the resonance leaves point 108
    // at -4.249 dB, still above its neighbour's -4.288 dB, so the peak does not move.
    const struct {
        const char* name;
        std::function<void(TDataSeries&)> change;
        bool pass;
    } cases[] = {
        {"below -70 dB: 2.9 dB off", [](TDataSeries& s) { s.GetPoint(0)->Magnitude += 2.9; }, true},
        {"below -70 dB: 3.1 dB off", [](TDataSeries& s) { s.GetPoint(0)->Magnitude -= 3.1; }, false},
        {"below -70 dB: the phase is not judged", [](TDataSeries& s) { s.GetPoint(0)->Phase += 90.0; }, true},
        {"below -40 dB: 0.49 dB off", [](TDataSeries& s) { s.GetPoint(199)->Magnitude -= 0.49; }, true},
        {"below -40 dB: 0.51 dB off", [](TDataSeries& s) { s.GetPoint(199)->Magnitude += 0.51; }, false},
        {"below -40 dB: 2.9 degrees off", [](TDataSeries& s) { s.GetPoint(199)->Phase += 2.9; }, true},
        {"below -40 dB: 3.1 degrees off", [](TDataSeries& s) { s.GetPoint(199)->Phase -= 3.1; }, false},
        {"below -40 dB: a missing gain", [](TDataSeries& s) { s.GetPoint(199)->Magnitude = NAN; }, false},
        {"at the resonance: 0.11 dB off", [](TDataSeries& s) { s.GetPoint(108)->Magnitude -= 0.11; }, false},
        {"at the resonance: 1.1 degrees off", [](TDataSeries& s) { s.GetPoint(108)->Phase += 1.1; }, false},
    };
    const TDataSeries reference = seriesRlc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSeries measured = reference;
        c.change(measured);
        const TResponseComparison banded = CompareResponses(measured, reference, kResonance, BandedTolerances());
        EXPECT_EQ(banded.Pass, c.pass);
        // Each case changes one point, so a failure must count exactly that one; a missing gain
        // counts as outside too.
        EXPECT_EQ(banded.Outside, c.pass ? 0 : 1);
        // Without bands every change fails.
        EXPECT_FALSE(CompareResponses(measured, reference, kResonance).Pass);
    }
}

TEST(ResponseComparison, ACrossingAwayFromTheReferencesFails) {
    const TDataSeries rlc = seriesRlc();
    // The limit on the crossing is 0.2 % of the frequency, bracketed here by shifts of 0.19 % and
    // 0.21 %.
    EXPECT_TRUE(CompareResponses(rlc, rlc, 10064.2 * 1.0019).Pass);
    EXPECT_FALSE(CompareResponses(rlc, rlc, 10064.2 * 1.0021).Pass);
    // With absolute values the phase no longer changes sign, so the measured curve has no crossing
    // to set against the reference's.
    TDataSeries noCrossing = rlc;
    for (std::int32_t i = 0; i < noCrossing.GetCount(); ++i)
        noCrossing.GetPoint(i)->Phase = std::fabs(noCrossing.GetPoint(i)->Phase);
    EXPECT_FALSE(CompareResponses(noCrossing, rlc, kResonance).Pass);
}

// A flat curve has no resonance: its peak may be anywhere, and a crossing of the measured phase
// through the reference's 0° is not judged.
TEST(ResponseComparison, AFlatReferenceJudgesNeitherPeakNorCrossing) {
    TDataSeries reference;
    TDataSeries measured;
    for (int i = 0; i < 20; ++i) {
        const double f = 100.0 * (i + 1);
        reference.AddPoint(f, -20.0, 0.0, 7.0, 0.7);
        // Runs through -0.01, 0 and 0.01, well inside the limits. The phase thus crosses zero at
        // 200 Hz, and the highest gain first appears at point 2.
        const double wobble = (i % 3 - 1) * 0.01;
        measured.AddPoint(f, -20.0 + wobble, wobble, 7.0, 0.7);
    }
    // No crossing is passed, so it has to come from the reference's own phase, which is 0°
    // throughout and has no change of sign.
    const TResponseComparison c = CompareResponses(measured, reference);
    EXPECT_TRUE(c.Pass);
    EXPECT_FALSE(c.ReferenceZeroCrossing);
    EXPECT_TRUE(c.ZeroCrossing);
    EXPECT_NE(c.PeakPoint, c.ReferencePeakPoint);
}

// Halfway from 100 Hz to 1000 Hz in lg f is 10^2.5, about 316.2 Hz, not 550 Hz. A jump from 170°
// to -170° is a 20° step through the seam rather than a fall through zero. Points at exactly 0°
// count only when the sign differs on both sides, and the lowest crossing wins.
TEST(ResponseComparison, PhaseZeroCrossingInterpolatesOverLgFAndSkipsTheSeam) {
    const struct {
        const char* name;
        std::vector<std::pair<double, double>> points;  // hertz, degrees
        std::optional<double> crossing;
    } cases[] = {
        {"falling, halfway in lg f", {{100, 10}, {1000, -10}}, std::sqrt(1e5)},
        {"rising, a quarter of the way", {{100, -5}, {10000, 15}}, std::pow(10.0, 2.5)},
        {"the seam is no crossing", {{100, 170}, {200, -170}, {300, -160}}, std::nullopt},
        {"a point at 0 between two signs", {{100, 5}, {200, 0}, {300, -5}}, 200.0},
        {"0 then the same sign", {{100, 0}, {200, 0}, {300, 4}, {400, 1}}, std::nullopt},
        {"the first of two", {{100, 1}, {200, -1}, {300, 1}}, std::sqrt(2e4)},
        {"one point", {{100, -3}}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSeries s;
        for (const auto& [hertz, degrees] : c.points)
            s.AddPoint(hertz, 0.0, degrees, 1.0, 1.0);
        const std::optional<double> crossing = PhaseZeroCrossing(s);
        ASSERT_EQ(crossing.has_value(), c.crossing.has_value());
        if (crossing) {
            EXPECT_NEAR(*crossing, *c.crossing, 1e-9 * *c.crossing);
        }
    }
}

}  // namespace
