/*
 * Pins the numbers of binomial smoothing, first the weights themselves and then their use on
 * magnitude, phase, U1 and U2. SmoothPoint and Smooth read raw values and write processed ones,
 * while SmoothProcessed reads and rewrites processed values. The centre point stands in for
 * neighbours beyond the ends, and phases are unwrapped towards the centre before averaging and
 * wrapped afterwards. A window smooths only if it is odd and at least 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/document/binomialweights.h"
#include "core/document/dataseries.h"

namespace {

// Points 1 kHz apart with the given raw magnitudes; phase, U1 and U2 follow the magnitude so
// that every channel of the smoothing is checked.
TDataSeries rawSeries(const std::vector<double>& magnitudes) {
    // A magnitude of 4 gives phase 2, U1 5 and U2 6. AddPoint leaves processed values at 0, which
    // the tests for "nothing happens" rely on.
    TDataSeries s;
    for (std::size_t i = 0; i < magnitudes.size(); ++i) {
        const double m = magnitudes[i];
        s.AddPoint(1000.0 * static_cast<double>(i + 1), m, m / 2, 1 + m, 2 + m);
    }
    return s;
}

void expectProcessedMagnitudes(const TDataSeries& s, const std::vector<double>& expected) {
    // ASSERT leaves the helper on a size mismatch, before expected could be read past its end.
    ASSERT_EQ(s.GetCount(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < s.GetCount(); ++i)
        EXPECT_NEAR(s.GetPoint(i)->ProcessedMagnitude, expected[i], 1e-12) << "point " << i;
}

}  // namespace

TEST(BinomialWeights, SmallWindowsArePascalRowsOverPowersOfTwo) {
    // Sums of powers of two are exact in a double, so these rows can be compared without a
    // tolerance.
    EXPECT_EQ(BinomialWeights(1), (std::vector<double>{1.0}));
    EXPECT_EQ(BinomialWeights(3), (std::vector<double>{0.25, 0.5, 0.25}));
    EXPECT_EQ(BinomialWeights(5), (std::vector<double>{1 / 16.0, 4 / 16.0, 6 / 16.0, 4 / 16.0, 1 / 16.0}));
    const std::vector<double> seven = BinomialWeights(7);
    const double row[] = {1, 6, 15, 20, 15, 6, 1};
    ASSERT_EQ(seven.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(seven[i], row[i] / 64.0);
    EXPECT_TRUE(BinomialWeights(0).empty());
    EXPECT_TRUE(BinomialWeights(-3).empty());
}

TEST(BinomialWeights, WideWindowsStayFiniteSymmetricAndSumToOne) {
    // 2^(n - 1) and the middle coefficients no longer fit a double here.
    for (const std::int32_t n : {1025, 1101, 4001, 65535}) {
        // 1025 is the smallest window whose divisor, 2^1024, exceeds the range of a double.
        const std::vector<double> w = BinomialWeights(n);
        ASSERT_EQ(w.size(), static_cast<std::size_t>(n));
        double sum = 0;
        for (std::size_t i = 0; i < w.size(); ++i) {
            ASSERT_TRUE(std::isfinite(w[i])) << "n=" << n << " i=" << i;
            // Mirrored weights must be the same double, not merely close.
            EXPECT_EQ(w[i], w[w.size() - 1 - i]);
            sum += w[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12) << n;
        // The centre weight of a binomial row is about sqrt(2 / (pi (n - 1))).
        EXPECT_NEAR(w[w.size() / 2], std::sqrt(2.0 / (M_PI * (n - 1))), 1e-3 * w[w.size() / 2]) << n;
    }
}

TEST(SeriesSmoothing, AtTheEdgeThePointStandsInForMissingNeighbours) {
    TDataSeries s = rawSeries({4, 8, 100});
    // Magnitude: 0.75 * 4 + 0.25 * 8 = 5. Phase, from 2 and 4, gives 2.5; U1, from 5 and 9, gives
    // 6; U2, from 6 and 10, gives 7.
    s.SmoothPoint(0, 3);  // 0.25 * p0 + 0.5 * p0 + 0.25 * p1
    const TData& p = *s.GetPoint(0);
    EXPECT_DOUBLE_EQ(p.ProcessedMagnitude, 5.0);
    EXPECT_DOUBLE_EQ(p.ProcessedPhase, 2.5);
    EXPECT_DOUBLE_EQ(p.ProcessedU1, 6.0);
    EXPECT_DOUBLE_EQ(p.ProcessedU2, 7.0);
    EXPECT_EQ(p.Magnitude, 4.0) << "smoothing writes processed values only";

    // Both right-hand neighbours are missing, so their weights 4 and 1 join the centre's 6 to make
    // 11.
    s.SmoothPoint(2, 5);  // 1/16 p0 + 4/16 p1 + 11/16 p2
    EXPECT_DOUBLE_EQ(s.GetPoint(2)->ProcessedMagnitude, (4 + 4 * 8 + 11 * 100) / 16.0);
}

TEST(SeriesSmoothing, WindowsThatDoNotSmoothCopyTheRawValues) {
    for (const std::int32_t window : {1, 0, -3, 2, 4}) {
        TDataSeries s = rawSeries({0, 4, 0});
        // The planted 123 exposes a call that returns without writing; the raw 4 has to replace
        // it.
        s.GetPoint(1)->ProcessedMagnitude = 123;
        s.SmoothPoint(1, window);
        EXPECT_EQ(s.GetPoint(1)->ProcessedMagnitude, 4) << window;
        EXPECT_EQ(s.GetPoint(1)->ProcessedU2, 6) << window;
    }
}

TEST(SeriesSmoothing, AnIndexOutsideTheSeriesDoesNothing) {
    TDataSeries s = rawSeries({1, 2});
    // -1 and 2 are the nearest indices outside a series of two.
    s.SmoothPoint(-1, 3);
    s.SmoothPoint(2, 3);
    EXPECT_EQ(s.GetPoint(0)->ProcessedMagnitude, 0);
    EXPECT_EQ(s.GetPoint(1)->ProcessedMagnitude, 0);
}

TEST(SeriesSmoothing, SmoothWorksFromRawValuesOnEveryPoint) {
    TDataSeries s = rawSeries({0, 0, 4, 0, 0});
    // Only the middle point is not zero: it keeps half of its 4 and gives a quarter to each
    // neighbour.
    s.Smooth(3);
    expectProcessedMagnitudes(s, {0, 1, 2, 1, 0});
}

TEST(SeriesSmoothing, PhasesAverageAcrossTheSeamNotThroughZero) {
    TDataSeries s;
    s.AddPoint(100, 0, 179, 1, 1);
    s.AddPoint(200, 0, -179, 1, 1);
    s.AddPoint(300, 0, 179, 1, 1);
    // For the first point -179 counts as 181, so 0.75 * 179 + 0.25 * 181 = 179.5. For the middle
    // one 179 counts as -181, which gives -180.
    s.Smooth(3);
    EXPECT_NEAR(s.GetPoint(0)->ProcessedPhase, 179.5, 1e-12);
    // 180 and -180 are the same angle, so either sign is accepted.
    EXPECT_NEAR(std::fabs(s.GetPoint(1)->ProcessedPhase), 180.0, 1e-12);
    EXPECT_NEAR(s.GetPoint(2)->ProcessedPhase, 179.5, 1e-12);

    // Neighbours at -170 count as 190 around 178; the mean of 184 is wrapped.
    s.GetPoint(0)->Phase = -170;
    s.GetPoint(1)->Phase = 178;
    s.GetPoint(2)->Phase = -170;
    // Reads the raw phases set just above, so results left by the first call have no influence.
    s.Smooth(3);
    EXPECT_NEAR(s.GetPoint(1)->ProcessedPhase, -176, 1e-12);
}

TEST(SeriesSmoothing, AWideWindowKeepsAConstantCurveConstant) {
    TDataSeries s = rawSeries(std::vector<double>(50, -12.5));
    // The window reaches 1000 points to each side of a series of 50, so the centre stands in for
    // most of it. The curve stays level only if the weights sum to 1.
    s.Smooth(2001);  // the weights of this window overflow when computed directly
    for (std::int32_t i = 0; i < s.GetCount(); ++i)
        ASSERT_NEAR(s.GetPoint(i)->ProcessedMagnitude, -12.5, 1e-9) << i;
}

TEST(SeriesSmoothing, SmoothProcessedReadsTheValuesAsTheyWereBefore) {
    TDataSeries s = rawSeries({0, 0, 0, 0, 0});
    s.GetPoint(2)->ProcessedMagnitude = 4;
    // Working in place, point 1 would become 1 and then lift point 2 to 0.25 * 1 + 0.5 * 4 = 2.25
    // instead of 2.
    s.SmoothProcessed(3);
    // Smoothing in place would carry the first result into the next point.
    expectProcessedMagnitudes(s, {0, 1, 2, 1, 0});
    EXPECT_EQ(s.GetPoint(2)->Magnitude, 0) << "raw values are left alone";
}

TEST(SeriesSmoothing, SmoothProcessedChangesNothingForWindowsThatDoNotSmooth) {
    for (const std::uint16_t window : {0, 1, 2, 8}) {
        TDataSeries s = rawSeries({5, 6, 7});
        s.GetPoint(1)->ProcessedMagnitude = 100;
        // Unlike SmoothPoint, this must not copy raw values in: the ends stay 0 rather than
        // turning into 5 and 7.
        s.SmoothProcessed(window);
        expectProcessedMagnitudes(s, {0, 100, 0});
    }
}

TEST(SeriesSmoothing, SmoothProcessedUnwrapsToTheCentresProcessedPhase) {
    TDataSeries s = rawSeries({0, 0, 0});
    s.GetPoint(0)->ProcessedPhase = 170;
    s.GetPoint(1)->ProcessedPhase = -170;
    s.GetPoint(2)->ProcessedPhase = 170;
    // For the middle point 170 counts as -190, and the mean with -170 is -180.
    s.SmoothProcessed(3);
    EXPECT_NEAR(s.GetPoint(0)->ProcessedPhase, 175, 1e-12);  // (3 * 170 + 190) / 4
    EXPECT_NEAR(std::fabs(s.GetPoint(1)->ProcessedPhase), 180, 1e-12);
}
