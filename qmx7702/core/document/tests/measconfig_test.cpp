/*
 * Checks the measurement set-up: the sweep and voltage it reads from "Default.cfg", and the
 * answers it derives from its stages. Constructing a TMeasConfig reads that file, as LoadDefaults
 * does later on request, so a test must write the file before either happens. The fixture deletes
 * the file around each test, which lets the built-in sweep serve as the known starting point. The
 * remaining tests put their own stages in with SetStages and check sweep mode, point totals, end
 * frequencies and independence of copies.
 */
#include "core/document/measconfig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/base/inifile.h"
#include "core/base/messages.h"
#include "core/base/notgiven.h"
#include "core/document/tests/default_sweep_file.h"

namespace {

constexpr std::uint8_t kLog = 1;
constexpr std::uint8_t kLin = 0;

// The constructor fills in default stages first; SetStages then replaces the whole list, so an
// empty argument really gives a set-up without stages.
TMeasConfig withStages(const std::vector<TSweepStage>& stages) {
    TMeasConfig config;
    config.SetStages(stages);
    return config;
}

}  // namespace

TEST_F(DefaultSweepFile, WithoutTheFileANewSetUpHasTheBuiltInSweep) {
    const TMeasConfig config;
    EXPECT_EQ(config.Stages, std::vector{kBuiltInStage});
    EXPECT_EQ(config.Voltage, 10.0);
    EXPECT_EQ(config.InputImpedance, 1);
    EXPECT_EQ(config.ZeroCalibration, 0);
    for (const auto* text : {&config.SourceConnected, &config.ReceiverConnected, &config.Grounded,
                             &config.ShortCircuited, &config.TapPosition})
        EXPECT_EQ(*text, "");
    EXPECT_TRUE(config.Notes.empty());
}

TEST_F(DefaultSweepFile, FileContentsGiveStagesAndVoltage) {
    struct Case {
        const char* what;
        std::string file;
        std::vector<TSweepStage> stages;
        double voltage;
    };
    // Each bad value is handled on its own, and the rest of the file still counts. A stage count
    // of 0 or -1 gives one stage, since a set-up from the file has at least one. A point count of
    // 70000 becomes 65535, where wrapping to 16 bits would give 4464, and -5 becomes 0. Text that
    // is not a number, or 1.5 where a whole number is due, falls back to the built-in value of
    // that key alone.
    const Case cases[] = {
        {"no stages asked for gives one", "[Measurement]\r\nNumberOfStage=0\r\n", {kBuiltInStage}, 10.0},
        {"missing stage sections take the defaults",
         "[Measurement]\r\nNumberOfStage=3\r\nVoltage=5\r\n"
         "[Stage_1]\r\nStartFrequency=20\r\nStopFrequency=1000\r\nSweepModeLog=0\r\nPointsPerSweep=100\r\n",
         {{20.0, 1000.0, kLin, 100}, kBuiltInStage, kBuiltInStage},
         5.0},
        {"a chain of two stages",
         "[Measurement]\r\nNumberOfStage=2\r\nVoltage=1.5\r\n"
         "[Stage_1]\r\nStartFrequency=10\r\nStopFrequency=1000\r\nSweepModeLog=1\r\nPointsPerSweep=3\r\n"
         "[Stage_2]\r\nStartFrequency=1000\r\nStopFrequency=100000\r\nSweepModeLog=0\r\nPointsPerSweep="
         "50\r\n",
         {{10.0, 1000.0, kLog, 3}, {1000.0, 100000.0, kLin, 50}},
         1.5},
        {"counts are held to what a word holds, not wrapped",
         "[Measurement]\r\nNumberOfStage=-1\r\n[Stage_1]\r\nPointsPerSweep=70000\r\n",
         {{10.0, 2000000.0, kLog, 65535}},
         10.0},
        {"a negative point count is none",
         "[Measurement]\r\nNumberOfStage=2\r\n[Stage_2]\r\nPointsPerSweep=-5\r\n",
         {kBuiltInStage, {10.0, 2000000.0, kLog, 0}},
         10.0},
        {"any non-zero mode is logarithmic; a comma reads as the decimal separator",
         "[Measurement]\r\nVoltage=2,5\r\n[Stage_1]\r\nSweepModeLog=7\r\nStartFrequency=12,5\r\n",
         {{12.5, 2000000.0, kLog, 800}},
         2.5},
        {"unreadable values take the defaults",
         "[Measurement]\r\nNumberOfStage=two\r\nVoltage=high\r\n"
         "[Stage_1]\r\nStartFrequency=abc\r\nStopFrequency=\r\nSweepModeLog=yes\r\nPointsPerSweep=1.5\r\n",
         {kBuiltInStage},
         10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file must be in place before the constructor below runs, because that is when stages
        // and voltage are read.
        write(c.file);
        const TMeasConfig config;
        EXPECT_EQ(config.Stages, c.stages);
        EXPECT_EQ(config.Voltage, c.voltage);
    }
}

TEST_F(DefaultSweepFile, ShippedFileNamesEveryKeyOfTheDefaultSweep) {
    const std::string shipped = std::string(QMX_PROGRAM_DATA_SOURCE) + "/Default.cfg";
    const TIniFile ini(shipped);
    // The fallbacks given here, empty text and 0.0, differ from the expected values, so a key
    // absent from the shipped file fails the test. Loading through TMeasConfig alone would hide
    // the gap, as its built-in defaults are the same numbers.
    EXPECT_EQ(ini.ReadString("Measurement", "NumberOfStage", ""), "1");
    EXPECT_EQ(ini.ReadFloat("Measurement", "Voltage", 0.0), 10.0);
    EXPECT_EQ(ini.ReadFloat("Stage_1", "StartFrequency", 0.0), 10.0);
    EXPECT_EQ(ini.ReadFloat("Stage_1", "StopFrequency", 0.0), 2000000.0);
    EXPECT_EQ(ini.ReadString("Stage_1", "SweepModeLog", ""), "1");
    EXPECT_EQ(ini.ReadString("Stage_1", "PointsPerSweep", ""), "800");

    // copy_file throws if the target exists; SetUp has removed it beforehand.
    std::filesystem::copy_file(shipped, path());
    const TMeasConfig config;
    EXPECT_EQ(config.Stages, std::vector{kBuiltInStage});
    EXPECT_EQ(config.Voltage, 10.0);
}

TEST_F(DefaultSweepFile, LoadDefaultsReplacesOnlyTheSweepAndVoltage) {
    TMeasConfig config;
    config.SetStages({{1.0, 2.0, kLin, 5}, {2.0, 3.0, kLin, 5}});
    config.Voltage = 3.0;
    config.InputImpedance = 0;
    config.ZeroCalibration = 1;
    config.SourceConnected = "1U";
    config.TapPosition = "5";
    config.Notes = {"kept"};

    // The file names neither a stage count nor any frequency. The result must take those from the
    // built-in sweep, one stage from 10 Hz to 2 MHz, and not from the two stages set above.
    write("[Measurement]\r\nVoltage=7\r\n[Stage_1]\r\nPointsPerSweep=400\r\n");
    EXPECT_TRUE(config.LoadDefaults());

    EXPECT_EQ(config.Stages, (std::vector<TSweepStage>{{10.0, 2000000.0, kLog, 400}}));
    EXPECT_EQ(config.Voltage, 7.0);
    EXPECT_EQ(config.InputImpedance, 0);
    EXPECT_EQ(config.ZeroCalibration, 1);
    EXPECT_EQ(config.SourceConnected, "1U");
    EXPECT_EQ(config.TapPosition, "5");
    EXPECT_EQ(config.Notes, std::vector<std::string>{"kept"});
}

TEST_F(DefaultSweepFile, SweepModeFollowsTheLinearStages) {
    struct Case {
        std::vector<std::uint8_t> modes;
        std::int32_t mode;
        const std::string* text;
    };
    // The mode is 1 when no stage is linear, -1 when all are, and 0 for a mixture. A stage value
    // of 2 counts as logarithmic because only zero means linear, and an empty list gives 1 because
    // it contains no linear stage.
    const Case cases[] = {
        {{kLog, kLog}, 1, &StrLog},         {{kLin, kLin}, -1, &StrLin}, {{kLog, kLin}, 0, &StrMixed},
        {{kLin, kLog, kLog}, 0, &StrMixed}, {{2}, 1, &StrLog},           {{}, 1, &StrLog},
    };
    for (const Case& c : cases) {
        std::vector<TSweepStage> stages;
        for (const std::uint8_t mode : c.modes)
            stages.push_back({10.0, 100.0, mode, 10});
        const TMeasConfig config = withStages(stages);
        EXPECT_EQ(config.GetSweepMode(), c.mode) << testing::PrintToString(stages);
        EXPECT_EQ(config.GetSweepModeText(), *c.text) << testing::PrintToString(stages);
    }
}

TEST_F(DefaultSweepFile, TotalPointsCountEachBoundaryOnce) {
    struct Case {
        std::vector<std::uint16_t> points;
        std::uint16_t total;
        std::int64_t count;  // what the stages ask for, before the hold to a word
    };
    // The first stage counts in full and each later one adds its points less one, because its
    // first frequency is the previous stage's last: 800, 400 and 200 give 800 + 399 + 199 = 1398.
    // The subtraction stops at zero, so a later stage of 0 or 1 points takes nothing away. The
    // limit is applied to the sum: 65000 and 536 give exactly 65535, while 65000 and 537 give
    // 65536, which GetTotalPoints reports as 65535.
    const Case cases[] = {
        {{800}, 800, 800}, {{800, 400}, 1199, 1199},
        {{3, 3}, 5, 5},  {{800, 400, 200}, 1398, 1398},
        {{0}, 0, 0},                                    // an imported stage without points
        {{}, 0, 0},      {{0, 0}, 0, 0},                // never a wrapped 65535
        {{1, 1}, 1, 1},
        {{40000, 30000}, 65535, 69999},                 // held to what a point index can count, not wrapped
        {{50000, 50000}, 65535, 99999},
        {{65535}, 65535, 65535}, {{65000, 536}, 65535, 65535}, {{65000, 537}, 65535, 65536},
        {{3, 1, 3}, 5, 5}, {{3, 0, 3}, 5, 5},           // a later stage of fewer than 2 points adds none
        {{0, 3}, 2, 2},  {{1, 3}, 3, 3},
    };
    for (const Case& c : cases) {
        std::vector<TSweepStage> stages;
        for (const std::uint16_t n : c.points)
            stages.push_back({10.0, 100.0, kLog, n});
        EXPECT_EQ(withStages(stages).GetTotalPoints(), c.total) << testing::PrintToString(c.points);
        // CountSweepPoints returns the unlimited sum, so comparing both shows when a sweep asks
        // for more than the 16-bit total can express.
        EXPECT_EQ(CountSweepPoints(stages), c.count) << testing::PrintToString(c.points);
    }
}

TEST_F(DefaultSweepFile, FrequenciesSpanFromTheFirstStageToTheLast) {
    const TMeasConfig config =
        withStages({{20.0, 500.0, kLog, 10}, {500.0, 9000.0, kLin, 10}, {9000.0, 1e6, kLog, 10}});
    EXPECT_TRUE(config.IsMultiStage());
    EXPECT_EQ(config.GetStageCount(), 3);
    // Only the first stage's start and the last stage's stop matter; the boundaries at 500 and
    // 9000 Hz do not show.
    EXPECT_EQ(config.GetStartFrequency(), 20.0);
    EXPECT_EQ(config.GetStopFrequency(), 1e6);

    const TMeasConfig single = withStages({{20.0, 500.0, kLog, 10}});
    EXPECT_FALSE(single.IsMultiStage());
    EXPECT_EQ(single.GetStopFrequency(), 500.0);
}

TEST_F(DefaultSweepFile, SetUpWithoutStagesAnswersNaNFrequencies) {
    const TMeasConfig config = withStages({});
    EXPECT_EQ(config.GetStageCount(), 0);
    EXPECT_FALSE(config.IsMultiStage());
    // The answer is the not-given NaN, which can be matched only by its bits. An empty stage list
    // must not be indexed to find a frequency.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(config.GetStartFrequency()), kNotGivenBits);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(config.GetStopFrequency()), kNotGivenBits);
}

TEST_F(DefaultSweepFile, CopiesAreIndependent) {
    TMeasConfig source = withStages({{10.0, 1000.0, kLog, 3}, {1000.0, 1e5, kLin, 3}});
    source.Voltage = 4.0;
    source.InputImpedance = 0;
    source.ZeroCalibration = 1;
    source.SourceConnected = "1U";
    source.ReceiverConnected = "1N";
    source.Grounded = "2N";
    source.ShortCircuited = "2U2V2W";
    source.TapPosition = "9b";
    source.Notes = {"first", "second"};

    TMeasConfig copy = source;
    EXPECT_EQ(copy.Stages, source.Stages);
    EXPECT_EQ(copy.Voltage, 4.0);
    EXPECT_EQ(copy.InputImpedance, 0);
    EXPECT_EQ(copy.ZeroCalibration, 1);
    EXPECT_EQ(copy.ShortCircuited, "2U2V2W");
    EXPECT_EQ(copy.Notes, source.Notes);

    // Changing an element, shortening one list and lengthening another would each show in the
    // source if the two set-ups shared storage.
    copy.Stages[0].PointsPerSweep = 99;
    copy.Stages.pop_back();
    copy.Notes.push_back("third");
    EXPECT_EQ(source.Stages.size(), 2u);
    EXPECT_EQ(source.Stages[0].PointsPerSweep, 3);
    EXPECT_EQ(source.Notes.size(), 2u);

    std::vector<TSweepStage> given{{1.0, 2.0, kLin, 7}};
    copy.SetStages(given);
    // SetStages keeps its own list, so the caller may go on changing the vector it passed.
    given[0].PointsPerSweep = 8;
    EXPECT_EQ(copy.Stages[0].PointsPerSweep, 7);
}
