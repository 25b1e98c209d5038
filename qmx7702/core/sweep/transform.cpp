#include "core/sweep/transform.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/base/valuehelpers.h"

std::unique_ptr<TTransform> Transform;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// The twiddle factor is rotated from sample to sample and recomputed exactly at the start of
// every block, so rounding cannot build up over long records.
constexpr std::size_t kTwiddleBlock = 256;

bool isPositiveNumber(double x) {
    return std::isfinite(x) && x > 0;
}

}  // namespace

TBinValue SingleBinTransform(std::span<const float> samples, double samplesPerPeriod,
                             double samplesPerRecord) {
    if (!isPositiveNumber(samplesPerPeriod) || !isPositiveNumber(samplesPerRecord))
        return {kNaN, kNaN};
    const double stepAngle = -2 * std::numbers::pi / samplesPerPeriod;
    const double stepCos = std::cos(stepAngle);
    const double stepSin = std::sin(stepAngle);
    double sumRe = 0.0;
    double sumIm = 0.0;
    for (std::size_t start = 0; start < samples.size(); start += kTwiddleBlock) {
        const double x = static_cast<double>(start);
        const double periodFraction =
            (x - std::trunc(x / samplesPerPeriod) * samplesPerPeriod) / samplesPerPeriod;
        double wRe = std::cos(-2 * std::numbers::pi * periodFraction);
        double wIm = std::sin(-2 * std::numbers::pi * periodFraction);
        const std::size_t end = std::min(samples.size(), start + kTwiddleBlock);
        for (std::size_t i = start; i < end; ++i) {
            const double s = samples[i];
            sumRe += s * wRe;
            sumIm += s * wIm;
            const double nextRe = wRe * stepCos - wIm * stepSin;
            wIm = wRe * stepSin + wIm * stepCos;
            wRe = nextRe;
        }
    }
    const double re = sumRe / samplesPerRecord;
    const double im = sumIm / samplesPerRecord;
    TBinValue value;
    value.Amplitude = std::hypot(re, im) * std::numbers::sqrt2;
    // atan2 would give 180° for a negative zero.
    value.Phase = (re == 0 && im == 0) ? 0.0 : std::atan2(im, re) * kDegreesPerRadian;
    return value;
}

bool TTransform::Calculate(const TScopeData& data) {
    if (data.Repetition < 1 || data.Repetition > kMaxRepetitions)
        return false;
    header_ = data;
    const std::size_t count =
        std::min(data.Samples.size(), static_cast<std::size_t>(std::max<std::int32_t>(data.RecordLength, 0)));
    std::vector<float> source(count);
    std::vector<float> receiver(count);
    for (std::size_t i = 0; i < count; ++i) {
        source[i] = data.Samples[i].Source;
        receiver[i] = data.Samples[i].Receiver;
    }
    const TBinValue sourceBin = SingleBinTransform(source, data.SamplesPerPeriod, data.SamplesPerRecord);
    const TBinValue receiverBin = SingleBinTransform(receiver, data.SamplesPerPeriod, data.SamplesPerRecord);
    TRepetitionValues& values = current();
    values.SourceAmplitude = sourceBin.Amplitude;
    values.SourcePhase = sourceBin.Phase;
    values.ReceiverAmplitude = receiverBin.Amplitude;
    values.ReceiverPhase = receiverBin.Phase;
    return true;
}

void TTransform::CalcRepetition() {
    if (header_.Repetition < 1 || header_.Repetition > kMaxRepetitions)
        return;
    CalcGain();
    CalcPhaseDiff();
}

void TTransform::FinishPoint() {
    CalcMeanGain();
    CalcMeanPhaseDiff();
    CalcMeanAmplitudes();
}

TRepetitionValues& TTransform::current() {
    return repetitions_[header_.Repetition - 1u];
}

std::uint16_t TTransform::repetitionCount() const {
    return std::clamp<std::uint16_t>(header_.Averages, 1, kMaxRepetitions);
}

void TTransform::CalcGain() {
    TRepetitionValues& values = current();
    const double gain = 20 * std::log10(values.ReceiverAmplitude / values.SourceAmplitude);
    if (std::isfinite(gain))
        values.Gain = gain;
    else
        // A zero or missing amplitude repeats the gain before it.
        values.Gain = header_.Repetition == 1 ? meanGain_ : repetitions_[header_.Repetition - 2u].Gain;
}

void TTransform::CalcPhaseDiff() {
    TRepetitionValues& values = current();
    values.PhaseDiff = values.ReceiverPhase - values.SourcePhase;
}

void TTransform::CalcMeanGain() {
    const std::uint16_t n = repetitionCount();
    double sum = 0.0;
    for (std::uint16_t r = 0; r < n; ++r)
        sum += repetitions_[r].Gain;
    meanGain_ = sum / n;
}

void TTransform::CalcMeanPhaseDiff() {
    const std::uint16_t n = repetitionCount();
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
        for (std::uint16_t r = 0; r < n; ++r) {
            above += repetitions_[r].PhaseDiff > mid;
            below += repetitions_[r].PhaseDiff < mid;
        }
        for (std::uint16_t r = 0; r < n; ++r) {
            const double value = repetitions_[r].PhaseDiff;
            if (above >= below ? value >= mid : value <= mid) {
                reference = r;
                break;
            }
        }
    }
    const double referencePhase = repetitions_[reference].PhaseDiff;
    double sum = 0.0;
    for (std::uint16_t r = 0; r < n; ++r) {
        UnwrapPhase(repetitions_[r].PhaseDiff, referencePhase);
        sum += repetitions_[r].PhaseDiff;
    }
    meanPhaseDiff_ = sum / n;
    WrapPhase(meanPhaseDiff_);
}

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

double TTransform::GetMinAmplitude() const {
    return meanReceiverAmplitude_ < meanSourceAmplitude_ ? meanReceiverAmplitude_ : meanSourceAmplitude_;
}
