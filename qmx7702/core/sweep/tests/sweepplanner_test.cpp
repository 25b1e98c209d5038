/*
 * Checks how a sweep's stages and sampling parameters become generator frequencies, periods,
 * sample rates, resolutions, record lengths, averages and amplitude ramps. The free planning
 * functions are tested first, mostly against tables of inputs and expected results. The planner
 * itself then runs on a simulated instrument that notes the calls it receives and can alter or
 * refuse some of them. The sweep helper plays the device thread's part, with one presampling call
 * and then one call per point, all sharing a working record and an ok flag that stays false after
 * a failure. Tests that look for warnings open a real log file and search its text.
 */
#include "core/sweep/sweepplanner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/base/log.h"
#include "core/sweep/runmode.h"
#include "core/sweep/vk7simulation.h"
#include "core/tests/support/temp_dir.h"

namespace {

// Serves as bad input in the tables and as the mark for "no override" in the instrument's
// frequencyInEffect.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The simulation, recording the calls the planner makes, with hooks to change or fail them.
class RecordingInstrument : public TVK7Simulation {
  public:
    // The default is the lowest version in these tests for which the planner restarts the
    // generator only once in a run; the restart test passes older ones.
    explicit RecordingInstrument(std::uint64_t version = MakeLibraryVersion(0, 7, 2, 2)) : TVK7Simulation(1) {
        libraryVersion_ = version;
    }

    std::vector<double> frequencies;
    std::vector<double> amplitudes;
    std::vector<std::uint8_t> resolutions;
    std::vector<std::uint64_t> recordLengths;
    std::int32_t starts = 0;
    std::int32_t stops = 0;
    std::int32_t resolutionQueries = 0;
    // The refused call is still noted in frequencies, so a test can tell a failed call from one
    // never made.
    bool failFrequency = false;
    double frequencyInEffect = kNaN;     // when a number, the generator takes this instead
    std::uint64_t recordLengthStep = 1;  // lengths are rounded up to a multiple

    bool SetFrequency(double& hertz) override {
        // Noted before the override, so the list holds what the planner asked for, while the
        // reference hands back what the generator took.
        frequencies.push_back(hertz);
        if (!std::isnan(frequencyInEffect))
            hertz = frequencyInEffect;
        return !failFrequency && TVK7Simulation::SetFrequency(hertz);
    }
    bool SetAmplitude(double& volts) override {
        amplitudes.push_back(volts);
        return TVK7Simulation::SetAmplitude(volts);
    }
    bool SetResolution(std::uint8_t& bits) override {
        resolutions.push_back(bits);
        return TVK7Simulation::SetResolution(bits);
    }
    // Counted because a query alone shows that the planner considered changing the resolution,
    // even if it then sets nothing.
    bool GetResolution(std::uint8_t& bits) override {
        ++resolutionQueries;
        return TVK7Simulation::GetResolution(bits);
    }
    bool SetRecordLength(std::uint64_t& samples) override {
        // Integer division rounds up: with a step of 1000, 2600 becomes 3599 / 1000 · 1000 = 3000,
        // and with the default step of 1 nothing changes. The list gets the rounded length, the
        // one the planner receives back.
        samples = (samples + recordLengthStep - 1) / recordLengthStep * recordLengthStep;
        recordLengths.push_back(samples);
        return true;
    }
    // Start and stop are only counted and succeed without reaching the simulation.
    bool GeneratorStart() override {
        ++starts;
        return true;
    }
    bool GeneratorStop() override {
        ++stops;
        return true;
    }
};

TSweepStage stage(double start, double stop, bool log, std::uint16_t points) {
    return {start, stop, static_cast<std::uint8_t>(log ? 1 : 0), points};
}

// Parameters without ramps, so that the planning tests do not wait.
struct QuickPara {
    // A ramp takes about a millisecond per step in real time, so leaving both on would slow down
    // each planning test.
    QuickPara() {
        para.RampUpAct = false;
        para.RampDnAct = false;
    }
    TSamplingPara para;
};

// Runs a sweep as the device thread does: the first point presampled, then every point measured.
std::vector<double> sweep(TSweepPlanner& planner, std::uint16_t points, TWorkingRecord& work) {
    // Holds the measured points only; the presampling call is left out, so its size can be
    // compared with the stage's point count.
    std::vector<double> measured;
    bool ok = true;
    work.Frequency = planner.GetStartFrequency();
    planner.SetSamplingParam(work, true, ok);
    // NextPoint advances work.PointIndex and so ends the loop. A failed point ends it too, and the
    // check after the loop then reports the failure.
    while (ok && work.PointIndex < points) {
        planner.SetSamplingParam(work, false, ok);
        measured.push_back(work.Frequency);
        planner.NextPoint(work);
    }
    EXPECT_TRUE(ok);
    return measured;
}

// Joins all log files in whatever order the directory lists them, so it suits searching for a text
// but not checking the order of lines.
std::string readLog() {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(testFolders().config + "Logs/"))
        text += readFileBytes(entry.path().string());
    return text;
}

class PlannerLog : public testing::Test {
  protected:
    void SetUp() override {
        // Removes logs left by earlier tests, since readLog reads every file in the folder and
        // would find their lines too.
        std::filesystem::remove_all(testFolders().config + "Logs/");
        // Lowered from the usual error level, because the planner's messages under test are
        // warnings.
        LogLevelThreshold = kLogLevelWarning;
        ASSERT_TRUE(OpenLogFile());
    }
    void TearDown() override {
        CloseLogFile();
        LogLevelThreshold = kLogLevelError;
    }
};

}  // namespace

TEST(PlanStageFrequency, EndsAreExactlyTheStagesStartAndStop) {
    const TSweepStage wide = stage(10, 2e6, true, 800);
    EXPECT_EQ(PlanStageFrequency(wide, 0), 10.0);
    EXPECT_EQ(PlanStageFrequency(wide, 799), 2000000.0);
    // An index past the last point stays at the stop frequency and does not run beyond it.
    EXPECT_EQ(PlanStageFrequency(wide, 5000), 2000000.0);
    // 800 points over more than five decades lie close together, so rounding must not make two
    // neighbours equal or swap them.
    for (std::uint32_t k = 1; k < 800; ++k)
        ASSERT_GT(PlanStageFrequency(wide, k), PlanStageFrequency(wide, k - 1)) << k;

    const TSweepStage linear = stage(100, 1000, false, 10);
    EXPECT_EQ(PlanStageFrequency(linear, 9), 1000.0);
    // Nine equal steps of 100 Hz lead from 100 to 1000, so index 3 gives 100 + 3 · 100 = 400.
    EXPECT_DOUBLE_EQ(PlanStageFrequency(linear, 3), 400.0);
}

// With fewer than two points there is no interval to divide, so every index has to give the start
// and not a NaN from dividing by zero.
TEST(PlanStageFrequency, StagesOfFewerThanTwoPointsYieldTheirStart) {
    for (std::uint16_t points : {0, 1}) {
        for (bool log : {true, false}) {
            const TSweepStage s = stage(50, 5000, log, points);
            EXPECT_EQ(PlanStageFrequency(s, 0), 50.0);
            EXPECT_EQ(PlanStageFrequency(s, 1), 50.0);
        }
    }
}

TEST(ClampStageFrequencies, FrequenciesAreHeldToTheInstrumentsRange) {
    struct Case {
        double start, stop, clampedStart, clampedStop;
    };
    // The range is 10 Hz to 10 MHz. A start that is NaN becomes the lower end and a stop that is
    // NaN the upper end, so a damaged stage still spans a usable range. With {10, 0} the stop is
    // raised to 10 and the stage shrinks to a single frequency.
    const Case cases[] = {
        {0, 1e6, 10, 1e6},     {-5, 1e6, 10, 1e6},    {kNaN, 1e6, 10, 1e6},  {10, 0, 10, 10},
        {100, kNaN, 100, 1e7}, {100, kInf, 100, 1e7}, {-kInf, 1e3, 10, 1e3}, {20, 2e7, 20, 1e7},
        {0.001, 100, 10, 100}, {5e7, 6e7, 1e7, 1e7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.stop);
        for (bool log : {true, false}) {
            const TSweepStage clamped = ClampStageFrequencies(stage(c.start, c.stop, log, 5));
            EXPECT_EQ(clamped.StartFrequency, c.clampedStart);
            EXPECT_EQ(clamped.StopFrequency, c.clampedStop);
            for (std::uint32_t k = 0; k < 5; ++k) {
                // A logarithmic stage needs positive ends, so this shows that clamping alone is
                // enough to keep every planned point usable.
                const double f = PlanStageFrequency(clamped, k);
                EXPECT_TRUE(std::isfinite(f) && f > 0) << k;
            }
        }
    }
}

TEST(PlanPeriods, GrowWithTheFrequencyFromTheBase) {
    struct Case {
        double frequency;
        std::int32_t base;
        std::uint16_t periods;
    };
    // The values follow base + trunc(lg(f / 10)² / 2): 1 MHz gives 1 + trunc(25 / 2) = 13, and 1
    // kHz with base 5 gives 5 + 2 = 7. Frequencies below 10 Hz or NaN add nothing. The result is
    // held to 1..65535, the range of the 16-bit field, which is why base −7 gives 1 and infinity
    // 65535.
    const Case cases[] = {
        {10, 1, 1},   {1, 1, 1},   {kNaN, 1, 1},        {1e3, 1, 3}, {1e5, 1, 9}, {1e6, 1, 13},
        {1e7, 1, 19}, {1e3, 5, 7}, {1e7, 65535, 65535}, {1e3, 0, 2}, {10, -7, 1}, {kInf, 1, 65535},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlanPeriods(c.frequency, c.base), c.periods) << c.frequency << " " << c.base;
}

TEST(SampleFrequencyTable, TheFirstEntryNotBelowTheTarget) {
    struct Case {
        double target, chosen;
    };
    // A target equal to an entry takes that entry, and one just above moves to the next, so 1001
    // gives 2e3. Targets above the last entry get 2e8, and zero or negative ones the first entry.
    const Case cases[] = {{500, 1e3}, {1e3, 1e3},   {1001, 2e3}, {8e4, 1e5}, {5e6, 5e6},
                          {1e8, 1e8}, {1.5e8, 2e8}, {6e8, 2e8},  {0, 1e3},   {-1, 1e3}};
    for (const Case& c : cases)
        EXPECT_EQ(SelectSampleFrequency(c.target), c.chosen) << c.target;
}

// Both limits belong to the lower resolution: exactly 6.25e6 already gives 14 bits, and exactly
// 1e8 gives 12.
TEST(WantedResolution, DropsAsTheSampleRateRises) {
    EXPECT_EQ(WantedResolution(6.24e6), 16);
    EXPECT_EQ(WantedResolution(6.25e6), 14);
    EXPECT_EQ(WantedResolution(9.99e7), 14);
    EXPECT_EQ(WantedResolution(1e8), 12);
}

// Converting a double that does not fit into an integer is undefined in C++, so infinity, NaN and
// huge values have to be caught before the conversion.
TEST(RecordLength, IsTruncatedAndHeldToWhatTheHandOverRecordHolds) {
    EXPECT_EQ(RecordLengthFor(2600.999), 2600);
    EXPECT_EQ(RecordLengthFor(0.5), 0);
    EXPECT_EQ(RecordLengthFor(-3), 0);
    EXPECT_EQ(RecordLengthFor(kNaN), 0);
    EXPECT_EQ(RecordLengthFor(kInf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(RecordLengthFor(1e30), std::numeric_limits<std::int32_t>::max());
}

TEST(RampSteps, CyclesInMillisecondsAtLeastTheMinimumTime) {
    struct Case {
        double frequency;
        std::int32_t cycles, minTime, steps;
    };
    // One step is one millisecond: 10 cycles at 10 Hz last 1 s and give 1000 steps, while at 1 MHz
    // they last 0.01 ms and the minimum of 10 counts. A frequency of zero or NaN falls back to the
    // minimum time. There is at least one step, so the target is still set, and the count stops at
    // the largest 32-bit value.
    const Case cases[] = {
        {1e3, 10, 10, 10}, {10, 10, 10, 1000},
        {1e6, 10, 10, 10}, {400, 1, 0, 2},  // 2.5 ms: half to even
        {0, 10, 7, 7},     {kNaN, 10, 7, 7},
        {1e6, 0, 0, 1},    {1e-300, 10, 0, std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RampSteps(c.frequency, c.cycles, c.minTime), c.steps) << c.frequency;
}

TEST(PlanAverages, FollowFrequencyAndAmplitudeWithinOneToTen) {
    struct Case {
        bool firstPoint, fixed;
        std::int32_t avgMin, avgFixed;
        double previousFrequency, lastAmplitude;
        std::uint16_t averages;
    };
    // The rule is trunc(lg f) + AvgMin − 1, plus 0.5 mV divided by the last amplitude and rounded,
    // all held to 1..10. At 1 kHz and 0.2 mV that is 3 + 1 − 1 + 2 = 5. A NaN amplitude adds
    // nothing, like the zero and negative ones.
    const Case cases[] = {
        {true, false, 5, 1, 1e6, 1e-6, 1},  // presampling always once
        {false, true, 1, 4, 1e6, 1e-6, 4},  // fixed ignores the rule
        {false, true, 1, 0, 1e3, kNaN, 1},  // fixed is clamped too
        {false, true, 1, 50, 1e3, kNaN, 10},
        {false, false, 1, 1, 1e3, kNaN, 3},  // trunc(lg 1000) + 1 − 1
        {false, false, 1, 1, 999, kNaN, 2},
        {false, false, 1, 1, 5, kNaN, 1},  // below 10 Hz counts as 10 Hz
        {false, false, 1, 1, kNaN, kNaN, 1},
        {false, false, 1, 1, 1e3, 0.0005, 4},  // one more per 0.5 mV below
        {false, false, 1, 1, 1e3, 0.0002, 5},  // 2.5 rounds to even
        {false, false, 1, 1, 1e3, 0.0, 3},     // not positive: adds nothing
        {false, false, 1, 1, 1e3, -0.001, 3},
        {false, false, 1, 1, 1e3, 1e-300, 10},
        {false, false, -100, 1, 1e7, kNaN, 1},
        {false, false, 100, 1, 1e7, kNaN, 10},
    };
    for (const Case& c : cases) {
        TSamplingPara para;
        para.FixedAvg = c.fixed;
        para.AvgMin = c.avgMin;
        para.AvgFixed = c.avgFixed;
        EXPECT_EQ(PlanAverages(para, c.firstPoint, c.previousFrequency, c.lastAmplitude), c.averages)
            << c.previousFrequency << " " << c.lastAmplitude;
    }
}

// Each case follows one chain. At 1 MHz, 13 periods of 8000 samples in all ask for 8000 · 1e6 / 13
// ≈ 6.2e8 Hz, the table ends at 2e8, which leaves 200 samples per period and 13 · 200 = 2600 per
// record. The 100 kHz case shows that the resolution follows the requested rate, about 8.9e7 and
// so 14 bits, and not the chosen 1e8, which would give 12.
TEST(SweepPlanner, PlansPeriodsResolutionSampleFrequencyAndRecordLengthAcrossTheRange) {
    struct Case {
        double frequency;
        std::uint16_t periods;
        std::uint8_t resolution;
        double sampleFrequency, samplesPerPeriod;
        std::int64_t recordLength;
    };
    // Default parameters: 8000 samples per record, one base period.
    const Case cases[] = {
        {10, 1, 16, 1e5, 1e4, 10000},  {1e3, 3, 16, 5e6, 5000, 15000}, {1e5, 9, 14, 1e8, 1000, 9000},
        {1e6, 13, 12, 2e8, 200, 2600}, {1e7, 19, 12, 2e8, 20, 380},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        RecordingInstrument instrument;
        QuickPara quick;
        TSweepPlanner planner(instrument, quick.para, kRunMeasurement,
                              {stage(c.frequency, c.frequency, true, 1)});
        TWorkingRecord work;
        work.Resolution = 16;  // as the instrument set-up leaves it
        bool ok = true;
        planner.SetSamplingParam(work, true, ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(work.Frequency, c.frequency);
        EXPECT_EQ(work.Periods, c.periods);
        EXPECT_EQ(work.Resolution, c.resolution);
        EXPECT_EQ(work.SampleFrequency, c.sampleFrequency);
        EXPECT_DOUBLE_EQ(work.SamplesPerPeriod, c.samplesPerPeriod);
        EXPECT_DOUBLE_EQ(work.SamplesPerRecord, c.periods * c.samplesPerPeriod);
        EXPECT_EQ(work.RecordLength, c.recordLength);
        // A single planning call may set the record length only once, and to the planned value.
        ASSERT_EQ(instrument.recordLengths.size(), 1u);
        EXPECT_EQ(instrument.recordLengths[0], static_cast<std::uint64_t>(c.recordLength));
    }
}

TEST(SweepPlanner, OneStageMeasuresExactlyFromStartToStop) {
    RecordingInstrument instrument;
    QuickPara quick;
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(10, 2e6, true, 800)});
    TWorkingRecord work;
    const std::vector<double> measured = sweep(planner, 800, work);
    // 800 and not 801: the presampling at the first point must not use up a point of the sweep.
    ASSERT_EQ(measured.size(), 800u);
    // Exact comparison, as the ends must come from the stage itself and not from a rounded power.
    EXPECT_EQ(measured.front(), 10.0);
    EXPECT_EQ(measured.back(), 2000000.0);
}

TEST(SweepPlanner, LaterStagesStartAfterTheSharedBoundaryAndShortOnesAddNothing) {
    struct Case {
        const char* name;
        std::vector<TSweepStage> stages;
        std::vector<double> measured;
    };
    const std::vector<double> decades = {10, 100, 1000, 10000, 100000};
    // A later stage leaves out its first point, because the stage before has already measured that
    // frequency: 3 + 3 points give 5. A later stage of one point or none therefore adds nothing,
    // even if its frequency lies elsewhere. The first stage keeps its single point, so "1, 3"
    // gives 1 + 2 = 3.
    const Case cases[] = {
        {"3, 3", {stage(10, 1e3, true, 3), stage(1e3, 1e5, true, 3)}, decades},
        {"3, 1, 3", {stage(10, 1e3, true, 3), stage(1e3, 1e3, true, 1), stage(1e3, 1e5, true, 3)}, decades},
        {"3, 0, 3", {stage(10, 1e3, true, 3), stage(1e3, 1e3, true, 0), stage(1e3, 1e5, true, 3)}, decades},
        {"3, 1 off the path, 3",
         {stage(10, 1e3, true, 3), stage(5e4, 8e4, true, 1), stage(1e3, 1e5, true, 3)},
         decades},
        {"3, 1, 0, 1, 3",
         {stage(10, 1e3, true, 3), stage(1e3, 1e3, true, 1), stage(1e3, 1e3, true, 0), stage(1e3, 1e3, true, 1),
          stage(1e3, 1e5, true, 3)},
         decades},
        {"3, 1 last", {stage(10, 1e3, true, 3), stage(1e3, 1e3, true, 1)}, {10, 100, 1000}},
        {"1, 3", {stage(10, 10, true, 1), stage(10, 1e3, true, 3)}, {10, 100, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMeasConfig config;
        config.SetStages(c.stages);
        // The configuration's total sets how long the sweep runs, so it has to count the points
        // the same way the planner walks them.
        ASSERT_EQ(config.GetTotalPoints(), c.measured.size());
        RecordingInstrument instrument;
        QuickPara quick;
        TSweepPlanner planner(instrument, quick.para, kRunMeasurement, c.stages);
        TWorkingRecord work;
        const std::vector<double> measured = sweep(planner, config.GetTotalPoints(), work);
        ASSERT_EQ(measured.size(), c.measured.size());
        // Inner points come out of logarithmic arithmetic and get a relative tolerance of 1e-12;
        // only the last one must match exactly.
        for (std::size_t i = 0; i < measured.size(); ++i)
            EXPECT_NEAR(measured[i], c.measured[i], c.measured[i] * 1e-12) << i;
        EXPECT_EQ(measured.back(), c.measured.back());
    }
}

TEST(SweepPlanner, FactoryCalibrationWalksItsSweepByPointIndexWithItsOwnTargets) {
    RecordingInstrument instrument;
    QuickPara quick;
    // FixedPrd is switched on to show that factory calibration ignores it and goes by PrdMinFC and
    // SamplesFC.
    quick.para.FixedPrd = true;  // applies to the other modes only
    quick.para.PrdMinFC = 5;
    quick.para.SamplesFC = 4000;
    TSweepPlanner planner(instrument, quick.para, kRunFactoryCalibration, {stage(100, 500, false, 5)});
    TWorkingRecord work;
    EXPECT_EQ(sweep(planner, 5, work), (std::vector<double>{100, 200, 300, 400, 500}));
    // 500 Hz: 5 + trunc(1.7²/2) = 6 periods, 4000 · 500 / 6 -> 5e5 Hz.
    EXPECT_EQ(work.Periods, 6);
    EXPECT_EQ(work.SampleFrequency, 5e5);
}

TEST(SweepPlanner, FixedPeriodsInMeasurements) {
    RecordingInstrument instrument;
    QuickPara quick;
    quick.para.FixedPrd = true;
    quick.para.PrdFixed = 5;
    // Zero calibration is one of the modes that use the fixed count; without it, 1 MHz would plan
    // 13 periods.
    TSweepPlanner planner(instrument, quick.para, kRunZeroCalibration, {stage(1e6, 1e6, true, 1)});
    TWorkingRecord work;
    bool ok = true;
    planner.SetSamplingParam(work, true, ok);
    EXPECT_EQ(work.Periods, 5);
}

TEST(SweepPlanner, ResolutionIsNeverRaisedDuringARun) {
    RecordingInstrument instrument;
    QuickPara quick;
    // 1 MHz wants 12 bits, 100 kHz 14: the second point stays at 12.
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(1e6, 1e5, false, 2)});
    TWorkingRecord work;
    sweep(planner, 2, work);
    // One entry for three planning calls: the presampling sets 12 bits, and neither measured point
    // sets the resolution again.
    EXPECT_EQ(instrument.resolutions, (std::vector<std::uint8_t>{12}));
    EXPECT_EQ(work.Resolution, 12);
}

TEST(SweepPlanner, TwelveBitsOnlyLeavesTheResolutionAlone) {
    RecordingInstrument instrument;
    QuickPara quick;
    quick.para.Use12bOnly = true;
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(1e6, 1e6, true, 1)});
    TWorkingRecord work;
    bool ok = true;
    planner.SetSamplingParam(work, true, ok);
    // The planner must not even ask for the resolution, let alone set it, although 1 MHz would
    // otherwise call for 12 bits.
    EXPECT_EQ(instrument.resolutionQueries, 0);
    EXPECT_TRUE(instrument.resolutions.empty());
}

TEST_F(PlannerLog, ARecordLengthChangedByTheInstrumentIsLoggedAndUsed) {
    RecordingInstrument instrument;
    instrument.recordLengthStep = 1000;
    QuickPara quick;
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(1e6, 1e6, true, 1)});
    TWorkingRecord work;
    bool ok = true;
    planner.SetSamplingParam(work, true, ok);
    // An adjusted length is no failure: the run goes on with what the instrument took, and the
    // warning tells both numbers.
    EXPECT_TRUE(ok);
    EXPECT_EQ(work.RecordLength, 3000);
    // The whole text is compared, including the spaces and the short form 1e+06, so a change to
    // the message format shows up here.
    EXPECT_NE(readLog().find("TDeviceThread.SetSamplingParam() --- Freq: 1e+06,   Samples: 2600 -> 3000"),
              std::string::npos);
}

TEST_F(PlannerLog, StageFrequenciesOutOfRangeAreClampedWithAWarning) {
    RecordingInstrument instrument;
    QuickPara quick;
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(0, kNaN, true, 3)});
    EXPECT_EQ(planner.GetStartFrequency(), 10.0);
    TWorkingRecord work;
    // The stage becomes 10 Hz to 10 MHz, and its middle point is the geometric mean, √(10 · 1e7) =
    // 1e4.
    EXPECT_EQ(sweep(planner, 3, work), (std::vector<double>{10, 1e4, 1e7}));
    EXPECT_NE(readLog().find("[Warn] "), std::string::npos);
}

TEST(SweepPlanner, WithoutStagesNothingIsPlanned) {
    RecordingInstrument instrument;
    QuickPara quick;
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {});
    // The start frequency still has a usable value without stages; the failure comes only with the
    // first planning call, before the generator is touched.
    EXPECT_EQ(planner.GetStartFrequency(), kLowestFrequency);
    TWorkingRecord work;
    bool ok = true;
    planner.SetSamplingParam(work, true, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(instrument.frequencies.empty());
}

TEST(SweepPlanner, AFailedCallStopsEveryLaterCall) {
    RecordingInstrument instrument;
    instrument.failFrequency = true;
    QuickPara quick;
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(1e6, 1e6, true, 1)});
    TWorkingRecord work;
    bool ok = true;
    planner.SetSamplingParam(work, true, ok);
    EXPECT_FALSE(ok);
    // Setting the frequency comes first in the chain, so its failure must keep the generator
    // stopped and the resolution and record length untouched.
    EXPECT_EQ(instrument.starts, 0);
    EXPECT_EQ(instrument.resolutionQueries, 0);
    EXPECT_TRUE(instrument.recordLengths.empty());

    // Nothing is called once the run has failed.
    RecordingInstrument idle;
    TSweepPlanner later(idle, quick.para, kRunMeasurement, {stage(1e3, 1e3, true, 1)});
    // The flag is input as well as output: entering with false has to leave the instrument alone,
    // so a caller can chain calls and check once at the end.
    ok = false;
    later.SetSamplingParam(work, true, ok);
    EXPECT_TRUE(idle.frequencies.empty() && idle.amplitudes.empty() && idle.recordLengths.empty());
    EXPECT_EQ(idle.stops, 0);
}

TEST(SweepPlanner, AGeneratorFrequencyOfZeroFailsThePoint) {
    RecordingInstrument instrument;
    // The samples per period are the sample rate divided by the frequency in effect, which has no
    // finite value at 0, so the point has to fail before a record length is set.
    instrument.frequencyInEffect = 0;
    QuickPara quick;
    TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(1e3, 1e3, true, 1)});
    TWorkingRecord work;
    bool ok = true;
    planner.SetSamplingParam(work, true, ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(instrument.recordLengths.empty());
}

TEST(SweepPlanner, TheGeneratorIsRestartedOnlyAroundTheFirstPointWithCurrentLibraries) {
    struct Case {
        std::uint64_t version;
        std::int32_t restarts;
    };
    // Three points: presampling plus three measured points.
    const Case cases[] = {{MakeLibraryVersion(0, 7, 2, 2), 1},
                          {MakeLibraryVersion(1, 0, 0, 0), 1},
                          {MakeLibraryVersion(0, 7, 2, 1), 4},
                          {MakeLibraryVersion(0, 6, 9, 9), 4},
                          {0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        RecordingInstrument instrument(c.version);
        QuickPara quick;
        TSweepPlanner planner(instrument, quick.para, kRunMeasurement, {stage(1e3, 1e5, true, 3)});
        TWorkingRecord work;
        work.Amplitude = 10;
        sweep(planner, 3, work);
        EXPECT_EQ(instrument.stops, c.restarts);
        EXPECT_EQ(instrument.starts, c.restarts);
    }
}

TEST(AmplitudeRamp, StepsUpInMillisecondStepsAndStoresItsTime) {
    RecordingInstrument instrument;
    TSamplingPara para;  // ramps on, 10 cycles, at least 10 ms
    TSweepPlanner planner(instrument, para, kRunMeasurement, {stage(1e3, 1e3, true, 1)});
    TWorkingRecord work;
    bool ok = true;
    const auto start = std::chrono::steady_clock::now();
    planner.SetAmplitude(work, true, 10.0, 1e3, ok);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(ok);
    // 10 cycles at 1 kHz last 10 ms, so there are ten steps of 1 V, the last of which reaches the
    // target of 10.
    ASSERT_EQ(instrument.amplitudes.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ(instrument.amplitudes[i], static_cast<double>(i + 1));
    // Ten steps have nine gaps of 1 ms between them, hence the bound of 9 ms. The stored time and
    // the measured time are checked separately, so the planner must really wait and not only
    // report it.
    EXPECT_GE(work.RampTime, 0.009);
    EXPECT_GE(elapsed, 0.009);
}

TEST(AmplitudeRamp, SwitchedOffItSetsTheTargetAtOnceAndClearsTheRampTime) {
    RecordingInstrument instrument;
    TSamplingPara para;
    para.RampUpAct = false;
    TSweepPlanner planner(instrument, para, kRunMeasurement, {stage(1e3, 1e3, true, 1)});
    TWorkingRecord work;
    // A value left from an earlier ramp, to show that it is cleared when the target is set at
    // once.
    work.RampTime = 5;
    bool ok = true;
    planner.SetAmplitude(work, true, 10.0, 1e3, ok);
    EXPECT_EQ(instrument.amplitudes, (std::vector<double>{10.0}));
    EXPECT_EQ(work.RampTime, 0.0);

    // Down still ramps: 10 cycles at 10 kHz are 1 ms, so the 10 ms minimum counts.
    planner.SetAmplitude(work, false, 0.0, 1e4, ok);
    // One call from the jump up and ten from the ramp down make 11. The ramp down leaves RampTime
    // alone, which still holds the 0 from the jump.
    EXPECT_EQ(instrument.amplitudes.size(), 11u);
    EXPECT_EQ(work.RampTime, 0.0);
    EXPECT_EQ(instrument.amplitudes.back(), 0.0);
}

TEST(AmplitudeRamp, AtTheTargetNothingIsSetAndTheRampTimeKept) {
    RecordingInstrument instrument;
    TSamplingPara para;
    TSweepPlanner planner(instrument, para, kRunMeasurement, {stage(1e3, 1e3, true, 1)});
    TWorkingRecord work;
    // The amplitude is already at the target of 0, so no ramp runs and the time of the last real
    // one has to survive.
    work.RampTime = 0.25;
    bool ok = true;
    planner.SetAmplitude(work, true, 0.0, 1e3, ok);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(instrument.amplitudes.empty());
    EXPECT_EQ(work.RampTime, 0.25);
}
