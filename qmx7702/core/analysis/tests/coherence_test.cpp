/*
 * Tests the coherence curve that a TCurveArray computes from several measurement curves. The
 * fixture puts the sources into low slots, makes slot 10 a coherence curve that names them, runs
 * CalcCoherence and reads the result back from slot 10. The tests cover the values, the choice of
 * grid, sources that end early and inputs that must fail without touching an earlier result. The
 * last two tests call CoherenceOfSpectra directly with small hand-made spectra.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/analysis/curvearray.h"
#include "core/analysis/tests/curve_fixture.h"

namespace {

// This is the highest slot number, as 11 is refused as a source below. The tests fill at most
// slots 1 to 5 with sources, so these don't collide with the result.
constexpr std::int32_t kCoherenceSlot = 10;

// The values change from point to point, so a result taken from the wrong point is noticed. The
// phase rises by 3 degrees a point: over 41 points it runs from -90 to 30 and needs no wrapping.
const TCurveShape kShape{[](int i, double) { return -20.0 - i % 5; }, [](int i, double) { return 3.0 * i - 90.0; },
                         [](int i, double) { return 0.1 + 0.01 * (i % 3); }};

class CoherenceTest : public testing::Test {
  protected:
    TCurveArray curves;

    // Writes the slot's fields directly and replaces the whole source list. A test can therefore
    // call it repeatedly, and can pass an empty list or numbers that are no slots. The source
    // curves have to be put in place before CalcCoherence.
    void useSources(const std::vector<std::uint16_t>& sources) {
        TCurve& curve = curves.GetCurve(kCoherenceSlot);
        curve.Used = 1;
        curve.CurveType = TCurveType::Coherence;
        curve.CoherenceSources = sources;
    }
    const TDataSeries& result() const { return curves.GetResult(kCoherenceSlot); }
};

TEST_F(CoherenceTest, OfTwoIdenticalCurvesIsOneWithTheirPhase) {
    const std::vector<TSweepStage> sweep = {LogStage(10, 1e6, 41)};
    PutCurve(curves, 1, MakeCurve(sweep, kShape));
    PutCurve(curves, 2, MakeCurve(sweep, kShape));
    useSources({1, 2});
    ASSERT_TRUE(curves.CalcCoherence(kCoherenceSlot));
    ASSERT_EQ(result().GetCount(), 41);
    for (std::int32_t k = 0; k < result().GetCount(); ++k) {
        const TData& point = *result().GetPoint(k);
        const TData& source = *curves.GetMeasurement(1).GetPoint(k);
        EXPECT_NEAR(point.Frequency, source.Frequency, source.Frequency * 1e-9);
        EXPECT_NEAR(point.ProcessedMagnitude, 1.0, 1e-12);
        // The tolerance above would accept 1 + 1e-13. This check does not: coherence has one as
        // its upper limit, and rounding must not carry it past that.
        EXPECT_LE(point.ProcessedMagnitude, 1.0);
        // The one coherence value is stored in these three fields as well, as an exact copy, hence
        // no tolerance.
        EXPECT_EQ(point.Impedance, point.ProcessedMagnitude);
        EXPECT_EQ(point.Admittance, point.ProcessedMagnitude);
        EXPECT_EQ(point.Ratio, point.ProcessedMagnitude);
        EXPECT_NEAR(point.ProcessedPhase, source.ProcessedPhase, 1e-6);
    }
}

TEST_F(CoherenceTest, OfASingleSourceIsOneEverywhere) {
    // With a single source there is nothing to average, so input and output are fully coherent
    // whatever the shape of the curve. The source sits in slot 3 to show that sources need not
    // start at slot 1.
    PutCurve(curves, 3, MakeCurve({LogStage(100, 1e5, 30)}, kShape));
    useSources({3});
    ASSERT_TRUE(curves.CalcCoherence(kCoherenceSlot));
    ASSERT_EQ(result().GetCount(), 30);
    for (std::int32_t k = 0; k < result().GetCount(); ++k)
        EXPECT_NEAR(result().GetPoint(k)->ProcessedMagnitude, 1.0, 1e-12);
}

TEST_F(CoherenceTest, OfDifferentCurvesStaysWithinOne) {
    PutCurve(curves, 1, MakeCurve({LogStage(10, 1e6, 41)}, kShape));
    // The phases of the two sources differ by 7i - (3i - 90) = 4i + 90 degrees, which is 90 at
    // point 0 and 178 at point 22. The sources therefore partly cancel when they are averaged, and
    // the coherence drops.
    PutCurve(curves, 2, MakeCurve({LogStage(10, 1e6, 41)}, {.Phase = [](int i, double) { return 7.0 * i; }}));
    useSources({1, 2});
    ASSERT_TRUE(curves.CalcCoherence(kCoherenceSlot));
    // Starting at 1.0 makes the last check fail for an empty result too, not just for one that
    // stays near one.
    double lowest = 1.0;
    for (std::int32_t k = 0; k < result().GetCount(); ++k)
        lowest = std::min(lowest, result().GetPoint(k)->ProcessedMagnitude);
    EXPECT_GT(lowest, 0.0);
    EXPECT_LT(lowest, 0.99);
}

// Linear and Logarithmic are numbers of sources, and LogarithmicGrid is the spacing expected of
// the result.
struct TGridKindCase {
    const char* Name;
    int Linear;
    int Logarithmic;
    bool LogarithmicGrid;
};

void PrintTo(const TGridKindCase& c, std::ostream* os) {
    *os << c.Name;
}

class CoherenceGridTest : public CoherenceTest, public testing::WithParamInterface<TGridKindCase> {};

TEST_P(CoherenceGridTest, FollowsTheMajorityOfTheSources) {
    std::vector<std::uint16_t> sources;
    for (int i = 0; i < GetParam().Linear + GetParam().Logarithmic; ++i) {
        // The linear sources take the first slots. In the case of two and two, slots 1 and 2 are
        // linear and the grid must still be logarithmic, so the first source does not decide.
        const bool linear = i < GetParam().Linear;
        const auto slot = static_cast<std::uint16_t>(i + 1);
        // The sources share their range and their 50 points, so nothing but the spacing can
        // influence the grid.
        PutCurve(curves, slot, MakeCurve({linear ? LinStage(100, 10000, 50) : LogStage(100, 10000, 50)}, kShape));
        sources.push_back(slot);
    }
    useSources(sources);
    ASSERT_TRUE(curves.CalcCoherence(kCoherenceSlot));
    TDoubleArray grid;
    for (std::int32_t k = 0; k < result().GetCount(); ++k)
        grid.push_back(result().GetPoint(k)->Frequency);
    ASSERT_EQ(grid.size(), 50u);
    EXPECT_TRUE(EvenlySpaced(grid, GetParam().LogarithmicGrid));
}

// Three against two gives a linear grid, a tie goes to the logarithmic one, and a single linear
// source is a majority by itself.
INSTANTIATE_TEST_SUITE_P(Sources, CoherenceGridTest,
                         testing::Values(TGridKindCase{"ThreeLinearTwoLogarithmic", 3, 2, false},
                                         TGridKindCase{"TwoAndTwo", 2, 2, true},
                                         TGridKindCase{"OneLinear", 1, 0, false}),
                         [](const testing::TestParamInfo<TGridKindCase>& info) { return std::string(info.param.Name); });

// A source whose points stop short of its set-up's range has a shorter spectrum: the result still
// covers the whole grid (and runs clean under the address sanitizer) whichever source it is.
class ShortSourceTest : public CoherenceTest, public testing::WithParamInterface<bool> {};

TEST_P(ShortSourceTest, ContributesNothingPastItsEnd) {
    const std::vector<TSweepStage> sweep = {LogStage(10, 1e5, 41)};
    std::vector<double> frequencies = SweepFrequencies(sweep);
    // The sweep has 41 points over four decades, ten steps to a decade, so the 21st point lies two
    // decades above 10 Hz. The curve's set-up still names the full sweep, and the grid of 41
    // points follows that set-up.
    frequencies.resize(21);  // up to 1 kHz
    const bool shortFirst = GetParam();
    PutCurve(curves, 1, shortFirst ? MakeCurve(sweep, frequencies, kShape) : MakeCurve(sweep, kShape));
    PutCurve(curves, 2, shortFirst ? MakeCurve(sweep, kShape) : MakeCurve(sweep, frequencies, kShape));
    useSources({1, 2});
    ASSERT_TRUE(curves.CalcCoherence(kCoherenceSlot));
    ASSERT_EQ(result().GetCount(), 41);
    for (std::int32_t k = 0; k < result().GetCount(); ++k) {
        // Identical where both have values, one source alone past the short one's end.
        EXPECT_NEAR(result().GetPoint(k)->ProcessedMagnitude, 1.0, 1e-12) << k;
        // The phase is compared with the complete source, because the short one has no points from
        // index 21 on.
        EXPECT_NEAR(result().GetPoint(k)->ProcessedPhase, curves.GetMeasurement(shortFirst ? 2 : 1).GetPoint(k)->Phase,
                    1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, ShortSourceTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "FirstIsShorter" : "SecondIsShorter");
                         });

TEST_F(CoherenceTest, FailsAndKeepsTheResultWhereItCannotBeComputed) {
    const std::vector<TSweepStage> sweep = {LogStage(10, 1e6, 41)};
    TMeasurementData withoutVoltage = MakeCurve(sweep, kShape);
    // One missing voltage among the 41 points is enough to make the calculation fail.
    withoutVoltage.GetPoint(3)->ProcessedU2 = std::numeric_limits<double>::quiet_NaN();
    PutCurve(curves, 1, MakeCurve(sweep, kShape));
    PutCurve(curves, 2, withoutVoltage);
    PutCurve(curves, 3, MakeCurve(sweep, std::vector<double>{1000.0}, kShape));
    PutCurve(curves, 4, MakeCurve({LogStage(1e7, 2e7, 5)}, kShape));
    // A recognisable point at 42 Hz stands for an earlier result. It is added once and checked
    // after each failing list, so no failure may clear it.
    curves.GetResult(kCoherenceSlot).AddPoint(42.0, 0, 0, 1, 1);
    const std::vector<std::vector<std::uint16_t>> failing = {
        {},       // no source: no grid
        {1, 2},   // a voltage not given
        {1, 3},   // a source of one point
        {1, 4},   // no common range
        {1, 11},  // not a slot
        {0},
    };
    for (const auto& sources : failing) {
        useSources(sources);
        EXPECT_FALSE(curves.CalcCoherence(kCoherenceSlot)) << sources.size();
        ASSERT_EQ(result().GetCount(), 1);
        EXPECT_EQ(result().GetPoint(0)->Frequency, 42.0);
    }
}

// One curve lacks U1 at its last point and the other lacks U2 at its first, so both voltages and
// both ends of the sweep are looked at.
TEST_F(CoherenceTest, NamesTheFirstSourceWithoutMeasuredVoltages) {
    const std::vector<TSweepStage> sweep = {LogStage(10, 1e6, 41)};
    TMeasurementData noU1 = MakeCurve(sweep, kShape);
    noU1.GetPoint(40)->ProcessedU1 = std::numeric_limits<double>::quiet_NaN();
    TMeasurementData noU2 = MakeCurve(sweep, kShape);
    noU2.GetPoint(0)->ProcessedU2 = std::numeric_limits<double>::quiet_NaN();
    PutCurve(curves, 1, MakeCurve(sweep, kShape));
    PutCurve(curves, 2, noU1);
    PutCurve(curves, 3, noU2);
    PutCurve(curves, 4, MakeCurve(sweep, kShape));
    // A result of 0 means that no source lacks a voltage, which is unambiguous because slots start
    // at 1. The list {4, 3, 2} must give 3: the order of the list counts, not the lowest slot
    // number.
    const struct {
        std::vector<std::uint16_t> sources;
        std::int32_t named;
    } cases[] = {{{}, 0}, {{1, 4}, 0}, {{1, 2}, 2}, {{1, 3}, 3}, {{4, 3, 2}, 3}};
    for (const auto& c : cases) {
        useSources(c.sources);
        EXPECT_EQ(curves.CoherenceSourceWithoutVoltages(kCoherenceSlot), c.named)
            << testing::PrintToString(c.sources);
    }
}

TEST(CoherenceOfSpectra, RepeatsThePreviousValueWhereEitherSpectrumIsZero) {
    const std::complex<double> one(1.0, 0.0), i(0.0, 1.0), zero;
    // The pair holds the input spectrum and then the output. At index 0 the output i leads the
    // input 1 by a quarter turn, hence the phase of pi / 2. Where a spectrum is zero the quotient
    // would be 0 / 0, so the value before it is kept.
    const TCoherenceList list = {{TComplexArray{one, zero, one}, TComplexArray{i, zero, zero}}};
    TDoubleArray magnitudes(3), phases(3);
    ASSERT_TRUE(TCurveArray::CoherenceOfSpectra(list, magnitudes, phases));
    EXPECT_DOUBLE_EQ(magnitudes[0], 1.0);
    EXPECT_DOUBLE_EQ(phases[0], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(phases[1], std::numbers::pi / 2);  // both zero: repeated
    EXPECT_DOUBLE_EQ(phases[2], std::numbers::pi / 2);  // output zero: repeated

    // At index 0 there is no earlier value to repeat, so magnitude 1 and phase 0 are used. The
    // result arrays still have three elements for a spectrum of one, which is allowed.
    const TCoherenceList silent = {{TComplexArray{zero}, TComplexArray{zero}}};
    ASSERT_TRUE(TCurveArray::CoherenceOfSpectra(silent, magnitudes, phases));
    EXPECT_EQ(magnitudes[0], 1.0);
    EXPECT_EQ(phases[0], 0.0);
}

TEST(CoherenceOfSpectra, NeedsResultArraysAsLongAsTheLongestSpectrum) {
    const std::complex<double> one(1.0, 0.0);
    const TCoherenceList list = {{TComplexArray{one}, TComplexArray{one}},
                                 {TComplexArray{one, one, one}, TComplexArray{one, one, one}}};
    // Two elements would do for the first pair but not for the second, which has three values.
    TDoubleArray magnitudes(2), phases(2);
    EXPECT_FALSE(TCurveArray::CoherenceOfSpectra(list, magnitudes, phases));
    magnitudes.resize(3);
    phases.resize(3);
    EXPECT_TRUE(TCurveArray::CoherenceOfSpectra(list, magnitudes, phases));
    // The square of 1e200 is 1e400, beyond the largest double of about 1.8e308, so the sums become
    // infinite. The arrays are long enough by now, so their length is not the reason for the
    // failure.
    const TCoherenceList infinite = {{TComplexArray{one * 1e200}, TComplexArray{one * 1e200}}};
    EXPECT_FALSE(TCurveArray::CoherenceOfSpectra(infinite, magnitudes, phases));
}

}  // namespace
