/*
 * Tests how a TCurveArray compares two curves. PrepareCompData brings both onto one frequency grid
 * over their common range, CalcDifference stores the first curve minus the second in another slot,
 * and CalcBandCorrelation rates their likeness for separate frequency bands. Input that cannot be
 * compared must give false and leave an earlier result as it was, which the tests prove with
 * marker values set beforehand. The last tests cover the frequency bounds, the defaults of a new
 * slot and the titles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "core/analysis/curvearray.h"
#include "core/analysis/tests/curve_fixture.h"

namespace {

const TSweepStage kWide = LogStage(10.0, 2e6, 1000);

// First and Second are the set-ups of the two curves; the remaining fields describe the grid
// expected from them.
struct TGridCase {
    const char* Name;
    std::vector<TSweepStage> First;
    std::vector<TSweepStage> Second;
    std::size_t Points;
    bool Logarithmic;
    double Start;
    double Stop;
};

void PrintTo(const TGridCase& c, std::ostream* os) {
    *os << c.Name;
}

class CommonGridTest : public testing::TestWithParam<TGridCase> {};

TEST_P(CommonGridTest, SpansTheCommonRangeWithTheLargerCount) {
    const TGridCase& grid = GetParam();
    TCurveArray curves;
    PutCurve(curves, 1, MakeCurve(grid.First));
    PutCurve(curves, 2, MakeCurve(grid.Second));
    TCompData data;
    ASSERT_TRUE(curves.PrepareCompData(1, 2, data));
    ASSERT_EQ(data.Frequency.size(), grid.Points);
    // The tolerance is a share of the frequency, because the ends of the grids range from 10 Hz to
    // 2 MHz.
    EXPECT_NEAR(data.Frequency.front(), grid.Start, grid.Start * 1e-9);
    EXPECT_NEAR(data.Frequency.back(), grid.Stop, grid.Stop * 1e-9);
    EXPECT_TRUE(EvenlySpaced(data.Frequency, grid.Logarithmic));
    // Index 0 holds the first curve's values and index 1 the second's. Both must be as long as the
    // grid, so that they can be subtracted element by element.
    for (const auto* values : {&data.Magnitude, &data.Phase, &data.Impedance, &data.Admittance, &data.Ratio}) {
        EXPECT_EQ((*values)[0].size(), grid.Points);
        EXPECT_EQ((*values)[1].size(), grid.Points);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sweeps, CommonGridTest,
    testing::Values(
        TGridCase{"LogarithmicTakesTheLargerCount", {LogStage(10, 2e6, 800)}, {kWide}, 1000, true, 10, 2e6},
        // (lg 1e5 - lg 1e3) / (lg 2e5 - lg 100) x 59 = 35.7 against 100 linear points.
        TGridCase{"LinearWithMixedIsLinear",
                  {LinStage(1000, 100000, 100)},
                  {LogStage(100, 1000, 10), LinStage(1000, 200000, 50)},
                  100,
                  false,
                  1000,
                  100000},
        TGridCase{"MixedWithMixedIsLogarithmic",
                  {LogStage(100, 1000, 10), LinStage(1000, 200000, 50)},
                  {LinStage(100, 1000, 10), LogStage(1000, 200000, 50)},
                  59,
                  true,
                  100,
                  200000},
        TGridCase{"LinearWithLinearIsLinear", {LinStage(0, 1000, 11)}, {LinStage(500, 2000, 16)}, 6, false, 500, 1000}),
    [](const testing::TestParamInfo<TGridCase>& info) { return std::string(info.param.Name); });

// A second curve whose first point lies a share of its frequency above the grid's first point.
double firstValueWithOffset(double share) {
    const std::vector<TSweepStage> sweep = {LogStage(10, 1000, 3)};
    TCurveArray curves;
    PutCurve(curves, 1, MakeCurve(sweep));
    // The set-up still starts at 10 Hz, so the grid does too, and its first point falls just below
    // the first point of this curve.
    PutCurve(curves, 2, MakeCurve(sweep, {10.0 * (1 + share), 100.0, 1000.0}));
    TCompData data;
    // An ASSERT cannot be used in a function that returns a value. If the call fails and leaves no
    // values, at(0) throws instead of reading past the end.
    EXPECT_TRUE(curves.PrepareCompData(1, 2, data));
    return data.Magnitude[1].at(0);
}

TEST(CommonGrid, AGridPointJustBelowACurveTakesItsValueWithinTheTolerance) {
    // With a share of 5e-6 the curve starts at 10.00005 Hz and the grid point at 10 Hz takes its
    // -20 dB. With 2e-5 it starts at 10.0002 Hz, which is too far, and the value is 0. The
    // tolerance lies between these two shares.
    EXPECT_NEAR(firstValueWithOffset(5e-6), -20.0, 1e-9);
    EXPECT_EQ(firstValueWithOffset(2e-5), 0.0);
}

class DifferenceTest : public testing::Test {
  protected:
    const std::vector<TSweepStage> sweep = {LogStage(10, 1e6, 21)};
    TCurveArray curves;

    // Fills the sources before a test calls CalcDifference. The order matters for the sign: slot 3
    // becomes slot 1 minus slot 2.
    void put(const TCurveShape& first, const TCurveShape& second) {
        PutCurve(curves, 1, MakeCurve(sweep, first));
        PutCurve(curves, 2, MakeCurve(sweep, second));
        curves.SetUsed(3, true);
        curves.SetCurveType(3, TCurveType::Difference);
        curves.SetSources(3, 1, 2);
    }
    const TDataSeries& result() const { return curves.GetResult(3); }
};

TEST_F(DifferenceTest, OfACurveWithItselfIsZeroInAllFiveQuantities) {
    const TCurveShape shape{[](int i, double) { return -30.0 + i; }, [](int i, double) { return 5.0 * i - 60; }};
    put(shape, shape);
    ASSERT_TRUE(curves.CalcDifference(3));
    ASSERT_EQ(result().GetCount(), 21);
    for (std::int32_t k = 0; k < result().GetCount(); ++k) {
        const TData& point = *result().GetPoint(k);
        // Exact equality is right here, as both curves go through the same interpolation and a
        // finite number minus itself is exactly zero.
        EXPECT_EQ(point.ProcessedMagnitude, 0.0);
        EXPECT_EQ(point.ProcessedPhase, 0.0);
        EXPECT_EQ(point.Impedance, 0.0);
        EXPECT_EQ(point.Admittance, 0.0);
        EXPECT_EQ(point.Ratio, 0.0);
        EXPECT_EQ(point.Magnitude, 0.0);  // raw fields keep their defaults
        EXPECT_EQ(point.U1, 1.0);
    }
}

TEST_F(DifferenceTest, PhaseIsWrappedIntoAHalfTurn) {
    // 179 - (-179) is 358 degrees, which is wrapped to -2. Subtracting in the other order would
    // give +2.
    put({.Phase = [](int, double) { return 179.0; }}, {.Phase = [](int, double) { return -179.0; }});
    ASSERT_TRUE(curves.CalcDifference(3));
    for (std::int32_t k = 0; k < result().GetCount(); ++k)
        EXPECT_NEAR(result().GetPoint(k)->ProcessedPhase, -2.0, 1e-9);
}

TEST_F(DifferenceTest, AMissingAdmittanceGapsOnlyTheGridPointsTakenFromThatPoint) {
    // +1 dB gives a negative impedance, hence no admittance, at point 5 of the second curve.
    put({}, {.Magnitude = [](int i, double) { return i == 5 ? 1.0 : -20.0; }});
    // Makes sure that the shape really produced a missing admittance; without one the test would
    // prove nothing.
    ASSERT_TRUE(std::isnan(curves.GetMeasurement(2).GetPoint(5)->Admittance));
    ASSERT_TRUE(curves.CalcDifference(3));
    // A grid point is interpolated from both of its neighbours, so one missing value reaches two
    // grid points, here 5 and 6. The magnitude has no gap and must stay finite throughout.
    std::set<std::int32_t> gaps;
    for (std::int32_t k = 0; k < result().GetCount(); ++k) {
        const TData& point = *result().GetPoint(k);
        if (std::isnan(point.Admittance))
            gaps.insert(k);
        EXPECT_TRUE(std::isfinite(point.ProcessedMagnitude));
    }
    // Grid point k lies between points k - 1 and k.
    EXPECT_EQ(gaps, (std::set<std::int32_t>{5, 6}));
}

TEST_F(DifferenceTest, CurvesThatOnlyTouchGiveAnEmptyResult) {
    // The curves have just 1000 Hz in common. This counts as a success with nothing to show,
    // unlike ranges that do not meet, which fail in the InvertedRange case.
    PutCurve(curves, 1, MakeCurve({LogStage(10, 1000, 10)}));
    PutCurve(curves, 2, MakeCurve({LogStage(1000, 1e5, 10)}));
    curves.SetCurveType(3, TCurveType::Difference);
    curves.SetSources(3, 1, 2);
    // The point added here must be gone afterwards, which shows that the empty result replaces the
    // earlier one.
    curves.GetResult(3).AddEmptyPoint();
    EXPECT_TRUE(curves.CalcDifference(3));
    EXPECT_EQ(result().GetCount(), 0);
}

struct TFailureCase {
    const char* Name;
    TMeasurementData First;
    TMeasurementData Second;
};

void PrintTo(const TFailureCase& c, std::ostream* os) {
    *os << c.Name;
}

// Takes the measurement by value, so the caller's curve stays unchanged, and picks the field
// through a pointer to member. The index must be that of an existing point, as the returned
// pointer is used unchecked.
TMeasurementData withPoint(TMeasurementData measurement, std::int32_t index, double TData::*field, double value) {
    measurement.GetPoint(index)->*field = value;
    return measurement;
}

class FailedComparisonTest : public testing::TestWithParam<TFailureCase> {};

// The design relied on floating-point exceptions here; every such case must answer false and
// leave the result alone.
TEST_P(FailedComparisonTest, AnswersFalseAndKeepsTheResult) {
    TCurveArray curves;
    PutCurve(curves, 1, GetParam().First);
    PutCurve(curves, 2, GetParam().Second);
    curves.SetCurveType(3, TCurveType::Difference);
    curves.SetSources(3, 1, 2);
    // The point at 42 Hz stands for an earlier result that the failing calls must keep.
    curves.GetResult(3).AddPoint(42.0, 1.0, 2.0, 3.0, 4.0);
    TCompData data;
    // The grid, the difference and the band correlation are asked in turn, since each of them has
    // to refuse the same input.
    EXPECT_FALSE(curves.PrepareCompData(1, 2, data));
    EXPECT_FALSE(curves.CalcDifference(3));
    ASSERT_EQ(curves.GetResult(3).GetCount(), 1);
    EXPECT_EQ(curves.GetResult(3).GetPoint(0)->Frequency, 42.0);
    TBandFactors bands;
    EXPECT_FALSE(curves.CalcBandCorrelation(1, 2, bands));
}

const std::vector<TSweepStage> kDecades = {LogStage(10, 1e6, 5)};

// The cases break the grid or the interpolation in different ways. In InvertedRange the common
// range would run from 1000 Hz down to 100 Hz. A start of zero or below has no logarithm. Two
// points at 10 Hz leave an interval of width zero to interpolate across. In MagnitudeNotGiven a
// single NaN among five points is enough.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedComparisonTest,
    testing::Values(
        TFailureCase{"OnePoint", MakeCurve(kDecades), MakeCurve(kDecades, {1000.0})},
        TFailureCase{"InvertedRange", MakeCurve({LogStage(10, 100, 5)}), MakeCurve({LogStage(1000, 1e4, 5)})},
        // 1 of 5 points per decade against 1 of 2 in the second: a grid of one point.
        TFailureCase{"GridOfOnePoint", MakeCurve({LogStage(10, 1e6, 5)}), MakeCurve({LogStage(1e5, 1e7, 2)})},
        TFailureCase{"ZeroOnALogarithmicGrid", MakeCurve({LogStage(0, 1000, 5)}), MakeCurve({LogStage(0, 1000, 5)})},
        TFailureCase{"NegativeOnALogarithmicGrid", MakeCurve({LogStage(-10, 1000, 5)}, {-10.0, 1.0, 10.0, 100.0, 1000.0}),
                     MakeCurve({LogStage(-10, 1000, 5)}, {-10.0, 1.0, 10.0, 100.0, 1000.0})},
        TFailureCase{"StopEqualsStartInItsOwnSweep", MakeCurve({LinStage(100, 100, 5)}, {100.0, 100.0}),
                     MakeCurve({LinStage(100, 100, 5)}, {100.0, 100.0})},
        TFailureCase{"TwoPointsAtOneFrequency", MakeCurve(kDecades, {10.0, 10.0, 1e3, 1e4, 1e6}), MakeCurve(kDecades)},
        TFailureCase{"MagnitudeNotGiven",
                     withPoint(MakeCurve(kDecades), 2, &TData::ProcessedMagnitude, std::numeric_limits<double>::quiet_NaN()),
                     MakeCurve(kDecades)},
        TFailureCase{"SetUpWithoutStages", MakeCurve({}, {10.0, 100.0}), MakeCurve(kDecades)}),
    [](const testing::TestParamInfo<TFailureCase>& info) { return std::string(info.param.Name); });

TEST(Difference, OfASourceThatIsNoSlotFails) {
    TCurveArray curves;
    PutCurve(curves, 1, MakeCurve(kDecades));
    // Slots run from 1 to 10, so 11 and 0 are the nearest numbers outside. One is tried as the
    // second source and the other as the first.
    curves.SetSources(3, 1, 11);
    EXPECT_FALSE(curves.CalcDifference(3));
    curves.SetSources(3, 0, 1);
    EXPECT_FALSE(curves.CalcDifference(3));
}

TEST(Difference, ThatOverflowsFails) {
    TCurveArray curves;
    // Both magnitudes are finite, but 1e308 - (-1e308) is 2e308 and exceeds the largest double of
    // about 1.8e308.
    PutCurve(curves, 1, MakeCurve(kDecades, {.Magnitude = [](int, double) { return 1e308; }}));
    PutCurve(curves, 2, MakeCurve(kDecades, {.Magnitude = [](int, double) { return -1e308; }}));
    curves.SetSources(3, 1, 2);
    EXPECT_FALSE(curves.CalcDifference(3));
}

class BandCorrelationTest : public testing::Test {
  protected:
    TCurveArray curves;
    TBandFactors bands;

    // Overwrites slots 1 and 2 and passes on the answer of CalcBandCorrelation. The factors land
    // in the fixture's bands, so a test can preset them and see whether a failure changed them.
    bool compare(const std::vector<TSweepStage>& sweep, const TCurveShape& first, const TCurveShape& second) {
        PutCurve(curves, 1, MakeCurve(sweep, first));
        PutCurve(curves, 2, MakeCurve(sweep, second));
        return curves.CalcBandCorrelation(1, 2, bands);
    }
};

// The magnitude swings between -35 and -5 dB and depends on the frequency, not on the point's
// index. It stays below 0 dB, where a curve would lose its admittance.
const TCurveShape kResonances{[](int, double f) { return -20.0 + 15.0 * std::sin(std::log(f) * 3.0); }};

TEST_F(BandCorrelationTest, IdenticalCurvesCorrelateFullyInEveryBand) {
    ASSERT_TRUE(compare({LogStage(10, 2e6, 1000)}, kResonances, kResonances));
    for (const TBandFactor& band : bands) {
        EXPECT_GT(band.Count, 0);
        // R behaves like -log10(1 - r) for a correlation coefficient r. With r = 1 that would be
        // infinite, so full correlation is expressed as exactly 10.
        EXPECT_EQ(band.R, 10.0);
    }
}

TEST_F(BandCorrelationTest, AMirroredCurveCorrelatesNegatively) {
    // Reflects the curve about -20 dB: -5 becomes -35 and the reverse. The coefficient is then -1,
    // and -log10(1 + 1) gives about -0.301.
    const TCurveShape mirror{[](int i, double f) { return -40.0 - kResonances.Magnitude(i, f); }};
    ASSERT_TRUE(compare({LogStage(10, 2e6, 1000)}, kResonances, mirror));
    for (const TBandFactor& band : bands)
        EXPECT_NEAR(band.R, -std::log10(2.0), 1e-9);
}

TEST_F(BandCorrelationTest, ABandBeyondTheSweepIsEmptyAndCountsAsCorrelated) {
    // Seven repeating levels have little to do with the resonances, so band 0 must fall below the
    // value for full correlation.
    const TCurveShape other{[](int i, double) { return -20.0 - (i % 7); }};
    ASSERT_TRUE(compare({LogStage(10, 500000, 400)}, kResonances, other));
    EXPECT_GT(bands[0].Count, 0);
    EXPECT_LT(bands[0].R, 10.0);
    // The sweep ends at 500 kHz and puts no grid point into this band. Its R of 10 looks like full
    // correlation, so Count is needed to tell the two apart.
    EXPECT_EQ(bands[2].Count, 0);
    EXPECT_EQ(bands[2].R, 10.0);
}

TEST_F(BandCorrelationTest, AGridPointOnAnInnerEdgeBelongsToBothBands) {
    // 50 kHz to 150 kHz in steps of 1 kHz: point 50 lies exactly on 100 kHz.
    ASSERT_TRUE(compare({LinStage(50000, 150000, 101)}, kResonances, kResonances));
    // Points 0 to 50 fall into the first band and points 50 to 100 into the second. The counts add
    // up to 102 for 101 points because point 50 is counted twice.
    EXPECT_EQ(bands[0].Count, 51);
    EXPECT_EQ(bands[1].Count, 51);
    EXPECT_EQ(bands[2].Count, 0);
}

TEST_F(BandCorrelationTest, AConstantCurveCountsAsCorrelated) {
    // The default shape has a constant magnitude and so no variance, which would turn the
    // coefficient into 0 / 0. Such a band is given the value for full correlation.
    ASSERT_TRUE(compare({LogStage(10, 2e6, 500)}, kResonances, {}));
    for (const TBandFactor& band : bands)
        EXPECT_EQ(band.R, 10.0);
}

TEST_F(BandCorrelationTest, SumsThatOverflowFail) {
    // Each value is still a finite double, but sums of its squares are not.
    const TCurveShape huge{[](int i, double) { return i % 2 ? 1.7e308 : -1.7e308; }};
    // A count of -1 cannot come from a calculation, so finding it again shows that the failed call
    // did not write to the bands.
    bands[0].Count = -1;
    EXPECT_FALSE(compare({LogStage(10, 2e6, 500)}, huge, kResonances));
    EXPECT_EQ(bands[0].Count, -1);
}

TEST(FrequencyBounds, WithoutUsedSlotsAreTenHertzAndTenMegahertz) {
    TCurveArray curves;
    EXPECT_EQ(curves.GetMinStartFrequency(), 10.0);
    EXPECT_EQ(curves.GetMaxStopFrequency(), 1e7);
    // The lowest start comes from slot 4 and the highest stop from slot 6. The bounds enclose the
    // used curves together, unlike the common range of a comparison.
    PutCurve(curves, 4, MakeCurve({LogStage(20, 1000, 5)}));
    PutCurve(curves, 6, MakeCurve({LogStage(100, 5e6, 5)}));
    EXPECT_EQ(curves.GetMinStartFrequency(), 20.0);
    EXPECT_EQ(curves.GetMaxStopFrequency(), 5e6);
}

TEST(CurveSlots, NewSlotsHoldTheDefaultsAndMeasurementCurvesCopyTheirData) {
    TCurveArray curves;
    EXPECT_EQ(curves.GetUsedCount(), 0);
    EXPECT_FALSE(curves.IsUsed(1));
    EXPECT_EQ(curves.GetCurveType(10), TCurveType::Measurement);
    // The index is the display number, so this table needs an entry for each display up to
    // kCurveDisplayCount.
    const double limits[] = {5.0, 10.0, 1.0, 0.01, 0.01};
    for (std::int32_t d = 0; d < kCurveDisplayCount; ++d) {
        EXPECT_FALSE(curves.GetLimitFlag(1, d));
        EXPECT_EQ(curves.GetLimitValue(1, d), limits[d]);
    }
    EXPECT_EQ(curves.GetMeasurement(1).Config.GetStartFrequency(), TMeasConfig().GetStartFrequency());
    EXPECT_THROW(curves.GetCurve(0), std::out_of_range);
    EXPECT_THROW(curves.GetCurve(11), std::out_of_range);

    TMeasurementData measurement = MakeCurve(kDecades);
    // The title expected below is made from these two connection names, so they have to be set
    // before the measurement is handed over.
    measurement.Config.SourceConnected = "H1";
    measurement.Config.ReceiverConnected = "X1";
    TDUTInfo dut;
    dut.Type = "T";
    curves.SetMeasurementCurve(7, "/a.qvm", measurement, 3, dut);
    curves.SetUsed(2, true);
    curves.SetCurveType(2, TCurveType::Difference);
    // Slot 12 does not exist. SetSources accepts the number all the same, and GetSourceTitle
    // answers with an empty title, whereas GetCurve throws for a number out of range.
    curves.SetSources(2, 7, 12);
    // The difference in slot 2 counts as used but not as a measurement curve, hence 2 against 1.
    EXPECT_EQ(curves.GetUsedCount(), 2);
    EXPECT_EQ(curves.GetMeasurementCurveCount(), 1);
    EXPECT_EQ(curves.GetTitle(7), "H1 -> X1");
    EXPECT_EQ(curves.GetCurve(7).DUTInfo.Type, "T");
    EXPECT_EQ(curves.GetMeasurement(7).GetPointCount(), 5);
    EXPECT_EQ(curves.GetSourceTitle(2, 1), "H1 -> X1");
    EXPECT_EQ(curves.GetSourceTitle(2, 2), "");
}

}  // namespace
