/*
 * Checks how a calibration corrects measured points, by interpolation along a run and by index,
 * and how a zero calibration takes over and recognises a sweep configuration. Most correction
 * tests feed a neutral point through the calibration and compare the result with the calibration
 * values that should have applied. The cursor inside TCalibrationData carries over from one
 * Correct call to the next, so the order of the frequencies in a run is part of what is tested.
 * The zero calibration tests start from one two-stage configuration and vary it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/calibration/calibrationdata.h"
#include "core/document/measconfig.h"
#include "core/calibration/zerocalibrationdata.h"

namespace {

// Half of 11 V peak to peak is a 5.5 V peak, and 5.5 / √2 = 11 · √2 / 4, about 3.889 V.
const double kRms11 = 11.0 * std::sqrt(2.0) / 4.0;

// A measured point at 0 dB, 0° and 1 V on both channels, so that the corrected values are the
// calibration's own (negated gain and phase, RMS over calibration voltage).
TData measured(double frequency) {
    // Magnitude, Phase, U1 and U2 keep TData's defaults, which expectCorrection relies on as 0, 0,
    // 1 and 1.
    TData p;
    p.Frequency = frequency;
    return p;
}

// The intervals are 2.5 and 12.5 Hz wide and all four values change over the second one, U2
// downwards, so a wrong interval or fraction shows in the result.
TCalibrationData calibrationAt10_12_5_25() {
    TCalibrationData cal;
    cal.Amplitude = 11.0;
    cal.AddPoint(10.0, 1.0, 10.0, 2.0, 4.0);
    cal.AddPoint(12.5, 2.0, 20.0, 2.0, 4.0);
    cal.AddPoint(25.0, 4.5, 45.0, 7.0, 1.5);
    return cal;
}

// When corrected is false the four calibration values are not looked at; the runs below fill them
// with zeros.
struct Expected {
    double frequency;
    bool corrected;
    double magnitude, phase, u1Cal, u2Cal;  // the calibration values that should apply
};

// An uncorrected point must be untouched, so it is compared exactly. Corrected values come from
// arithmetic and may differ by a few units in the last place.
void expectCorrection(const TData& p, const Expected& e) {
    SCOPED_TRACE(testing::Message() << e.frequency << " Hz");
    if (!e.corrected) {
        EXPECT_EQ(p.Magnitude, 0.0);
        EXPECT_EQ(p.Phase, 0.0);
        EXPECT_EQ(p.U1, 1.0);
        EXPECT_EQ(p.U2, 1.0);
        return;
    }
    EXPECT_DOUBLE_EQ(p.Magnitude, -e.magnitude);
    EXPECT_DOUBLE_EQ(p.Phase, -e.phase);
    EXPECT_DOUBLE_EQ(p.U1, kRms11 / e.u1Cal);
    EXPECT_DOUBLE_EQ(p.U2, kRms11 / e.u2Cal);
}

// The cursor is not reset here, neither before the run nor between its points; a second call on
// the same calibration continues where the first one stopped.
void runAndExpect(TCalibrationData& cal, const std::vector<Expected>& run) {
    for (const Expected& e : run) {
        TData p = measured(e.frequency);
        cal.Correct(p, e.frequency);
        expectCorrection(p, e);
    }
}

}  // namespace

TEST(CalibrationCorrect, InterpolatesAlongOneRunWhoseCursorNeverMovesBack) {
    TCalibrationData cal = calibrationAt10_12_5_25();
    runAndExpect(cal, {
                          {10.0, true, 1.0, 10.0, 2.0, 4.0},
                          // 60 % of the way from 12.5 to 25 Hz.
                          {20.0, true, 3.5, 35.0, 5.0, 2.5},
                          // Below the interval the cursor has reached.
                          {11.0, false, 0, 0, 0, 0},
                          // Above the last calibration point.
                          {30.0, false, 0, 0, 0, 0},
                      });
}

// 12.5 Hz comes twice because an equal frequency must not count as going back, and 25 Hz shows
// that the last calibration point itself is still in range.
TEST(CalibrationCorrect, PointsAtCalibrationFrequenciesTakeThoseValues) {
    TCalibrationData cal = calibrationAt10_12_5_25();
    runAndExpect(cal, {
                          {10.0, true, 1.0, 10.0, 2.0, 4.0},
                          {12.5, true, 2.0, 20.0, 2.0, 4.0},
                          {12.5, true, 2.0, 20.0, 2.0, 4.0},
                          {25.0, true, 4.5, 45.0, 7.0, 1.5},
                      });
}

TEST(CalibrationCorrect, ResetCursorStartsTheSearchOver) {
    TCalibrationData cal = calibrationAt10_12_5_25();
    runAndExpect(cal, {{20.0, true, 3.5, 35.0, 5.0, 2.5}, {11.0, false, 0, 0, 0, 0}});
    cal.ResetCursor();
    // 40 % of the way from 10 to 12.5 Hz.
    runAndExpect(cal, {{11.0, true, 1.4, 14.0, 2.0, 4.0}});
}

// A frequency below the first point must not move the cursor, or the 10 Hz point after it would be
// lost too.
TEST(CalibrationCorrect, BelowTheFirstCalibrationPointNothingChanges) {
    TCalibrationData cal = calibrationAt10_12_5_25();
    runAndExpect(cal, {{5.0, false, 0, 0, 0, 0}, {10.0, true, 1.0, 10.0, 2.0, 4.0}});
}

TEST(CalibrationCorrect, WithFewerThanTwoPointsNothingIsRead) {
    TCalibrationData cal;
    cal.Amplitude = 11.0;
    runAndExpect(cal, {{10.0, false, 0, 0, 0, 0}});
    cal.AddPoint(10.0, 1.0, 10.0, 2.0, 4.0);
    runAndExpect(cal, {{10.0, false, 0, 0, 0, 0}, {20.0, false, 0, 0, 0, 0}});
}

// Clearing Series directly leaves the cursor on the second interval, whose upper end would be
// point 2, while the new series has only points 0 and 1. 20 Hz lies between them, so a fresh
// search would have corrected it; the stale one must leave the point alone.
TEST(CalibrationCorrect, AStaleCursorAfterTheSeriesShrankReadsNothing) {
    TCalibrationData cal = calibrationAt10_12_5_25();
    runAndExpect(cal, {{20.0, true, 3.5, 35.0, 5.0, 2.5}});
    cal.Series.Clear();
    cal.AddPoint(10.0, 1.0, 10.0, 2.0, 4.0);
    cal.AddPoint(30.0, 1.0, 10.0, 2.0, 4.0);
    runAndExpect(cal, {{20.0, false, 0, 0, 0, 0}});
}

// The first interval has zero width, so the plain fraction would be 0 / 0, which is NaN and would
// spread into all four values.
TEST(CalibrationCorrect, TwoCalibrationPointsAtOneFrequencyGiveTheFirstNotNaN) {
    TCalibrationData cal;
    cal.Amplitude = 11.0;
    cal.AddPoint(10.0, 1.0, 10.0, 2.0, 4.0);
    cal.AddPoint(10.0, 3.0, 30.0, 6.0, 8.0);
    cal.AddPoint(20.0, 5.0, 50.0, 8.0, 8.0);
    runAndExpect(cal, {{10.0, true, 1.0, 10.0, 2.0, 4.0}});
}

// The comparison is exact, so the scale factor has to come out as exactly 1. Multiplying the
// voltage by the RMS value first and dividing afterwards could change its last bit.
TEST(CalibrationCorrect, ACalibrationAtTheAmplitudesRmsValueLeavesVoltagesUnchanged) {
    TCalibrationData cal;
    cal.Amplitude = 11.0;
    cal.AddPoint(10.0, 0.0, 0.0, kRms11, kRms11);
    cal.AddPoint(20.0, 0.0, 0.0, kRms11, kRms11);
    for (const double u : {1e-6, 0.1, 0.3, 3.7, 7.77777, 1234.5}) {
        TData p = measured(15.0);
        p.U1 = u;
        p.U2 = u / 3.0;
        cal.ResetCursor();
        cal.Correct(p, 15.0);
        EXPECT_EQ(p.U1, u);
        EXPECT_EQ(p.U2, u / 3.0);
        // This corrects the already corrected point once more, which must again change nothing.
        cal.CorrectByIndex(1, p);
        EXPECT_EQ(p.U1, u);
        EXPECT_EQ(p.U2, u / 3.0);
    }
}

// 20 Hz lies between points 1 and 2, yet the values of point 2 apply unmixed: the frequency plays
// no part here.
TEST(CalibrationCorrectByIndex, UsesThatPointWithoutInterpolation) {
    TCalibrationData cal = calibrationAt10_12_5_25();
    TData p = measured(20.0);
    cal.CorrectByIndex(2, p);
    expectCorrection(p, {20.0, true, 4.5, 45.0, 7.0, 1.5});
}

// 2 V peak to peak is a 1 V peak, so the RMS value is √2 / 2, about 0.707 V; divided by 0.5 and
// 0.25 it gives about 1.414 and 2.828.
TEST(CalibrationCorrectByIndex, UsesItsOwnAmplitude) {
    TCalibrationData cal;
    cal.Amplitude = 2.0;
    cal.AddPoint(10.0, 0.0, 0.0, 0.5, 0.25);
    TData p = measured(10.0);
    cal.CorrectByIndex(0, p);
    EXPECT_DOUBLE_EQ(p.U1, std::sqrt(2.0) / 2.0 / 0.5);
    EXPECT_DOUBLE_EQ(p.U2, std::sqrt(2.0) / 2.0 / 0.25);
}

TEST(CalibrationCorrectByIndex, IndexesOutsideTheCalibrationLeaveThePoint) {
    TCalibrationData cal = calibrationAt10_12_5_25();
    // 3 is the point count, one past the last index. The largest integer would overflow a check
    // that adds 1 to the index.
    for (const std::int32_t index : {-1, 3, std::numeric_limits<std::int32_t>::max()}) {
        TData p = measured(20.0);
        cal.CorrectByIndex(index, p);
        expectCorrection(p, {20.0, false, 0, 0, 0, 0});
    }
}

// 170 - (-170) = 340 wraps to -20, and -340 wraps to 20. Differences of exactly 180 and -180 both
// stay as they are. The two calibration points share one phase, so interpolating at 15 Hz must
// give the same result as using index 0.
TEST(CalibrationCorrect, PhaseIsWrappedAfterSubtracting) {
    struct Case {
        double measuredPhase, calibrationPhase, expected;
    };
    for (const Case c : {Case{170.0, -170.0, -20.0}, Case{-170.0, 170.0, 20.0}, Case{90.0, -90.0, 180.0},
                         Case{-90.0, 90.0, -180.0}, Case{10.0, 30.0, -20.0}}) {
        TCalibrationData cal;
        cal.Amplitude = 11.0;
        cal.AddPoint(10.0, 0.0, c.calibrationPhase, 1.0, 1.0);
        cal.AddPoint(20.0, 0.0, c.calibrationPhase, 1.0, 1.0);
        TData byIndex = measured(10.0);
        byIndex.Phase = c.measuredPhase;
        TData interpolated = byIndex;
        cal.CorrectByIndex(0, byIndex);
        cal.Correct(interpolated, 15.0);
        EXPECT_DOUBLE_EQ(byIndex.Phase, c.expected) << c.measuredPhase << " - " << c.calibrationPhase;
        EXPECT_DOUBLE_EQ(interpolated.Phase, c.expected) << c.measuredPhase << " - " << c.calibrationPhase;
    }
}

// -6.0206 dB is a voltage ratio of one half, at which the impedance equals the termination itself:
// 50 Ω at first, 1 MΩ after the switch. Both points are equal, so smoothing cannot shift the
// values.
TEST(CalibrationSeries, SmoothingAndImpedanceUseTheCalibrationsOwnTermination) {
    TCalibrationData cal;
    cal.AddPoint(10.0, -6.0205999132796239, 0.0, 1.0, 1.0);
    cal.AddPoint(20.0, -6.0205999132796239, 0.0, 1.0, 1.0);
    cal.Smooth(1);
    cal.CalcImpedance();
    EXPECT_NEAR(cal.GetPoint(0)->Impedance, 50.0, 1e-9);
    cal.InputImpedance = 0;
    cal.CalcImpedance();
    EXPECT_NEAR(cal.GetPoint(0)->Impedance, 1e6, 1e-3);
}

namespace {

// The stages differ in range, spacing and point count, so a mix-up between them would show.
// Voltage and InputImpedance differ from TCalibrationData's initial 0.0 and 1, which makes a
// missed copy visible.
TMeasConfig twoStageConfig() {
    TMeasConfig config;
    config.SetStages({{10.0, 1000.0, 1, 3}, {1000.0, 1e5, 0, 11}});
    config.Voltage = 10.0;
    config.InputImpedance = 0;
    return config;
}

}  // namespace

TEST(ZeroCalibration, AssignConfigTakesTheSweepVoltageAndTerminationAndClearsThePoints) {
    TZeroCalibrationData zero;
    zero.AddPoint(10.0, 0.0, 0.0, 1.0, 1.0);
    const TMeasConfig config = twoStageConfig();
    zero.AssignConfig(config);
    EXPECT_EQ(zero.GetCount(), 0);
    EXPECT_EQ(zero.GetStageCount(), 2);
    EXPECT_EQ(zero.Stages, config.Stages);
    EXPECT_EQ(zero.Amplitude, 10.0);
    EXPECT_EQ(zero.InputImpedance, 0);
}

TEST(ZeroCalibration, MatchesConfigOnlyForTheSameSweepAndVoltage) {
    struct Case {
        const char* change;
        void (*apply)(TMeasConfig&);
        bool matches;
    };
    // Frequencies match within a relative tolerance: a deviation of 1e-13 must pass and one of
    // 1e-9 must fail. The termination is copied by AssignConfig but takes no part in the match.
    const Case cases[] = {
        {"nothing", [](TMeasConfig&) {}, true},
        {"notes and terminals",
         [](TMeasConfig& c) {
             c.Notes = {"x"};
             c.SourceConnected = "H1";
         },
         true},
        {"input impedance", [](TMeasConfig& c) { c.InputImpedance = 1; }, true},
        {"start within 1e-13", [](TMeasConfig& c) { c.Stages[1].StartFrequency *= 1 + 1e-13; }, true},
        {"stop within 1e-13", [](TMeasConfig& c) { c.Stages[0].StopFrequency *= 1 - 1e-13; }, true},
        {"only the voltage", [](TMeasConfig& c) { c.Voltage = 10.5; }, false},
        {"start by 1e-9", [](TMeasConfig& c) { c.Stages[1].StartFrequency *= 1 + 1e-9; }, false},
        {"stop by 1e-9", [](TMeasConfig& c) { c.Stages[1].StopFrequency *= 1 + 1e-9; }, false},
        {"spacing", [](TMeasConfig& c) { c.Stages[0].SweepModeLog = 0; }, false},
        {"points", [](TMeasConfig& c) { c.Stages[1].PointsPerSweep = 12; }, false},
        {"a stage more",
         [](TMeasConfig& c) {
             c.Stages.push_back({1e5, 1e6, 1, 5});
         },
         false},
        {"a stage less", [](TMeasConfig& c) { c.Stages.pop_back(); }, false},
        {"no stages", [](TMeasConfig& c) { c.Stages.clear(); }, false},
    };
    TZeroCalibrationData zero;
    zero.AssignConfig(twoStageConfig());
    for (const Case& c : cases) {
        // A fresh configuration for each case keeps the changes from adding up.
        TMeasConfig config = twoStageConfig();
        c.apply(config);
        EXPECT_EQ(zero.MatchesConfig(config), c.matches) << c.change;
    }
}
