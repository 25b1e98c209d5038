/*
 * Checks the removal of spikes from processed curves and the refilling of the gaps. DetectSpikes
 * marks the points of a peak or dip with the NotGiven NaN, for one quantity at a time; Filter
 * treats magnitude and phase and then interpolates linearly over frequency. A slope per percent of
 * frequency counts as steep above the limit times a factor that grows with lg f. Both calls return
 * false and leave the curve as it was unless the frequencies are positive and rising.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/document/analysispara.h"
#include "core/document/dataseries.h"
#include "core/base/notgiven.h"

namespace {

const TAnalysisPara kPara;  // factor lg f: about 3 to 4 for the frequencies below

// 10 % frequency steps from 1 kHz, so a 10 dB step is a slope of about 1 dB per percent, far above
// the threshold of lg f · 0.1 (0.3 to 0.4) that kLimit gives; 0.5 dB stays well within it.
constexpr double kLimit = 0.1;

// A constant ratio makes every step 10 %, so the slope depends on the difference in value alone.
// Index 5 lies at about 1610 Hz.
double frequencyAt(std::size_t i) {
    return 1000.0 * std::pow(1.1, static_cast<double>(i));
}

// Processed magnitudes as given (raw ones too, so that a reset would show), phases flat.
TDataSeries magnitudeSeries(const std::vector<double>& values) {
    TDataSeries s;
    for (std::size_t i = 0; i < values.size(); ++i)
        s.AddPoint(frequencyAt(i), values[i], 0, 1, 1);
    // Detection works on processed values, which would still be 0 without this copy of the raw
    // ones.
    s.ResetProcessed();
    return s;
}

// Magnitudes stay at 0, so only the phase can show a spike.
TDataSeries phaseSeries(const std::vector<double>& phases) {
    TDataSeries s;
    for (std::size_t i = 0; i < phases.size(); ++i)
        s.AddPoint(frequencyAt(i), 0, phases[i], 1, 1);
    s.ResetProcessed();
    return s;
}

std::vector<std::int32_t> removed(const TDataSeries& s, TFilterQuantity quantity) {
    std::vector<std::int32_t> indexes;
    for (std::int32_t i = 0; i < s.GetCount(); ++i) {
        const TData& p = *s.GetPoint(i);
        const double v = quantity == TFilterQuantity::Magnitude ? p.ProcessedMagnitude : p.ProcessedPhase;
        if (std::isnan(v)) {
            // NaN from failed arithmetic would also pass isnan, so the exact bit pattern tells a
            // deliberate mark from a miscalculation.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(v), kNotGivenBits) << "point " << i;
            indexes.push_back(i);
        }
    }
    return indexes;
}

// The indices in removed are those that detection must mark, in rising order.
struct ShapeCase {
    const char* name;
    std::vector<double> values;
    std::vector<std::int32_t> removed;
};

// A spike needs a steep way out and a steep way back, and the whole run between them goes. In 0 5
// 10 15 0 0 each rise of 5 dB is 0.5 dB per percent, above the threshold, so points 1 to 3 are
// removed. Without a return it is a step, and an end point has only one flank. A bump of 0.5 dB
// gives 0.05 dB per percent, below the threshold.
const ShapeCase kShapes[] = {
    {"one-point peak", {0, 0, 10, 0, 0}, {2}},
    {"one-point dip", {0, 0, -10, 0, 0}, {2}},
    {"peak with a falling flank", {0, 0, 20, 10, 0, 0}, {2, 3}},
    {"dip with a rising flank", {0, 0, -20, -10, 0, 0}, {2, 3}},
    {"rising run into a peak", {0, 5, 10, 15, 0, 0}, {1, 2, 3}},
    {"falling run into a dip", {0, -5, -10, -15, 0, 0}, {1, 2, 3}},
    {"flat-topped peak", {0, 0, 10, 10, 0, 0}, {2, 3}},
    {"flat-bottomed dip", {0, 0, -10, -10, 0, 0}, {2, 3}},
    {"rise into a flat top", {0, 5, 10, 10, 0, 0}, {1, 2, 3}},
    {"step that stays up", {0, 0, 10, 10, 10, 10}, {}},
    {"plain rise", {0, 5, 10, 15, 20, 20}, {}},
    {"plain fall", {0, -5, -10, -15, -20, -20}, {}},
    {"first point off", {10, 0, 0, 0}, {}},
    {"last point off", {0, 0, 0, 10}, {}},
    {"bump within the limit", {0, 0, 0.5, 0, 0}, {}},
    {"two points", {0, 10}, {}},
};

}  // namespace

TEST(SpikeFilter, DetectionRemovesPeaksAndDipsButNotStepsOrEdges) {
    for (const ShapeCase& c : kShapes) {
        TDataSeries s = magnitudeSeries(c.values);
        ASSERT_TRUE(s.DetectSpikes(kPara, TFilterQuantity::Magnitude, kLimit)) << c.name;
        EXPECT_EQ(removed(s, TFilterQuantity::Magnitude), c.removed) << c.name;
        // Detection on the magnitude must leave the phase of the same points alone.
        EXPECT_TRUE(removed(s, TFilterQuantity::Phase).empty()) << c.name;
    }
}

TEST(SpikeFilter, PhaseSpikesAreFoundTheSameWayAndTheSeamIsNoSpike) {
    // 80° over 10 % is 8° per percent, well above the threshold of 3 to 4 that a limit of 1.0
    // gives here.
    TDataSeries spike = phaseSeries({10, 10, 90, 10, 10});
    ASSERT_TRUE(spike.DetectSpikes(kPara, TFilterQuantity::Phase, 1.0));
    EXPECT_EQ(removed(spike, TFilterQuantity::Phase), (std::vector<std::int32_t>{2}));

    // Steps of a few degrees across ±180°: a jump of 353° unless the neighbour is unwrapped.
    TDataSeries seam = phaseSeries({170, 175, -178, 178, -175, -170});
    // Unwrapped, 175 to -178 is a step of 7°, or 0.7° per percent, which stays below the
    // threshold.
    ASSERT_TRUE(seam.DetectSpikes(kPara, TFilterQuantity::Phase, 1.0));
    EXPECT_TRUE(removed(seam, TFilterQuantity::Phase).empty());
}

TEST(SpikeFilter, TheThresholdGrowsWithFrequency) {
    // The same 10 dB one-point peak at 10 Hz (factor 1) and at 10 MHz (factor 7); steps of 10 %.
    for (const auto& [start, removedCount] : {std::pair{10.0, 1u}, std::pair{1e7, 0u}}) {
        TDataSeries s;
        const double values[] = {0, 0, 10, 0, 0};
        for (int i = 0; i < 5; ++i)
            s.AddPoint(start * std::pow(1.1, i), values[i], 0, 1, 1);
        s.ResetProcessed();
        // 10 dB over 10 % is 1 dB per percent, above the first threshold and below the second, so
        // only the peak at 10 Hz goes.
        ASSERT_TRUE(s.DetectSpikes(kPara, TFilterQuantity::Magnitude, 0.2));  // 0.2 and 1.4 dB/%
        EXPECT_EQ(removed(s, TFilterQuantity::Magnitude).size(), removedCount) << start;
    }
}

TEST(SpikeFilter, ARemovedPeakIsRefilledFromItsNeighbours) {
    // A gently sloping line with one point 10 dB higher; linear interpolation over frequency
    // restores the line exactly.
    TDataSeries s;
    // Straight over frequency, not over the index or lg f, so only interpolation over frequency
    // can return to it. Its own slope of a few hundredths of a dB per percent is too small to
    // count as a spike.
    auto line = [](double f) { return -20.0 + 0.001 * f; };
    for (std::size_t i = 0; i < 10; ++i)
        s.AddPoint(frequencyAt(i), line(frequencyAt(i)) + (i == 4 ? 10.0 : 0.0), 30, 1, 1);
    s.ResetProcessed();

    // The second limit is for the magnitude and the third argument for the phase, whose flat 30
    // must come through unchanged.
    ASSERT_TRUE(s.Filter(kPara, kLimit, 1.0));
    for (std::int32_t i = 0; i < s.GetCount(); ++i) {
        const TData& p = *s.GetPoint(i);
        EXPECT_NEAR(p.ProcessedMagnitude, line(p.Frequency), 1e-9) << i;
        EXPECT_EQ(p.ProcessedPhase, 30) << i;
    }
    EXPECT_NEAR(s.GetPoint(4)->Magnitude, line(frequencyAt(4)) + 10, 1e-9) << "raw values stay";
}

TEST(SpikeFilter, GapsAreRefilledOnlyBetweenTwoNumbers) {
    const double none = NotGiven();
    struct Case {
        const char* name;
        std::vector<double> before, after;
    };
    // Values at either end have a number on one side only, and Filter does not extrapolate, so
    // those gaps remain.
    const Case cases[] = {
        {"inner gap", {1, none, 3, none, none, 6}, {1, 2, 3, 4, 5, 6}},
        {"gap at the end", {1, none, 3, none, none}, {1, 2, 3, none, none}},
        {"gap at the start", {none, none, 3, 4}, {none, none, 3, 4}},
    };
    for (const Case& c : cases) {
        // Even frequency steps, so that the interpolated values are the midpoints above.
        TDataSeries s;
        for (std::size_t i = 0; i < c.before.size(); ++i)
            s.AddPoint(1000.0 + 100.0 * static_cast<double>(i), 0, 0, 1, 1);
        // Set after the points are added and not followed by ResetProcessed, which would overwrite
        // the gaps with the raw 0.
        for (std::size_t i = 0; i < c.before.size(); ++i)
            s.GetPoint(static_cast<std::int32_t>(i))->ProcessedMagnitude = c.before[i];
        // Limits this high remove nothing, so only the refilling is tested.
        ASSERT_TRUE(s.Filter(kPara, 1e6, 1e6)) << c.name;
        for (std::size_t i = 0; i < c.after.size(); ++i) {
            const double v = s.GetPoint(static_cast<std::int32_t>(i))->ProcessedMagnitude;
            // NaN is unequal even to itself, so an expected gap needs its own check.
            if (std::isnan(c.after[i]))
                EXPECT_TRUE(std::isnan(v)) << c.name << " point " << i;
            else
                EXPECT_NEAR(v, c.after[i], 1e-12) << c.name << " point " << i;
        }
    }
}

TEST(SpikeFilter, APhaseGapAcrossTheSeamIsFilledTheShortWayRound) {
    TDataSeries s;
    s.AddPoint(1000, 0, 170, 1, 1);
    s.AddPoint(1100, 0, 0, 1, 1);
    s.AddPoint(1150, 0, 0, 1, 1);
    s.AddPoint(1200, 0, -170, 1, 1);
    // The reset has to come before the gaps are set. Between them -170 counts as 190, so the phase
    // rises by 0.1° per Hz: 180 at 1100 Hz and 185 at 1150 Hz.
    s.ResetProcessed();
    s.GetPoint(1)->ProcessedPhase = NotGiven();
    s.GetPoint(2)->ProcessedPhase = NotGiven();
    ASSERT_TRUE(s.Filter(kPara, 1e6, 1e6));
    EXPECT_NEAR(std::fabs(s.GetPoint(1)->ProcessedPhase), 180, 1e-9);
    EXPECT_NEAR(s.GetPoint(2)->ProcessedPhase, -175, 1e-9);  // 185 wrapped
}

TEST(SpikeFilter, FrequenciesThatAreNotPositiveAndRisingLeaveTheCurveUntouched) {
    struct Case {
        const char* name;
        double frequencies[5];
    };
    // A slope per percent divides by the frequency step and the threshold takes a logarithm, so a
    // repeated or non-positive frequency has no usable result. NaN makes every ordering comparison
    // false, so a test for "not rising" alone would let it through.
    const Case cases[] = {
        {"repeated frequency", {1000, 1100, 1100, 1300, 1400}},
        {"zero frequency", {0, 1100, 1200, 1300, 1400}},
        {"negative frequency", {-1000, 1100, 1200, 1300, 1400}},
        {"falling frequency", {1000, 1100, 1200, 1150, 1400}},
        {"NaN frequency", {1000, 1100, NAN, 1300, 1400}},
    };
    for (const Case& c : cases) {
        TDataSeries s;
        const double values[] = {0, 0, 10, 0, 0};
        for (int i = 0; i < 5; ++i)
            s.AddPoint(c.frequencies[i], values[i], values[i], 1, 1);
        s.ResetProcessed();
        // Besides the peak at point 2 the curve now holds a gap; both must survive, which shows
        // that the frequencies are checked before anything is changed.
        s.GetPoint(4)->ProcessedMagnitude = NotGiven();
        EXPECT_FALSE(s.Filter(kPara, kLimit, kLimit)) << c.name;
        EXPECT_FALSE(s.DetectSpikes(kPara, TFilterQuantity::Magnitude, kLimit)) << c.name;
        EXPECT_EQ(s.GetPoint(2)->ProcessedMagnitude, 10) << c.name;
        EXPECT_EQ(s.GetPoint(2)->ProcessedPhase, 10) << c.name;
        EXPECT_TRUE(std::isnan(s.GetPoint(4)->ProcessedMagnitude)) << c.name;
    }
}

TEST(SpikeFilter, SeriesShorterThanTwoPointsAreLeftAsTheyAre) {
    TDataSeries empty;
    // Having nothing to filter counts as success, unlike unusable frequencies, which return false.
    EXPECT_TRUE(empty.Filter(kPara, kLimit, kLimit));

    TDataSeries one = magnitudeSeries({10});
    EXPECT_TRUE(one.Filter(kPara, kLimit, kLimit));
    EXPECT_EQ(one.GetPoint(0)->ProcessedMagnitude, 10);
}
