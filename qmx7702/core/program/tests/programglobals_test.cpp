/*
 * Two tests take the program's global objects from creation to release with a simulated
 * instrument. The first runs a sweep of eight points in between; the second frees them at once and
 * then repeats the cycle with another simulator. A new global is covered only when both helper
 * predicates name it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "core/analysis/analysisdata.h"
#include "core/calibration/factcalibrationdata.h"
#include "core/calibration/zerocalibrationdata.h"
#include "core/document/systemdata.h"
#include "core/document/testdata.h"
#include "core/program/programglobals.h"
#include "core/sweep/dataprocessing.h"
#include "core/sweep/devicethread.h"
#include "core/sweep/headlesssweep.h"
#include "core/sweep/measurement.h"
#include "core/sweep/pointhandlers.h"
#include "core/sweep/transform.h"
#include "core/sweep/vk7simulation.h"

namespace {

class TStartPrompt : public TMeasPrompt {
  public:
    bool Execute(std::uint8_t, bool) override { return true; }
    bool UseLast() const override { return false; }
};

// CurrentMeasurement is left out: the first test sets it itself, after this check.
bool allGlobalsPresent() {
    return DataProcessing && TestData && AnalysisData && FactCalibrationData && ZeroCalibrationData &&
           SystemData && Transform && DevThread;
}

bool noGlobalLeft() {
    return !DataProcessing && !TestData && !AnalysisData && !FactCalibrationData && !ZeroCalibrationData &&
           !SystemData && !Transform && !DevThread && !CurrentMeasurement;
}

TEST(ProgramGlobals, ASweepRunsBetweenCreationAndFreeing) {
    CreateProgramGlobals(std::make_unique<TVK7Simulation>(7u), TNotifyWindow{0});
    ASSERT_TRUE(allGlobalsPresent());
    // Ten seconds is an upper bound, not a delay: the wait ends as soon as the thread is
    // suspended.
    EXPECT_TRUE(DevThread->WaitSuspended(std::chrono::seconds(10)));
    EXPECT_EQ(DevThread->GetState(), kStateStandby);
    EXPECT_EQ(TestData->GetMeasurementCount(), 0);
    EXPECT_EQ(TestData->NewMeasurementCount, 0);
    EXPECT_EQ(TestData->AutoSavePending, 0);

    TMeasConfig config;
    config.SetStages({{1000.0, 10000.0, 1, 8}});
    TestData->AddMeasurement(TMeasInfo{}, config);
    CurrentMeasurement = TestData->GetLastMeasurement();
    TSweepMessageHandler handler;
    TStartPrompt prompt;
    {
        // The pump and the run live only in this block, so both are gone before FreeProgramGlobals
        // is called.
        TQueuePump pump(handler);
        TMeasurement run(prompt, pump);
        EXPECT_EQ(run.RunMeasurement(), kResultDone);
    }
    EXPECT_EQ(CurrentMeasurement->GetPointCount(), 8);

    FreeProgramGlobals();
    EXPECT_TRUE(noGlobalLeft());
}

TEST(ProgramGlobals, FreeingWhileTheThreadWaitsToStartEndsIt) {
    CreateProgramGlobals(std::make_unique<TVK7Simulation>(7u), TNotifyWindow{0});
    // The thread has been given no mode or set-up here, so freeing has to end it out of its
    // suspended wait.
    FreeProgramGlobals();
    EXPECT_TRUE(noGlobalLeft());
    // A second life of the program's objects starts clean.
    CreateProgramGlobals(std::make_unique<TVK7Simulation>(8u), TNotifyWindow{0});
    EXPECT_TRUE(allGlobalsPresent());
    FreeProgramGlobals();
    EXPECT_TRUE(noGlobalLeft());
}

}  // namespace
