/*
 * Checks TAnalysisPara::Factor against worked values and for frequencies that are not positive,
 * and the defaults a new TSystemData starts with.
 */
#include "core/document/analysispara.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/document/systemdata.h"

TEST(AnalysisPara, FactorRunsLinearlyInLgFFromAAt10HzToBAt10MHz) {
    struct Case {
        double a, b, c, frequency, expected;
    };
    // Between the end points the row 2, 8, 1 at 1e4 expects 2 + (8 - 2) * (4 - 1) / 6 = 5. C acts
    // as a power and not as a multiplier: the 3 expected at 1e3 becomes 9 with C = 2.
    const Case cases[] = {
        {1, 7, 1, 10, 1},  {1, 7, 1, 1e6, 6}, {1, 7, 1, 1e7, 7}, {1, 7, 1, 1, 0},
        {1, 7, 1, 1e3, 3}, {2, 8, 1, 10, 2},  {2, 8, 1, 1e7, 8}, {2, 8, 1, 1e4, 5},
        {1, 7, 2, 1e3, 9}, {1, 4, 1, 1e7, 4}, {1, 4, 1, 10, 1},
    };
    for (const Case& c : cases) {
        const TAnalysisPara para{c.a, c.b, c.c};
        EXPECT_NEAR(para.Factor(c.frequency), c.expected, 1e-12)
            << "A=" << c.a << " B=" << c.b << " C=" << c.c << " f=" << c.frequency;
    }
}

TEST(AnalysisPara, AFrequencyThatIsNotPositiveHasNoFactor) {
    const TAnalysisPara para;
    EXPECT_TRUE(std::isnan(para.Factor(0.0)));
    EXPECT_TRUE(std::isnan(para.Factor(-10.0)));
}

TEST(SystemData, CreatesBothParameterSetsWithTheirDefaults) {
    const TSystemData data;
    EXPECT_EQ(data.AnalysisPara.A, 1.0);
    EXPECT_EQ(data.AnalysisPara.B, 7.0);
    EXPECT_EQ(data.AnalysisPara.C, 1.0);
    EXPECT_EQ(data.SamplingPara.Samples, 8000);
}
