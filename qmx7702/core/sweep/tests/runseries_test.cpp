/*
 * Checks which frequency span and which series belong to a run mode. The factory run takes its
 * span from FactCalibrationData, while the zero calibration and the measurement take theirs from
 * the stages of the current measurement. The test then takes these sources away one by one and
 * expects an empty answer.
 */
#include "core/sweep/runseries.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/sweep/runmode.h"
#include "core/sweep/tests/sweep_fixture.h"

namespace {

TEST(RunSweep, SpansTheRunsOwnSweepAndNothingThatIsNoSpan) {
    ScopedSweepGlobals globals;
    FactCalibrationData->Start = 50.0;
    FactCalibrationData->Stop = 2e6;
    FactCalibrationData->Logarithmic = 1;
    // Two adjoining stages: the span must run from the start of the first, 1e3, to the stop of the
    // last, 1e5.
    globals.measurement.Config.Stages = {{1e3, 1e4, 0, 20}, {1e4, 1e5, 0, 20}};

    const auto factory = RunSweep(kRunFactoryCalibration);
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->Start, 50.0);
    EXPECT_EQ(factory->Stop, 2e6);
    EXPECT_TRUE(factory->Logarithmic);
    for (const std::uint8_t mode : {kRunZeroCalibration, kRunMeasurement}) {
        const auto sweep = RunSweep(mode);
        ASSERT_TRUE(sweep) << int{mode};
        EXPECT_EQ(sweep->Start, 1e3);
        EXPECT_EQ(sweep->Stop, 1e5);
        EXPECT_FALSE(sweep->Logarithmic) << "every stage is linear";
    }

    globals.measurement.Config.Stages.clear();
    EXPECT_FALSE(RunSweep(kRunMeasurement)) << "a set-up without stages";
    // Equal ends leave a span of zero width, which counts as no sweep.
    FactCalibrationData->Stop = FactCalibrationData->Start;
    EXPECT_FALSE(RunSweep(kRunFactoryCalibration));
    CurrentMeasurement = nullptr;
    EXPECT_FALSE(RunSweep(kRunMeasurement));
    EXPECT_EQ(RunSeries(kRunMeasurement), nullptr);
    // The factory series does not depend on a current measurement, so it is still found.
    EXPECT_EQ(RunSeries(kRunFactoryCalibration), &FactCalibrationData->Series);
}

}  // namespace
