/*
 * Checks the numeric helpers for decades, phase angles and temperatures on ordinary values and on
 * the edges of their ranges. The decade and phase tests run tables of inputs with expected
 * results, then add inputs that have no sensible answer or are too large for ordinary steps of 360
 * degrees. The phase helpers change their argument in place, so those tests work on a copy of the
 * table value.
 */
#include "core/base/valuehelpers.h"

#include <gtest/gtest.h>

#include <cmath>

// An exact power of ten is its own decade in both directions: 300 lies between 100 and 1000, but
// 1000 gives 1000 twice.
TEST(ValueHelpers, DecadesAroundAValue) {
    const struct {
        double x, below, above;
    } cases[] = {
        {300, 100, 1000},
        {7, 1, 10},
        {1000, 1000, 1000},
        {1, 1, 1},
        // Below 1 the decade is found by floor, not by truncation toward zero.
        {0.05, 0.01, 0.1},
        {0.5, 0.1, 1},
        {0.001, 0.001, 0.001},
        {2e-7, 1e-7, 1e-6},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(DecadeBelow(c.x), c.below) << c.x;
        EXPECT_DOUBLE_EQ(DecadeAbove(c.x), c.above) << c.x;
    }
    // Zero, negative and non-finite values have no decade; the answer is NaN, which needs isnan
    // because NaN is unequal even to itself.
    for (const double bad : {0.0, -5.0, double(NAN), double(INFINITY)}) {
        EXPECT_TRUE(std::isnan(DecadeBelow(bad))) << bad;
        EXPECT_TRUE(std::isnan(DecadeAbove(bad))) << bad;
    }
}

TEST(ValueHelpers, WrapPhase) {
    // Both ends of the range are kept, and the sign decides which one a half turn lands on: 540
    // gives 180, -540 gives -180. 1e9 + 90 is 2777778 full turns plus 10.
    const struct {
        double phase, wrapped;
    } cases[] = {{190, -170}, {-180, -180}, {180, 180},   {540, 180},     {-190, 170},
                 {720, 0},    {-540, -180}, {45.5, 45.5}, {1e9 + 90, 10}, {-1e9 - 90, -10}};
    for (const auto& c : cases) {
        double phase = c.phase;
        WrapPhase(phase);
        EXPECT_EQ(phase, c.wrapped) << c.phase;
    }
    for (const double unchanged : {double(NAN), double(INFINITY)}) {
        double phase = unchanged;
        WrapPhase(phase);  // returns, unchanged
        EXPECT_EQ(std::isnan(phase), std::isnan(unchanged));
    }
    double huge = 1e300;
    WrapPhase(huge);
    EXPECT_LE(std::fabs(huge), 180);
}

TEST(ValueHelpers, UnwrapPhase) {
    // The result is the equivalent angle nearest the reference: -170 seen from 170 becomes 190, 20
    // degrees away instead of 340. At exactly 180 degrees distance the phase stays as it is.
    const struct {
        double phase, reference, unwrapped;
    } cases[] = {{-170, 170, 190}, {10, -350, -350}, {190, 0, -170}, {0, 180, 0}, {0, -180, 0}, {725, 0, 5}};
    for (const auto& c : cases) {
        double phase = c.phase;
        UnwrapPhase(phase, c.reference);
        EXPECT_EQ(phase, c.unwrapped) << c.phase << " to " << c.reference;
    }
    double phase = NAN;
    UnwrapPhase(phase, 0);
    EXPECT_TRUE(std::isnan(phase));
    phase = 10;
    UnwrapPhase(phase, NAN);
    EXPECT_EQ(phase, 10);
    for (const double reference : {0.0, 1e17, 1e300}) {
        // The huge number is the phase in the first round and the reference in the others. Near
        // 1e300 adding 360 changes nothing, so stepping turn by turn would never end.
        phase = reference == 0 ? 1e300 : 0;
        UnwrapPhase(phase, reference);  // returns
        EXPECT_LE(std::fabs(reference - phase), 180) << reference;
    }
}

TEST(ValueHelpers, Temperatures) {
    EXPECT_EQ(CelsiusToFahrenheit(100), 212);
    // Both scales meet at -40.
    EXPECT_EQ(CelsiusToFahrenheit(-40), -40);
    EXPECT_EQ(FahrenheitToCelsius(212), 100);
    EXPECT_EQ(FahrenheitToCelsius(32), 0);
    for (const double bad : {double(NAN), double(INFINITY), -double(INFINITY)}) {
        EXPECT_TRUE(std::isnan(CelsiusToFahrenheit(bad)));
        EXPECT_TRUE(std::isnan(FahrenheitToCelsius(bad)));
    }
}
