/*
 * Checks the single-bin Fourier transform and the per-point class built on it against closed-form
 * sine values and directly summed noise. Synthetic records pass through Calculate, which fills the
 * table entry for the record's repetition, then CalcRepetition, which derives gain and phase
 * difference, and finally FinishPoint, which forms the means of the point. That order matters
 * because CalcRepetition works on the last record accepted, and a gain that cannot be computed
 * falls back on values kept from earlier repetitions or the previous point.
 */
#include "core/sweep/transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/base/valuehelpers.h"

namespace {

constexpr double kPi = std::numbers::pi;

double radians(double degrees) {
    return degrees * kPi / 180;
}

// A record of whole periods: source sine of peak sourcePeak, receiver of peak receiverPeak
// shifted by receiverPhase degrees.
TScopeData sineRecord(std::uint16_t repetition, std::uint16_t averages, double sourcePeak,
                      double receiverPeak, double receiverPhase, double samplesPerPeriod = 40,
                      std::uint16_t periods = 3) {
    TScopeData data;
    data.Frequency = 1000;
    data.Repetition = repetition;
    data.Averages = averages;
    data.Periods = periods;
    data.SamplesPerPeriod = samplesPerPeriod;
    data.SamplesPerRecord = periods * samplesPerPeriod;
    // The cast drops a fraction of a sample, while SamplesPerRecord keeps it. With the defaults
    // both are 3 * 40 = 120.
    data.RecordLength = static_cast<std::int32_t>(data.SamplesPerRecord);
    for (std::int32_t i = 0; i < data.RecordLength; ++i) {
        // Theta restarts at zero for each record, so the source has the same phase in all
        // repetitions and receiverPhase alone sets the phase difference.
        const double theta = 2 * kPi * i / samplesPerPeriod;
        data.Samples.push_back({static_cast<float>(sourcePeak * std::sin(theta)),
                                static_cast<float>(receiverPeak * std::sin(theta + radians(receiverPhase)))});
    }
    return data;
}

// Runs one point of n repetitions with the given receiver phases (degrees).
void runPoint(TTransform& transform, const std::vector<double>& phases, double receiverPeak = 0.5) {
    const auto n = static_cast<std::uint16_t>(phases.size());
    for (std::uint16_t r = 1; r <= n; ++r) {
        // Repetitions count from 1 and the vector from 0, hence r - 1. A failed ASSERT here leaves
        // only this helper, and the calling test carries on.
        ASSERT_TRUE(transform.Calculate(sineRecord(r, n, 1.0, receiverPeak, phases[r - 1])));
        transform.CalcRepetition();
    }
    // Must follow the last repetition: it turns the table entries into the means of the point and
    // leaves the mean gain that the next point may fall back on.
    transform.FinishPoint();
}

}  // namespace

// A sine is a cosine delayed by a quarter turn, and the transform measures phase against the
// cosine, so the result is −90°. The amplitude is RMS, so a peak of 1 gives 0.7071.
TEST(SingleBinTransform, OnePeriodOfASineHasRmsOneOverRootTwoAndPhaseMinus90) {
    const std::int32_t n = 64;
    std::vector<float> samples;
    for (std::int32_t i = 0; i < n; ++i)
        samples.push_back(static_cast<float>(std::sin(2 * kPi * i / n)));
    const TBinValue bin = SingleBinTransform(samples, n, n);
    EXPECT_NEAR(bin.Amplitude, 1 / std::numbers::sqrt2, 1e-7);
    EXPECT_NEAR(bin.Phase, -90, 1e-5);
}

TEST(SingleBinTransform, AmplitudeAndPhaseOfShiftedSines) {
    struct Case {
        double peak, phase, samplesPerPeriod;
        std::int32_t periods;
    };
    const Case cases[] = {
        {1.0, 0.0, 64, 1},       // a sine
        {2.5, 90.0, 10000, 1},   // a cosine, the longest period the planner makes
        {0.01, -150.0, 20, 19},  // 10 MHz: few samples per period
        {3.0, 45.0, 37.5, 8},    // non-integer samples per period
        {1.0, 179.0, 200, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phase);
        // Whole in each case, even for the non-integer period: 8 * 37.5 = 300. The record
        // therefore closes on a full period and nothing leaks into the bin from its ends.
        const double samplesPerRecord = c.periods * c.samplesPerPeriod;
        std::vector<float> samples;
        for (std::int32_t i = 0; i < static_cast<std::int32_t>(samplesPerRecord); ++i)
            samples.push_back(
                static_cast<float>(c.peak * std::sin(2 * kPi * i / c.samplesPerPeriod + radians(c.phase))));
        const TBinValue bin = SingleBinTransform(samples, c.samplesPerPeriod, samplesPerRecord);
        // The tolerance scales with the peak, so the 0.01 case is held to 1e-8 and not to a bound
        // loose enough to hide an error.
        EXPECT_NEAR(bin.Amplitude, c.peak / std::numbers::sqrt2, 1e-6 * c.peak);
        // The sine's own phase is −90° in the transform's terms.
        double expected = c.phase - 90;
        // Wraps in place. For the −150° case, −150 − 90 = −240 becomes 120, which is the form the
        // transform reports.
        WrapPhase(expected);
        EXPECT_NEAR(bin.Phase, expected, 1e-4);
    }
}

TEST(SingleBinTransform, MatchesTheDirectSumOverALongRecord) {
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The period does not divide the record, so the phase steps never settle into a short
    // repeating pattern, and rounding drift over a million samples would show.
    const double samplesPerPeriod = 37.123;
    std::vector<float> samples(1'000'003);
    for (float& s : samples)
        s = noise(random);
    std::complex<double> direct = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        direct += static_cast<double>(samples[i]) *
                  std::polar(1.0, -2 * kPi * static_cast<double>(i) / samplesPerPeriod);
    direct /= static_cast<double>(samples.size());
    const TBinValue bin = SingleBinTransform(samples, samplesPerPeriod, static_cast<double>(samples.size()));
    // The mean of the products is half the peak of the component, so the RMS value is 2 * |mean| /
    // √2 = |mean| * √2.
    EXPECT_NEAR(bin.Amplitude, std::abs(direct) * std::numbers::sqrt2, 1e-9 * std::abs(direct));
    EXPECT_NEAR(bin.Phase, std::arg(direct) * 180 / kPi, 1e-6);
}

TEST(SingleBinTransform, EveryRecordLengthMatchesTheDirectSum) {
    // Lengths around the lanes and the twiddle blocks, where the last samples are summed apart.
    const std::size_t lengths[] = {1, 2, 3, 4, 5, 7, 255, 256, 257, 259, 1029};
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const double samplesPerPeriod = 7.3;
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        std::vector<float> samples(length);
        for (float& s : samples)
            s = noise(random);
        std::complex<double> direct = 0;
        double magnitudes = 0;
        for (std::size_t i = 0; i < length; ++i) {
            direct += static_cast<double>(samples[i]) *
                      std::polar(1.0, -2 * kPi * static_cast<double>(i) / samplesPerPeriod);
            magnitudes += std::fabs(samples[i]);
        }
        const double n = static_cast<double>(length);
        const TBinValue bin = SingleBinTransform(samples, samplesPerPeriod, n);
        // The tolerance follows the mean size of the samples, not the result. Terms of opposite
        // sign can cancel to a small sum, but the rounding error still depends on the terms that
        // went into it.
        EXPECT_NEAR(bin.Amplitude, std::abs(direct / n) * std::numbers::sqrt2, 1e-12 * magnitudes / n);
        EXPECT_NEAR(bin.Phase, std::arg(direct) * 180 / kPi, 1e-9);
    }
}

TEST(Transform, EachChannelGetsTheValuesOfItsOwnTransform) {
    std::mt19937 random(12);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const std::int32_t length : {3, 6, 258, 4099}) {
        SCOPED_TRACE(length);
        TScopeData data;
        data.Repetition = 1;
        data.Averages = 1;
        data.SamplesPerPeriod = 41.7;
        // The extra 0.4 keeps SamplesPerRecord apart from RecordLength, for example 3.4 against 3,
        // so that using one in place of the other shows up in the amplitudes.
        data.SamplesPerRecord = length + 0.4;
        data.RecordLength = length;
        std::vector<float> source, receiver;
        for (std::int32_t i = 0; i < length; ++i) {
            source.push_back(noise(random));
            // The receiver is a hundred times weaker, so swapped channels or source samples
            // leaking into the receiver sum would be plain.
            receiver.push_back(0.01f * noise(random));
            data.Samples.push_back({source.back(), receiver.back()});
        }
        TTransform transform;
        ASSERT_TRUE(transform.Calculate(data));
        const TBinValue sourceBin = SingleBinTransform(source, data.SamplesPerPeriod, data.SamplesPerRecord);
        const TBinValue receiverBin = SingleBinTransform(receiver, data.SamplesPerPeriod, data.SamplesPerRecord);
        EXPECT_DOUBLE_EQ(transform.GetRepetition(1).SourceAmplitude, sourceBin.Amplitude);
        EXPECT_DOUBLE_EQ(transform.GetRepetition(1).SourcePhase, sourceBin.Phase);
        EXPECT_DOUBLE_EQ(transform.GetRepetition(1).ReceiverAmplitude, receiverBin.Amplitude);
        EXPECT_DOUBLE_EQ(transform.GetRepetition(1).ReceiverPhase, receiverBin.Phase);
    }
}

TEST(SingleBinTransform, CountsThatAreNotPositiveNumbersGiveNaN) {
    const std::vector<float> samples(8, 1.0f);
    const double bad[] = {0.0, -4.0, NAN, INFINITY};
    // Each bad value is tried first as the samples per period and then as the samples per record,
    // with a valid 8 in the other place.
    for (double value : bad) {
        SCOPED_TRACE(value);
        EXPECT_TRUE(std::isnan(SingleBinTransform(samples, value, 8).Amplitude));
        EXPECT_TRUE(std::isnan(SingleBinTransform(samples, 8, value).Amplitude));
    }
    // Silence is a valid input, unlike a bad count: it gives exact zeros for both amplitude and
    // phase, not NaN.
    const TBinValue silent = SingleBinTransform(std::vector<float>(8, 0.0f), 8, 8);
    EXPECT_EQ(silent.Amplitude, 0.0);
    EXPECT_EQ(silent.Phase, 0.0);
}

TEST(Transform, UsesOnlyTheSamplesPresentWhenTheHeaderClaimsMore) {
    TScopeData full = sineRecord(1, 1, 1.0, 0.5, -30);
    TScopeData cut = full;
    // Keeps 80 of the 120 samples. SamplesPerRecord stays at 120 in both copies, so the results
    // can differ only through the number of samples summed.
    cut.Samples.resize(80);
    TScopeData claimed = cut;
    claimed.RecordLength = 1'000'000;
    TTransform a;
    TTransform b;
    // Set only after claimed was copied. Both records now hold the same 80 samples, one with a
    // matching length and one claiming a million.
    cut.RecordLength = 80;
    ASSERT_TRUE(a.Calculate(cut));
    ASSERT_TRUE(b.Calculate(claimed));
    EXPECT_EQ(a.GetRepetition(1).SourceAmplitude, b.GetRepetition(1).SourceAmplitude);
    EXPECT_EQ(a.GetRepetition(1).ReceiverPhase, b.GetRepetition(1).ReceiverPhase);

    TScopeData negative = full;
    // A negative length counts as no samples. The record is still accepted, and its zero amplitude
    // replaces what a held from the call before.
    negative.RecordLength = -5;
    ASSERT_TRUE(a.Calculate(negative));
    EXPECT_EQ(a.GetRepetition(1).SourceAmplitude, 0.0);
}

TEST(Transform, RepetitionOutsideTheTableIsRefused) {
    TTransform transform;
    ASSERT_TRUE(transform.Calculate(sineRecord(3, 3, 1.0, 0.5, 10)));
    for (std::uint16_t repetition : {0, 11, 65535}) {
        SCOPED_TRACE(repetition);
        // The refused records have twice the source peak, so if one were stored by mistake, the
        // amplitude read below would be 1.414 and not 0.707.
        EXPECT_FALSE(transform.Calculate(sineRecord(repetition, 3, 2.0, 0.5, 10)));
        // After a refusal the header still names repetition 3, so this call recomputes that entry
        // and touches nothing outside the table.
        transform.CalcRepetition();
        EXPECT_EQ(transform.GetHeader().Repetition, 3);
        EXPECT_NEAR(transform.GetRepetition(3).SourceAmplitude, 1 / std::numbers::sqrt2, 1e-6);
    }
}

TEST(Transform, GainAndPhaseDifferenceOfARepetition) {
    TTransform transform;
    ASSERT_TRUE(transform.Calculate(sineRecord(1, 1, 2.0, 0.2, -60)));
    transform.CalcRepetition();
    const TRepetitionValues& values = transform.GetRepetition(1);
    // The gain is 20 * log10(0.2 / 2.0) = −20 dB, and the phase difference is receiver minus
    // source: −150 − (−90) = −60.
    EXPECT_NEAR(values.Gain, -20, 1e-5);
    EXPECT_NEAR(values.PhaseDiff, -60, 1e-4);
    EXPECT_NEAR(values.SourcePhase, -90, 1e-4);
    EXPECT_NEAR(values.ReceiverPhase, -150, 1e-4);
}

TEST(Transform, MeanPhaseDifferenceAcrossTheHalfTurn) {
    struct Case {
        std::vector<double> phases;
        double mean;
    };
    // Phases are moved by whole turns to lie near a reference before averaging. In the second case
    // 170 becomes −190, and (−190 − 175 − 170) / 3 = −178.33.
    const Case cases[] = {
        {{179, -179}, 180},                 // unwrapped to 181 around 179, not averaged to 0
        {{170, -175, -170}, -178.3333333},  // reference −175 from the larger group
        {{10, 20, 30}, 20},
        {{-179, 179}, 180},  // reference: the first not below the middle, 179
        {{90}, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mean);
        TTransform transform;
        runPoint(transform, c.phases);
        EXPECT_NEAR(transform.GetMeanPhaseDiff(), c.mean, 1e-4);
    }
}

TEST(Transform, MeansOverTheRepetitions) {
    TTransform transform;
    const double peaks[] = {0.1, 1.0};
    for (std::uint16_t r = 1; r <= 2; ++r) {
        ASSERT_TRUE(transform.Calculate(sineRecord(r, 2, 1.0, peaks[r - 1], 0)));
        transform.CalcRepetition();
    }
    transform.FinishPoint();
    // The mean is taken over the decibel values: (−20 + 0) / 2 = −10. The gain of the mean
    // amplitudes would be 20 * log10(0.55), about −5.2.
    EXPECT_NEAR(transform.GetMeanGain(), -10, 1e-5);
    EXPECT_NEAR(transform.GetMeanSourceAmplitude(), 1 / std::numbers::sqrt2, 1e-6);
    EXPECT_NEAR(transform.GetMeanReceiverAmplitude(), 0.55 / std::numbers::sqrt2, 1e-6);
}

TEST(Transform, ZeroAveragesCountAsOneRepetition) {
    TTransform transform;
    // An average count of zero must not become a divisor: the single repetition has to come back
    // unchanged as the mean.
    ASSERT_TRUE(transform.Calculate(sineRecord(1, 0, 1.0, 0.1, 20)));
    transform.CalcRepetition();
    transform.FinishPoint();
    EXPECT_NEAR(transform.GetMeanGain(), -20, 1e-5);
    EXPECT_NEAR(transform.GetMeanPhaseDiff(), 20, 1e-4);
}

TEST(Transform, GainThatCannotBeComputedRepeatsTheOneBefore) {
    TTransform transform;
    // Before any point the held mean gain is 0.
    ASSERT_TRUE(transform.Calculate(sineRecord(1, 1, 1.0, 0.0, 0)));
    transform.CalcRepetition();
    EXPECT_EQ(transform.GetRepetition(1).Gain, 0.0);

    runPoint(transform, {0}, 0.1);  // mean gain −20
    // First repetition: the previous point's mean gain; a later one: the repetition before.
    ASSERT_TRUE(transform.Calculate(sineRecord(1, 3, 1.0, 0.0, 0)));
    transform.CalcRepetition();
    EXPECT_NEAR(transform.GetRepetition(1).Gain, -20, 1e-5);
    // A ratio of 0.01 gives −40 dB, a value distinct from the −20 of the previous point, so the
    // next check shows which of the two is repeated.
    ASSERT_TRUE(transform.Calculate(sineRecord(2, 3, 1.0, 0.01, 0)));
    transform.CalcRepetition();
    ASSERT_TRUE(transform.Calculate(sineRecord(3, 3, 0.0, 0.5, 0)));  // no source either way
    transform.CalcRepetition();
    EXPECT_NEAR(transform.GetRepetition(3).Gain, -40, 1e-5);

    TScopeData missing = sineRecord(3, 3, 1.0, 0.5, 0);
    missing.SamplesPerPeriod = 0;  // NaN amplitudes
    // Calculate refuses a bad repetition number but not a bad period. The NaN values are stored,
    // and CalcRepetition has to cope with them.
    ASSERT_TRUE(transform.Calculate(missing));
    transform.CalcRepetition();
    EXPECT_NEAR(transform.GetRepetition(3).Gain, -40, 1e-5);
    transform.FinishPoint();
    // Only the gain has a fallback. The NaN source amplitude of repetition 3 goes into the sum and
    // makes the whole mean NaN.
    EXPECT_TRUE(std::isnan(transform.GetMeanSourceAmplitude()));
}

TEST(Transform, MinAmplitudeIsTheSmallerMeanAndTheSourceOnATie) {
    struct Case {
        const char* name;
        double sourcePeak, receiverPeak;
        // Alters each sample pair after the sines are built; null leaves the record as it is.
        void (*change)(TSamplePair&);
        bool receiverExpected;
    };
    const Case cases[] = {
        {"receiver smaller", 1.0, 0.5, nullptr, true},
        {"source smaller", 0.5, 1.0, nullptr, false},
        // Different records of the same amplitude: the receiver is the source turned upside down.
        {"tie", 0.75, 0.75, [](TSamplePair& p) { p.Receiver = -p.Source; }, false},
        // Only the order of the comparison decides which of a number and NaN comes back.
        {"receiver not a number", 1.0, 0.5, [](TSamplePair& p) { p.Receiver = std::numeric_limits<float>::quiet_NaN(); }, false},
        {"source not a number", 1.0, 0.5, [](TSamplePair& p) { p.Source = std::numeric_limits<float>::quiet_NaN(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScopeData record = sineRecord(1, 1, c.sourcePeak, c.receiverPeak, 0);
        if (c.change)
            std::for_each(record.Samples.begin(), record.Samples.end(), c.change);
        TTransform transform;
        ASSERT_TRUE(transform.Calculate(record));
        // Needs only the amplitudes stored by Calculate, so neither CalcRepetition nor FinishPoint
        // runs first.
        transform.CalcMeanAmplitudes();
        const double expected =
            c.receiverExpected ? transform.GetMeanReceiverAmplitude() : transform.GetMeanSourceAmplitude();
        const double min = transform.GetMinAmplitude();
        // NaN is unequal to itself, so a plain comparison would fail in the case where the source,
        // and with it the expected value, is NaN.
        EXPECT_TRUE(min == expected || (std::isnan(min) && std::isnan(expected))) << min << " " << expected;
    }
}
