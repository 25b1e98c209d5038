/*
 * Turns two-channel records into amplitude, phase, gain and phase difference at one frequency,
 * then averages them over the repetitions of a point. Calculate keeps the header and writes both
 * channels' bins into the slot its Repetition selects, CalcRepetition derives gain and phase
 * difference in that slot, and FinishPoint averages the first Averages slots. Slots are not
 * cleared between points, so each repetition must pass through the first two steps before
 * FinishPoint, or values of an earlier point enter the means. Both transforms share binSums, which
 * works on four samples at a time.
 */
#include "core/sweep/transform.h"

#include <algorithm>
#include <array>
#include <emmintrin.h>
#include <cmath>
#include <limits>
#include <numbers>

#include "core/base/valuehelpers.h"

std::unique_ptr<TTransform> Transform;

namespace {

// Marks an amplitude or phase that could not be calculated; CalcGain recognises the result and
// falls back to an earlier gain.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// The twiddle factors are rotated step by step and recomputed exactly at the start of every
// block, so rounding cannot build up over long records.
constexpr std::size_t kTwiddleBlock = 256;
// Independent rotators, one per lane, so that neither the rotation nor the sums wait on the
// sample before; each lane steps four samples at a time.
constexpr std::size_t kLanes = 4;
// Whole groups of four fill each full block, so single samples can be left over only in the last
// block of a record.
static_assert(kTwiddleBlock % kLanes == 0);

bool isPositiveNumber(double x) {
    return std::isfinite(x) && x > 0;
}

// A complex number, used for the twiddle factors as well as the sums. binSums relies on the zero
// defaults when it adds up its result.
struct TBinSum {
    double Re = 0.0;
    double Im = 0.0;
};

// e^(−j·2π·offset / samplesPerPeriod), the offset reduced to one period first so that the angle
// stays exact in long records.
TBinSum twiddleAt(double offset, double samplesPerPeriod) {
    // With 33.33 samples per period, offset 256 is 7.68 periods; the 7 whole ones are taken off
    // and 0.68 remains.
    const double periodFraction =
        (offset - std::trunc(offset / samplesPerPeriod) * samplesPerPeriod) / samplesPerPeriod;
    return {std::cos(-2 * std::numbers::pi * periodFraction), std::sin(-2 * std::numbers::pi * periodFraction)};
}

// Complex product; for two twiddle factors it adds their angles, which is how the rotation
// advances without calling sin and cos.
TBinSum times(const TBinSum& a, const TBinSum& b) {
    return {a.Re * b.Re - a.Im * b.Im, a.Re * b.Im + a.Im * b.Re};
}

// Four lanes of doubles in two SSE2 registers: lanes 0 and 1, lanes 2 and 3.
struct TLanes {
    __m128d Low;
    __m128d High;
};

// Four samples of each channel, one register per channel.
template <std::size_t Channels>
struct TFourSamples {
    __m128 Of[Channels];
};

// _mm_cvtps_pd converts only the two lower floats, so the upper two are first moved down for the
// second register.
TLanes widen(__m128 fourFloats) {
    return {_mm_cvtps_pd(fourFloats), _mm_cvtps_pd(_mm_movehl_ps(fourFloats, fourFloats))};
}

// The bin sums of every channel in one pass that shares its twiddle factors. load(i) gives the
// channels' samples i..i+3; sampleAt(i, c) channel c's sample at i.
template <std::size_t Channels, typename Load, typename SampleAt>
std::array<TBinSum, Channels> binSums(std::size_t count, double samplesPerPeriod, Load load, SampleAt sampleAt) {
    const double stepAngle = -2 * std::numbers::pi / samplesPerPeriod;
    // Lane k starts k steps after the block start; every lane advances by kLanes steps.
    std::array<TBinSum, kLanes> laneOffset;
    laneOffset[0] = {1.0, 0.0};
    laneOffset[1] = {std::cos(stepAngle), std::sin(stepAngle)};
    for (std::size_t k = 2; k < kLanes; ++k)
        laneOffset[k] = times(laneOffset[k - 1], laneOffset[1]);
    // Three steps times one step gives the four steps by which each lane moves on.
    const TBinSum laneStep = times(laneOffset[kLanes - 1], laneOffset[1]);
    const __m128d stepCos = _mm_set1_pd(laneStep.Re);
    const __m128d stepSin = _mm_set1_pd(laneStep.Im);

    TLanes sumRe[Channels];
    TLanes sumIm[Channels];
    // SSE registers have no zero default, so the sums must be cleared by hand.
    for (std::size_t c = 0; c < Channels; ++c) {
        sumRe[c] = {_mm_setzero_pd(), _mm_setzero_pd()};
        sumIm[c] = {_mm_setzero_pd(), _mm_setzero_pd()};
    }
    // Sums of the leftover samples, kept per lane beside the register sums and joined with them at
    // the end.
    double laneRe[Channels][kLanes] = {};
    double laneIm[Channels][kLanes] = {};
    // The sums run on across blocks and only the twiddle factors start afresh, after at most 64
    // rotations. With no samples the loop is skipped and the sums stay zero.
    for (std::size_t start = 0; start < count; start += kTwiddleBlock) {
        // One exact sine and cosine per block; the other lanes follow from the fixed offsets.
        const TBinSum w0 = twiddleAt(static_cast<double>(start), samplesPerPeriod);
        std::array<TBinSum, kLanes> w;
        for (std::size_t k = 0; k < kLanes; ++k)
            w[k] = times(w0, laneOffset[k]);
        TLanes wRe{_mm_setr_pd(w[0].Re, w[1].Re), _mm_setr_pd(w[2].Re, w[3].Re)};
        TLanes wIm{_mm_setr_pd(w[0].Im, w[1].Im), _mm_setr_pd(w[2].Im, w[3].Im)};
        const std::size_t end = std::min(count, start + kTwiddleBlock);
        std::size_t i = start;
        // The bound keeps load from reading past the samples. A record of 603 has a last block of
        // 91: 22 groups of four, then 3 single samples.
        for (; i + kLanes <= end; i += kLanes) {
            const TFourSamples<Channels> samples = load(i);
            for (std::size_t c = 0; c < Channels; ++c) {
                const TLanes x = widen(samples.Of[c]);
                sumRe[c].Low = _mm_add_pd(sumRe[c].Low, _mm_mul_pd(x.Low, wRe.Low));
                sumRe[c].High = _mm_add_pd(sumRe[c].High, _mm_mul_pd(x.High, wRe.High));
                sumIm[c].Low = _mm_add_pd(sumIm[c].Low, _mm_mul_pd(x.Low, wIm.Low));
                sumIm[c].High = _mm_add_pd(sumIm[c].High, _mm_mul_pd(x.High, wIm.High));
            }
            // Held apart from wRe because the new imaginary part below still needs the old real
            // part.
            const TLanes nextRe{_mm_sub_pd(_mm_mul_pd(wRe.Low, stepCos), _mm_mul_pd(wIm.Low, stepSin)),
                                _mm_sub_pd(_mm_mul_pd(wRe.High, stepCos), _mm_mul_pd(wIm.High, stepSin))};
            wIm = {_mm_add_pd(_mm_mul_pd(wRe.Low, stepSin), _mm_mul_pd(wIm.Low, stepCos)),
                   _mm_add_pd(_mm_mul_pd(wRe.High, stepSin), _mm_mul_pd(wIm.High, stepCos))};
            wRe = nextRe;
        }
        // The record's last few samples, fewer than the lanes.
        double tailRe[kLanes];
        double tailIm[kLanes];
        // After the loop the lanes hold the factors for samples i to i+3, so leftover sample i+k
        // uses lane k. In a full block i has reached end and nothing is left to add.
        _mm_storeu_pd(tailRe, wRe.Low);
        _mm_storeu_pd(tailRe + 2, wRe.High);
        _mm_storeu_pd(tailIm, wIm.Low);
        _mm_storeu_pd(tailIm + 2, wIm.High);
        for (std::size_t k = 0; i + k < end; ++k) {
            for (std::size_t c = 0; c < Channels; ++c) {
                const double x = sampleAt(i + k, c);
                laneRe[c][k] += x * tailRe[k];
                laneIm[c][k] += x * tailIm[k];
            }
        }
    }
    std::array<TBinSum, Channels> sums;
    for (std::size_t c = 0; c < Channels; ++c) {
        double re[kLanes];
        double im[kLanes];
        _mm_storeu_pd(re, sumRe[c].Low);
        _mm_storeu_pd(re + 2, sumRe[c].High);
        _mm_storeu_pd(im, sumIm[c].Low);
        _mm_storeu_pd(im + 2, sumIm[c].High);
        for (std::size_t k = 0; k < kLanes; ++k) {
            sums[c].Re += re[k] + laneRe[c][k];
            sums[c].Im += im[k] + laneIm[c][k];
        }
    }
    return sums;
}

// A sine of peak P over whole periods gives a bin of magnitude P/2, and √2 turns that into RMS: a
// peak of 5 V gives 2.5, then 3.536 V.
TBinValue binValue(const TBinSum& sum, double samplesPerRecord) {
    const double re = sum.Re / samplesPerRecord;
    const double im = sum.Im / samplesPerRecord;
    TBinValue value;
    value.Amplitude = std::hypot(re, im) * std::numbers::sqrt2;
    // atan2 would give 180° for a negative zero.
    value.Phase = (re == 0 && im == 0) ? 0.0 : std::atan2(im, re) * kDegreesPerRadian;
    return value;
}

}  // namespace

TBinValue SingleBinTransform(std::span<const float> samples, double samplesPerPeriod,
                             double samplesPerRecord) {
    if (!isPositiveNumber(samplesPerPeriod) || !isPositiveNumber(samplesPerRecord))
        return {kNaN, kNaN};
    // An empty span reaches neither reader below and yields amplitude 0 and phase 0, not NaN.
    const float* data = samples.data();
    const auto sums = binSums<1>(
        samples.size(), samplesPerPeriod,
        [data](std::size_t i) { return TFourSamples<1>{{_mm_loadu_ps(data + i)}}; },
        [data](std::size_t i, std::size_t) { return data[i]; });
    return binValue(sums[0], samplesPerRecord);
}

bool TTransform::Calculate(const TScopeData& data) {
    if (data.Repetition < 1 || data.Repetition > kMaxRepetitions)
        return false;
    // The later steps find their slot through this stored Repetition, so it is replaced only after
    // the range check.
    header_ = data;
    // A negative length is raised to 0 before the cast, which would otherwise make it a huge
    // count. A claimed 2600 with 2000 samples present gives 2000.
    const std::size_t count =
        std::min(data.Samples.size(), static_cast<std::size_t>(std::max<std::int32_t>(data.RecordLength, 0)));
    // These stay NaN when a period or record count is unusable; they are still stored and the call
    // still returns true.
    TBinValue sourceBin{kNaN, kNaN};
    TBinValue receiverBin{kNaN, kNaN};
    if (isPositiveNumber(data.SamplesPerPeriod) && isPositiveNumber(data.SamplesPerRecord)) {
        // Pairs are read four at a time as eight floats, then dealt into the two channels.
        static_assert(sizeof(TSamplePair) == 2 * sizeof(float));
        const TSamplePair* pairs = data.Samples.data();
        const auto sums = binSums<2>(
            count, data.SamplesPerPeriod,
            [pairs](std::size_t i) {
                // The registers load as S0 R0 S1 R1 and S2 R2 S3 R3. The first shuffle takes the
                // even places, S0 to S3, and the second the odd ones, R0 to R3. This depends on
                // Source lying directly before Receiver in the pair.
                const __m128 first = _mm_loadu_ps(&pairs[i].Source);
                const __m128 second = _mm_loadu_ps(&pairs[i + 2].Source);
                return TFourSamples<2>{{_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)),
                                        _mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))}};
            },
            [pairs](std::size_t i, std::size_t c) { return c == 0 ? pairs[i].Source : pairs[i].Receiver; });
        sourceBin = binValue(sums[0], data.SamplesPerRecord);
        receiverBin = binValue(sums[1], data.SamplesPerRecord);
    }
    TRepetitionValues& values = current();
    values.SourceAmplitude = sourceBin.Amplitude;
    values.SourcePhase = sourceBin.Phase;
    values.ReceiverAmplitude = receiverBin.Amplitude;
    values.ReceiverPhase = receiverBin.Phase;
    return true;
}

void TTransform::CalcRepetition() {
    // Calculate stores only headers in range, so this covers a call made before the first
    // successful Calculate.
    if (header_.Repetition < 1 || header_.Repetition > kMaxRepetitions)
        return;
    CalcGain();
    CalcPhaseDiff();
}

// The three means do not depend on each other, but the first two need CalcRepetition to have run
// for each repetition of the point.
void TTransform::FinishPoint() {
    CalcMeanGain();
    CalcMeanPhaseDiff();
    CalcMeanAmplitudes();
}

TRepetitionValues& TTransform::current() {
    // Not range-checked here: the callers must have made sure that Repetition is from 1 to
    // kMaxRepetitions.
    return repetitions_[header_.Repetition - 1u];
}

std::uint16_t TTransform::repetitionCount() const {
    // The lower limit of 1 keeps the means from dividing by zero when Averages is 0.
    return std::clamp<std::uint16_t>(header_.Averages, 1, kMaxRepetitions);
}

void TTransform::CalcGain() {
    TRepetitionValues& values = current();
    // 0.05 V over 5 V gives −40 dB. A zero receiver gives minus infinity, a zero source infinity
    // or NaN, and the check below catches all of these.
    const double gain = 20 * std::log10(values.ReceiverAmplitude / values.SourceAmplitude);
    if (std::isfinite(gain))
        values.Gain = gain;
    else
        // A zero or missing amplitude repeats the gain before it.
        values.Gain = header_.Repetition == 1 ? meanGain_ : repetitions_[header_.Repetition - 2u].Gain;
}

void TTransform::CalcPhaseDiff() {
    TRepetitionValues& values = current();
    // Each phase lies within ±180, so the difference can reach ±360 and is wrapped only in the
    // mean.
    values.PhaseDiff = values.ReceiverPhase - values.SourcePhase;
}

void TTransform::CalcMeanGain() {
    const std::uint16_t n = repetitionCount();
    double sum = 0.0;
    for (std::uint16_t r = 0; r < n; ++r)
        sum += repetitions_[r].Gain;
    // This averages decibels, not ratios: −40 and −60 give −50. The result also serves as the
    // fallback gain for repetition 1 of the next point.
    meanGain_ = sum / n;
}

void TTransform::CalcMeanPhaseDiff() {
    const std::uint16_t n = repetitionCount();
    // Start values far outside any phase difference, so the first repetition replaces both.
    double min = 1.7e308;
    double max = -1.7e308;
    for (std::uint16_t r = 0; r < n; ++r) {
        min = std::min(min, repetitions_[r].PhaseDiff);
        max = std::max(max, repetitions_[r].PhaseDiff);
    }
    // Phases spread over more than half a turn may straddle ±180: unwrap them around a value of
    // the larger group, so that 179 and −179 average to 180 and not to 0.
    std::uint16_t reference = 0;
    if (max - min > 180) {
        const double mid = min + (max - min) / 2;
        std::int32_t above = 0;
        std::int32_t below = 0;
        // Counts the values on each side of the middle. For 179, 179 and −179 the middle is 0,
        // with two above and one below.
        for (std::uint16_t r = 0; r < n; ++r) {
            above += repetitions_[r].PhaseDiff > mid;
            below += repetitions_[r].PhaseDiff < mid;
        }
        // Takes the first value of the larger group, or of the upper group on a tie. In that
        // example it is 179, so −179 counts as 181 and the mean is 179.67.
        for (std::uint16_t r = 0; r < n; ++r) {
            const double value = repetitions_[r].PhaseDiff;
            if (above >= below ? value >= mid : value <= mid) {
                reference = r;
                break;
            }
        }
    }
    // Copied first, because the loop changes the stored differences in place; GetRepetition
    // returns the unwrapped ones afterwards.
    const double referencePhase = repetitions_[reference].PhaseDiff;
    double sum = 0.0;
    for (std::uint16_t r = 0; r < n; ++r) {
        UnwrapPhase(repetitions_[r].PhaseDiff, referencePhase);
        sum += repetitions_[r].PhaseDiff;
    }
    meanPhaseDiff_ = sum / n;
    // Unwrapped values can average beyond half a turn: 181 becomes −179.
    WrapPhase(meanPhaseDiff_);
}

// Plain means of the RMS values; a NaN amplitude in one repetition makes that channel's mean NaN.
void TTransform::CalcMeanAmplitudes() {
    const std::uint16_t n = repetitionCount();
    double source = 0.0;
    double receiver = 0.0;
    for (std::uint16_t r = 0; r < n; ++r) {
        source += repetitions_[r].SourceAmplitude;
        receiver += repetitions_[r].ReceiverAmplitude;
    }
    meanSourceAmplitude_ = source / n;
    meanReceiverAmplitude_ = receiver / n;
}

// Compares the means left by the last CalcMeanAmplitudes; before the first one both are 0.
double TTransform::GetMinAmplitude() const {
    return meanReceiverAmplitude_ < meanSourceAmplitude_ ? meanReceiverAmplitude_ : meanSourceAmplitude_;
}
