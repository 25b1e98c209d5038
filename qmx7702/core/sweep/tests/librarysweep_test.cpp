// Device-thread runs and the choice of instrument through the instrument library (the stand-in).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/base/datetime.h"
#include "core/base/programswitches.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/instrumentchoice.h"
#include "core/sweep/neutralcalibration.h"
#include "core/sweep/tests/standin_fixture.h"
#include "core/sweep/tests/sweep_fixture.h"
#include "core/sweep/vk7hardware.h"
#include "core/sweep/vk7simulation.h"

namespace {

// The switch wins even when a library file is found; without the switch the presence of the file
// decides.
TEST(InstrumentChoice, SimulationWithSimSwitchOrWithoutLibraryFileElseTheLibrary) {
    const struct {
        const char* name;
        bool simSwitch;
        bool fileFound;
        bool hardware;
    } cases[] = {
        {"/sim", true, true, false},
        {"no library file", false, false, false},
        {"library file without /sim", false, true, true},
    };
    StandInLibrary standIn;
    standIn.script([](TStandInScript& s) { s.Version = MakeLibraryVersion(1, 2, 3, 4); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationMode = c.simSwitch;
        LibraryFileFound = c.fileFound;
        std::unique_ptr<TVK7Abstract> instrument = CreateInstrument();
        // The type is checked before the instrument is moved into the thread, as the pointer is
        // empty afterwards.
        EXPECT_EQ(dynamic_cast<TVK7Hardware*>(instrument.get()) != nullptr, c.hardware);
        EXPECT_EQ(dynamic_cast<TVK7Simulation*>(instrument.get()) != nullptr, !c.hardware);
        const TDeviceThread thread(std::move(instrument), TNotifyWindow{0}, TestTiming());
        EXPECT_EQ(thread.GetLibraryVersion(),
                  c.hardware ? MakeLibraryVersion(1, 2, 3, 4) : MakeLibraryVersion(0, 7, 2, 2));
    }
    // Both switches are globals that outlive this case, so they are put back for the cases after
    // it.
    SimulationMode = false;
    LibraryFileFound = false;
}

// The program folder holds the neutral calibration, as the build puts it there.
class LibrarySweep : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(MakeNeutralCalibration(Now()).SaveToFile(GetDefaultCalibrationFileName())); }
    void TearDown() override { std::filesystem::remove(GetDefaultCalibrationFileName()); }

    // 10 points from 100 Hz to 10 kHz at 10 V on the library's instrument.
    static THeadlessSweepReport sweep(TMeasurementData& measurement) {
        measurement.Config.SetStages({{100.0, 1e4, 1, 10}});
        measurement.Config.Voltage = 10.0;
        THeadlessSweepOptions options;
        // The factory names the hardware class directly, so the simulation switch and the search
        // for a library file play no part in these runs.
        options.Instrument = [] { return std::make_unique<TVK7Hardware>(); };
        options.Timing = TestTiming();
        return RunHeadlessSweep(measurement, options);
    }
};

TEST_F(LibrarySweep, MeasuresTheLibrarysGainAndPhaseAtEveryPoint) {
    StandInLibrary standIn;
    standIn.script([](TStandInScript& s) {
        // A gain of 0.1 must be stored as 20·lg 0.1 = -20 dB, and a phase of -0.25 rad as about
        // -14.32°, since the neutral calibration should add nothing noticeable.
        s.ReceiverGain = 0.1;
        s.ReceiverPhase = -0.25;
    });
    TMeasurementData measurement;
    const THeadlessSweepReport report = sweep(measurement);
    EXPECT_EQ(report.Error, "");
    EXPECT_EQ(report.Result, kResultDone);
    ASSERT_EQ(report.Points, 10);
    ASSERT_EQ(measurement.GetPointCount(), 10);
    for (std::int32_t i = 0; i < 10; ++i) {
        const TData& p = *measurement.GetPoint(i);
        EXPECT_NEAR(p.Magnitude, -20.0, 0.01) << "point " << i;
        EXPECT_NEAR(p.Phase, -0.25 * 180 / std::numbers::pi, 0.05) << "point " << i;
    }
    EXPECT_EQ(measurement.GetPoint(0)->Frequency, 100.0);
    EXPECT_EQ(measurement.GetPoint(9)->Frequency, 1e4);
}

TEST_F(LibrarySweep, WithoutALoadableLibraryTheRunEndsNotConnected) {
    TMeasurementData measurement;
    EXPECT_EQ(sweep(measurement).Result, kResultNotConnected);
    EXPECT_EQ(measurement.GetPointCount(), 0);
}

TEST_F(LibrarySweep, AFunctionTheLibraryLacksFailsTheRunWithALineNamingIt) {
    StandInLibrary standIn(QMX_STANDIN_NO_SCPSTART_LIBRARY);
    // The capture has to exist before the sweep, as the expected line is written during the run.
    const CapturedLog log(kLogLevelError);
    TMeasurementData measurement;
    const THeadlessSweepReport report = sweep(measurement);
    // The exact failure code is left open; the run must have started, so not none, and must not
    // pass as done.
    EXPECT_NE(report.Result, kResultDone);
    EXPECT_NE(report.Result, kResultNone);
    EXPECT_TRUE(log.has("[Err] TVK7Hardware.ScpStart(1) -> Error: ScpStart is missing from the instrument library"))
        << testing::PrintToString(log.lines());
}

}  // namespace
