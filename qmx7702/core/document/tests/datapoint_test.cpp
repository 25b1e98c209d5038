/*
 * Checks one TData point on its own: what it starts with, how CalcImpedance derives its results,
 * and how values pass between the raw and the processed fields. The table fixes the arithmetic:
 * the ratio is 10^(-dB/20), the impedance is the input resistance (50 ohm or 1 megohm) times
 * (ratio - 1), and the admittance is its reciprocal where the impedance is positive. An admittance
 * that is not given is a NaN with a fixed bit pattern, so it is compared as an integer.
 */
#include "core/document/datapoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/base/notgiven.h"

namespace {

// NaN is unequal even to itself, so EXPECT_EQ on the doubles would fail for the right value too.
std::uint64_t bitsOf(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

}  // namespace

TEST(DataPoint, ANewPointHasUnitVoltagesRatioOneAndNoAdmittance) {
    const TData p;
    EXPECT_EQ(p.Frequency, 0.0);
    EXPECT_EQ(p.Magnitude, 0.0);
    EXPECT_EQ(p.U1, 1.0);
    EXPECT_EQ(p.U2, 1.0);
    EXPECT_EQ(p.ProcessedU1, 1.0);
    EXPECT_EQ(p.ProcessedU2, 1.0);
    EXPECT_EQ(p.Impedance, 0.0);
    EXPECT_EQ(p.Ratio, 1.0);
    EXPECT_EQ(bitsOf(p.Admittance), kNotGivenBits);
}

TEST(DataPoint, ImpedanceAdmittanceAndRatioFollowTheProcessedGain) {
    struct Case {
        double processedMagnitude;
        bool input50;
        double ratio, impedance, admittance;  // NaN admittance: not given
    };
    const double none = NotGiven();
    const Case cases[] = {
        {0.0, true, 1.0, 0.0, none},      {-6.0206, true, 2.0, 50.0, 0.02},
        {-6.0206, false, 2.0, 1e6, 1e-6}, {-20.0, true, 10.0, 450.0, 1.0 / 450.0},
        {6.0206, true, 0.5, -25.0, none},
    };
    for (const Case& c : cases) {
        TData p;
        p.Magnitude = 99.0;  // the raw gain must not be used
        p.ProcessedMagnitude = c.processedMagnitude;
        p.CalcImpedance(c.input50);
        SCOPED_TRACE(testing::Message() << c.processedMagnitude << " dB, 50 ohm " << c.input50);
        EXPECT_NEAR(p.Ratio, c.ratio, c.ratio * 1e-6);
        // The -25 ohm row needs fabs, or its tolerance would be negative; at 0 ohm the relative
        // part vanishes and 1e-12 remains.
        EXPECT_NEAR(p.Impedance, c.impedance, std::fabs(c.impedance) * 1e-5 + 1e-12);
        if (std::isnan(c.admittance))
            EXPECT_EQ(bitsOf(p.Admittance), kNotGivenBits);
        else
            EXPECT_NEAR(p.Admittance, c.admittance, c.admittance * 1e-5);
    }
}

TEST(DataPoint, ARemovedPointHasNoImpedanceOrAdmittance) {
    TData p;
    // The NaN gain carries through to ratio and impedance, while the admittance must hold the
    // exact not-given pattern.
    p.ProcessedMagnitude = NotGiven();
    p.CalcImpedance(true);
    EXPECT_TRUE(std::isnan(p.Ratio));
    EXPECT_TRUE(std::isnan(p.Impedance));
    EXPECT_EQ(bitsOf(p.Admittance), kNotGivenBits);
}

TEST(DataPoint, ResetAndApplyCopyTheFourValuesBetweenRawAndProcessed) {
    TData p;
    p.Frequency = 1000;
    p.Magnitude = -3;
    p.Phase = 45;
    p.U1 = 2;
    p.U2 = 0.5;
    p.ResetProcessed();
    EXPECT_EQ(p.ProcessedMagnitude, -3);
    EXPECT_EQ(p.ProcessedPhase, 45);
    EXPECT_EQ(p.ProcessedU1, 2);
    EXPECT_EQ(p.ProcessedU2, 0.5);

    p.ProcessedMagnitude = -4;
    p.ProcessedPhase = -10;
    p.ProcessedU1 = 3;
    p.ProcessedU2 = 0.25;
    p.ApplyProcessed();
    EXPECT_EQ(p.Magnitude, -4);
    EXPECT_EQ(p.Phase, -10);
    EXPECT_EQ(p.U1, 3);
    EXPECT_EQ(p.U2, 0.25);
    EXPECT_EQ(p.Frequency, 1000);
}
