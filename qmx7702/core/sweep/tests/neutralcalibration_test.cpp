/*
 * Checks that a neutral calibration leaves measured points bit for bit as they were. One test pins
 * the generated sweep itself: its header fields, its evenly spaced frequencies and the zero gain
 * and phase of each point. The other sends such a sweep through a save and a load, corrects
 * synthetic points by frequency and by index, and compares each result with an untouched copy.
 */
#include "core/sweep/neutralcalibration.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/folders.h"
#include "core/tests/support/temp_dir.h"

namespace {

// Comparing bit patterns is stricter than ==: it tells -0.0 from 0.0, and a NaN matches an
// identical NaN.
std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// Measured-looking points over the whole range, phases up to both seam ends.
TData sweepPoint(std::int32_t i, std::int32_t count) {
    TData p;
    // The division needs count above 1. With 801 points, i = 0 gives 10 Hz and i = 800 gives 1e7
    // Hz, the two ends of the calibration.
    p.Frequency = 10.0 * std::pow(1e6, static_cast<double>(i) / (count - 1));
    p.Magnitude = -40.0 + 0.37 * i;
    p.Phase = -180.0 + 360.0 * i / (count - 1);
    p.U1 = 3.5 + 0.001 * i;
    p.U2 = 0.0123 * (i + 1);
    p.ResetProcessed();
    return p;
}

void expectUnchanged(const TData& corrected, const TData& original) {
    EXPECT_EQ(bits(corrected.Magnitude), bits(original.Magnitude)) << original.Frequency;
    EXPECT_EQ(bits(corrected.Phase), bits(original.Phase)) << original.Frequency;
    EXPECT_EQ(bits(corrected.U1), bits(original.U1)) << original.Frequency;
    EXPECT_EQ(bits(corrected.U2), bits(original.U2)) << original.Frequency;
}

}  // namespace

TEST(NeutralCalibration, IsTheDefaultFactorySweepAtZeroGainAndPhase) {
    const TFactCalibrationData neutral = MakeNeutralCalibration(45000.5);
    EXPECT_EQ(neutral.Date, 45000.5);
    EXPECT_EQ(neutral.SerialNumber, "");
    EXPECT_EQ(neutral.Start, 10.0);
    EXPECT_EQ(neutral.Stop, 1e7);
    EXPECT_EQ(neutral.Logarithmic, 0);
    EXPECT_EQ(neutral.Points, 2000);
    EXPECT_EQ(neutral.Amplitude, 11.0);
    ASSERT_EQ(neutral.GetCount(), 2000);
    EXPECT_EQ(neutral.GetPoint(0)->Frequency, 10.0);
    EXPECT_EQ(neutral.GetLastPoint()->Frequency, 1e7);
    // 2000 points leave 1999 gaps, so the step is about 5002.5 Hz.
    const double step = (1e7 - 10.0) / 1999;
    for (std::int32_t i = 0; i < neutral.GetCount(); ++i) {
        const TData& c = *neutral.GetPoint(i);
        ASSERT_NEAR(c.Frequency, 10.0 + step * i, 1e-6) << i;
        ASSERT_EQ(c.Magnitude, 0.0) << i;
        ASSERT_EQ(c.Phase, 0.0) << i;
        ASSERT_DOUBLE_EQ(c.U1, 11.0 * std::sqrt(2.0) / 4.0) << i;
        ASSERT_EQ(c.U2, c.U1) << i;
    }
}

TEST(NeutralCalibration, TheSavedDefaultFileCorrectsNothing) {
    const std::string path = GetDefaultCalibrationFileName();
    ASSERT_TRUE(MakeNeutralCalibration(Now()).SaveToFile(path));
    TFactCalibrationData loaded;
    ASSERT_TRUE(loaded.LoadFromFile(path));
    // Removed before the count is checked, so a wrong count does not leave a default calibration
    // behind for later tests.
    std::filesystem::remove(path);
    ASSERT_EQ(loaded.GetCount(), 2000);

    constexpr std::int32_t kPoints = 801;
    loaded.ResetCursor();
    // The frequencies rise logarithmically while the calibration is linear, so points 0 to 360
    // (5011.9 Hz) all lie below its second point at 5012.5 Hz.
    for (std::int32_t i = 0; i < kPoints; ++i) {
        const TData original = sweepPoint(i, kPoints);
        TData byFrequency = original;
        loaded.Correct(byFrequency, original.Frequency);
        expectUnchanged(byFrequency, original);
        TData byIndex = original;
        loaded.CorrectByIndex(i, byIndex);
        expectUnchanged(byIndex, original);
    }
}
