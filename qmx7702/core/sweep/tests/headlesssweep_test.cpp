/*
 * Runs whole sweeps on the seeded simulated instrument through RunHeadlessSweep and checks the
 * curve they store, the report they return and the globals they leave behind. A neutral
 * calibration file is saved once for the suite, since a run without a readable calibration
 * measures nothing. Most cases pass a seed to a shared helper, which checks the report and hands
 * back the measurement for the case to examine. The simulation draws one gain and phase per run,
 * so a curve must be flat, equal for equal seeds and different for different ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <vector>

#include "core/base/datetime.h"
#include "core/base/folders.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/neutralcalibration.h"
#include "core/tests/support/temp_dir.h"
#include "core/sweep/tests/sweep_fixture.h"

namespace {

// The program folder holds the neutral calibration while these run, as the build puts it there.
class HeadlessSweep : public testing::Test {
  protected:
    // Saved once and shared by every case of the suite, so a case that wants another calibration
    // names its own file in the options instead of changing this one.
    static void SetUpTestSuite() {
        ASSERT_TRUE(MakeNeutralCalibration(Now()).SaveToFile(GetDefaultCalibrationFileName()));
    }
    static void TearDownTestSuite() { std::filesystem::remove(GetDefaultCalibrationFileName()); }

    static THeadlessSweepOptions seeded(std::uint32_t seed) {
        THeadlessSweepOptions options;
        options.Seed = seed;
        options.Timing = TestTiming();
        return options;
    }

    // 200 points from 10 Hz to 2 MHz at 10 V.
    static TMeasConfig acceptanceSetup() {
        TMeasConfig config;
        config.SetStages({{10.0, 2e6, 1, 200}});
        config.Voltage = 10.0;
        return config;
    }

    // The report is checked with EXPECT because a fatal assertion needs a function returning void.
    // A failed run therefore still returns its measurement, and callers check the point count
    // themselves.
    static TMeasurementData sweep(std::uint32_t seed, const TMeasConfig& config = acceptanceSetup()) {
        TMeasurementData measurement;
        measurement.Config = config;
        const THeadlessSweepReport report = RunHeadlessSweep(measurement, seeded(seed));
        EXPECT_EQ(report.Result, kResultDone);
        EXPECT_EQ(report.Points, config.GetTotalPoints());
        EXPECT_EQ(report.Error, "");
        EXPECT_GT(report.WaitSeconds, 0.0);
        EXPECT_LE(report.WaitSeconds, report.WallSeconds);
        EXPECT_GT(report.InterfaceSeconds, 0.0);
        EXPECT_LE(report.InterfaceSeconds, report.WallSeconds);
        // The run's own parameters: the built-in window.
        EXPECT_EQ(report.SmoothingWindow, TSamplingValues{}.SmingPntsM);
        return measurement;
    }
};

void expectFlatSimulatedCurve(const TMeasurementData& m) {
    ASSERT_EQ(m.GetPointCount(), 200);
    EXPECT_EQ(m.GetPoint(0)->Frequency, 10.0);
    EXPECT_EQ(m.GetPoint(199)->Frequency, 2e6);
    double minGain = 1e9, maxGain = -1e9, minPhase = 1e9, maxPhase = -1e9;
    // The configured voltage is peak to peak: 10 V gives a 5 V peak and 5 / √2 ≈ 3.536 V rms,
    // which is what U1 holds.
    const double sourceRms = 10.0 * 0.5 / std::numbers::sqrt2;
    for (std::int32_t i = 0; i < 200; ++i) {
        const TData& p = *m.GetPoint(i);
        if (i > 0) {
            EXPECT_GT(p.Frequency, m.GetPoint(i - 1)->Frequency);
        }
        minGain = std::min(minGain, p.Magnitude);
        maxGain = std::max(maxGain, p.Magnitude);
        minPhase = std::min(minPhase, p.Phase);
        maxPhase = std::max(maxPhase, p.Phase);
        EXPECT_NEAR(p.U1 / sourceRms, 1.0, 1e-5) << "point " << i;
    }
    // 20·lg(0.01·r + 0.001) and −0.5·r rad for one draw r in [0, 1).
    EXPECT_GE(minGain, -60.0);
    // With r just below 1 the gain stays under 0.011, about -39.17 dB; with r = 0 it is 0.001,
    // exactly -60 dB. The phase limit of -0.5 rad is about -28.65°.
    EXPECT_LT(maxGain, 20 * std::log10(0.011));
    // The range above allows for any draw; this narrow spread is what shows that all 200 points
    // share a single one.
    EXPECT_LE(maxGain - minGain, 0.01);
    EXPECT_GT(minPhase, -0.5 * 180 / std::numbers::pi);
    EXPECT_LE(maxPhase, 0.0);
    EXPECT_LE(maxPhase - minPhase, 0.05);
}

TEST_F(HeadlessSweep, SimulatedSweepIsOneGainAndPhaseFromExactlyTenHertzToTwoMegahertzAndRepeatsWithItsSeed) {
    const TMeasurementData first = sweep(7);
    const TMeasurementData again = sweep(7);
    const TMeasurementData other = sweep(8);
    for (const TMeasurementData* measured : {&first, &other}) {
        expectFlatSimulatedCurve(*measured);
        EXPECT_EQ(measured->InstrumentSN, std::to_string(kSimulatedSerialNumber));
    }
    ASSERT_EQ(again.GetPointCount(), 200);
    for (std::int32_t i = 0; i < 200; ++i) {
        const TData& a = *first.GetPoint(i);
        const TData& b = *again.GetPoint(i);
        // Frequencies must repeat bit for bit, while the measured values are allowed 1e-12.
        EXPECT_EQ(a.Frequency, b.Frequency);
        EXPECT_NEAR(a.Magnitude, b.Magnitude, 1e-12);
        EXPECT_NEAR(a.Phase, b.Phase, 1e-12);
        EXPECT_NEAR(a.U1, b.U1, 1e-12);
        EXPECT_NEAR(a.U2, b.U2, 1e-12);
    }
    // 0.01 dB is also the largest spread allowed within one curve, so a greater distance between
    // the first points means another draw and not variation along the sweep.
    EXPECT_GT(std::fabs(first.GetPoint(0)->Magnitude - other.GetPoint(0)->Magnitude), 0.01);
}

TEST_F(HeadlessSweep, ZeroCalibrationRunsFirstAndCorrectsTheMeasurement) {
    TMeasConfig config;
    config.SetStages({{1e3, 1e6, 1, 50}});
    config.ZeroCalibration = 1;
    // The helper expects the reported points to equal the set-up's total, 50 here, so the points
    // of the calibration run must not be counted with them.
    const TMeasurementData measured = sweep(7, config);
    // Each run sees one simulated gain; what is left is their flat difference, at most 20.8 dB
    // either way, where the uncorrected gain would lie at -39.2 dB or below.
    ASSERT_EQ(measured.GetPointCount(), 50);
    double minGain = 1e9, maxGain = -1e9;
    for (std::int32_t i = 0; i < 50; ++i) {
        minGain = std::min(minGain, measured.GetPoint(i)->Magnitude);
        maxGain = std::max(maxGain, measured.GetPoint(i)->Magnitude);
    }
    EXPECT_LE(maxGain - minGain, 0.01);
    // The two gains lie between -60 and about -39.17 dB, so their difference is within ±20.83 dB.
    // The limit of 21 leaves a little room and still excludes every uncorrected gain.
    EXPECT_GT(minGain, -21.0);
    EXPECT_LT(maxGain, 21.0);
}

TEST_F(HeadlessSweep, LeavesTheProgramsGlobalsAsItFoundThem) {
    // The raw pointer is kept because ownership moves into the global; comparing addresses later
    // shows that this very object came back, not an equal one.
    auto transform = std::make_unique<TTransform>();
    TTransform* const before = transform.get();
    Transform = std::move(transform);
    TMeasurementData* const current = CurrentMeasurement;

    TMeasurementData measurement;
    measurement.Config.SetStages({{1000.0, 2000.0, 1, 3}});
    EXPECT_EQ(RunHeadlessSweep(measurement, seeded(1)).Result, kResultDone);

    EXPECT_EQ(Transform.get(), before);
    EXPECT_EQ(CurrentMeasurement, current);
    // Nothing in this case sets these globals, so null here means the run took down everything it
    // put up for itself.
    EXPECT_EQ(DevThread, nullptr);
    EXPECT_EQ(SystemData, nullptr);
    EXPECT_EQ(FactCalibrationData, nullptr);
    EXPECT_EQ(ZeroCalibrationData, nullptr);
    EXPECT_EQ(DataProcessing, nullptr);
    // This object was installed by the case and not by the run, so the case removes it before the
    // next one starts.
    Transform.reset();
}

TEST_F(HeadlessSweep, AnUnreadableCalibrationRunsNothing) {
    TempDir dir;
    writeFileBytes(dir.file("bad.qvc"), "not a calibration\r\n");
    TMeasurementData measurement;
    THeadlessSweepOptions options = seeded(1);
    options.CalibrationFile = dir.file("bad.qvc");

    const THeadlessSweepReport report = RunHeadlessSweep(measurement, options);

    // The failure comes before any run, hence no result and no points, and the error text must
    // name the file.
    EXPECT_EQ(report.Result, kResultNone);
    EXPECT_EQ(report.Points, 0);
    EXPECT_NE(report.Error.find("bad.qvc"), std::string::npos);
}

}  // namespace
