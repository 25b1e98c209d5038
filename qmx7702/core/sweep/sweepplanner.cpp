/*
 * Turns the stages of a sweep into one instrument set-up per point, with the working record
 * carrying values from each point to the next. CalcAverages reads the previous frequency from that
 * record, so it has to run before SetSamplingParam overwrites it; NextPoint then moves the
 * counters on after the measurement. A failed instrument call clears ok, which makes the later
 * calls of the same pass drop out while the calculations still fill the record.
 */
#include "core/sweep/sweepplanner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <utility>

#include "core/sweep/devicethread_log.h"
#include "core/base/log.h"
#include "core/sweep/runmode.h"

namespace {

// The entries must stay in ascending order, since SelectSampleFrequency takes the first one that
// is high enough.
constexpr std::array<double, 17> kSampleFrequencies = {1e3, 2e3, 5e3, 1e4, 2e4, 5e4, 1e5, 2e5, 5e5,
                                                       1e6, 2e6, 5e6, 1e7, 2e7, 5e7, 1e8, 2e8};
// From this library version on, the generator keeps running from point to point.
constexpr std::uint64_t kSteadyGeneratorVersion = MakeLibraryVersion(0, 7, 2, 2);

bool isPositiveNumber(double x) {
    return std::isfinite(x) && x > 0;
}

// The tolerance is relative, so next to 0 only an exact 0 counts as equal; a ramp down to 0 is
// therefore not skipped for a tiny remaining amplitude.
bool nearlyEqual(double a, double b) {
    return a == b || std::fabs(a - b) <= 1e-12 * std::max(std::fabs(a), std::fabs(b));
}

// Clamping in double first keeps the conversion defined for any value.
template <typename Integer>
Integer clampToInteger(double value, double low, double high) {
    if (std::isnan(value))
        return static_cast<Integer>(low);
    return static_cast<Integer>(std::clamp(value, low, high));
}

double clampFrequency(double frequency, double whenNotANumber) {
    if (std::isnan(frequency))
        return whenNotANumber;
    return std::clamp(frequency, kLowestFrequency, kHighestFrequency);
}

}  // namespace

double PlanStageFrequency(const TSweepStage& stage, std::uint32_t k) {
    const double a = stage.StartFrequency;
    const double b = stage.StopFrequency;
    const std::uint32_t n = stage.PointsPerSweep;
    // Stages of 0 or 1 points leave here, before n - 1 could wrap around or become a zero divisor.
    if (n < 2 || k == 0)
        return a;
    if (k >= n - 1)
        return b;
    // The middle of three points from 10 to 1000 Hz has fraction 0.5: logarithmic spacing gives
    // 100 Hz, linear spacing 505 Hz.
    const double fraction = static_cast<double>(k) / (n - 1);
    if (stage.SweepModeLog != 0) {
        const double lgA = std::log10(a);
        return std::pow(10.0, lgA + (std::log10(b) - lgA) * fraction);
    }
    return a + (b - a) * fraction;
}

TSweepStage ClampStageFrequencies(const TSweepStage& stage) {
    // Held before anything is planned: a ramp lasts periods of the frequency, so 1 mHz would keep
    // the generator ramping for hours.
    TSweepStage clamped = stage;
    clamped.StartFrequency = clampFrequency(stage.StartFrequency, kLowestFrequency);
    clamped.StopFrequency = clampFrequency(stage.StopFrequency, kHighestFrequency);
    return clamped;
}

std::uint16_t PlanPeriods(double frequency, std::int32_t basePeriods) {
    const double f = std::isnan(frequency) ? kLowestFrequency : std::max(kLowestFrequency, frequency);
    // The extra periods grow with the square of the decades above 10 Hz: none at 10 Hz, trunc(16 /
    // 2) = 8 at 100 kHz and 18 at 10 MHz.
    const double x = std::max(0.0, std::log10(f) - 1);
    return clampToInteger<std::uint16_t>(basePeriods + std::trunc(x * x / 2), 1,
                                         std::numeric_limits<std::uint16_t>::max());
}

std::uint8_t WantedResolution(double samplesPerSecond) {
    if (samplesPerSecond >= 1e8)
        return 12;
    if (samplesPerSecond >= 6.25e6)
        return 14;
    return 16;
}

double SelectSampleFrequency(double target) {
    for (double entry : kSampleFrequencies)
        if (entry >= target)
            return entry;
    return kSampleFrequencies.back();
}

std::int64_t RecordLengthFor(double samplesPerRecord) {
    // The record is handed over with a 32-bit length.
    return clampToInteger<std::int64_t>(std::trunc(samplesPerRecord), 0,
                                        std::numeric_limits<std::int32_t>::max());
}

std::int32_t RampSteps(double frequency, std::int32_t cycles, std::int32_t minTime) {
    // 1000 / frequency is the period in milliseconds, and one step lasts 1 ms. Three cycles at 10
    // Hz take 300 steps; at 1 kHz they take only 3, so a minTime of 50 prevails.
    const double periodSteps = isPositiveNumber(frequency) ? std::nearbyint(1000 / frequency * cycles) : 0.0;
    const double steps = std::max({periodSteps, static_cast<double>(minTime), 1.0});
    return clampToInteger<std::int32_t>(steps, 1, std::numeric_limits<std::int32_t>::max());
}

std::uint16_t PlanAverages(const TSamplingValues& para, bool firstPoint, double previousFrequency,
                           double lastMinAmplitude) {
    if (firstPoint)
        return 1;
    double averages = para.AvgFixed;
    if (!para.FixedAvg) {
        const double f =
            std::isnan(previousFrequency) ? kLowestFrequency : std::max(kLowestFrequency, previousFrequency);
        // After a point at 1 kHz with AvgMin 2 this gives 3 + 2 - 1 = 4 repetitions; a last
        // amplitude of 0.1 mV adds 5 more, making 9. The clamp below holds larger sums to
        // kMaxRepetitions.
        averages = std::trunc(std::log10(f)) + para.AvgMin - 1;
        // Small signals are noisy: one more repetition per 0.5 mV below.
        if (isPositiveNumber(lastMinAmplitude))
            averages += std::nearbyint(0.0005 / lastMinAmplitude);
    }
    return clampToInteger<std::uint16_t>(averages, 1, kMaxRepetitions);
}

// The instrument and the sampling values are held by reference and must outlive the planner. The
// stages are its own copy, so clamping leaves the caller's set-up unchanged. A frequency that is
// NaN compares unequal to its replacement and is therefore logged and replaced as well.
TSweepPlanner::TSweepPlanner(TVK7Abstract& instrument, const TSamplingValues& para, std::uint8_t mode,
                             std::vector<TSweepStage> stages)
    : instrument_(instrument), para_(para), mode_(mode), stages_(std::move(stages)) {
    for (std::size_t i = 0; i < stages_.size(); ++i) {
        const TSweepStage clamped = ClampStageFrequencies(stages_[i]);
        if (clamped.StartFrequency != stages_[i].StartFrequency ||
            clamped.StopFrequency != stages_[i].StopFrequency) {
            LogWarning(FormatLogText(
                "TDeviceThread.SetSamplingParam() --- Stage %d: %g..%g Hz out of range, %g..%g Hz used",
                static_cast<int>(i + 1), stages_[i].StartFrequency, stages_[i].StopFrequency,
                clamped.StartFrequency, clamped.StopFrequency));
            stages_[i] = clamped;
        }
    }
}

double TSweepPlanner::GetStartFrequency() const {
    return stages_.empty() ? kLowestFrequency : stages_.front().StartFrequency;
}

std::int32_t TSweepPlanner::targetSamples() const {
    return mode_ == kRunFactoryCalibration ? para_.SamplesFC : para_.Samples;
}

void TSweepPlanner::CalcAverages(TWorkingRecord& work, bool firstPoint, double lastMinAmplitude) const {
    work.Averages = PlanAverages(para_, firstPoint, work.Frequency, lastMinAmplitude);
}

double TSweepPlanner::nextFrequency(const TWorkingRecord& work) {
    if (mode_ == kRunFactoryCalibration)
        return PlanStageFrequency(stages_.front(), work.PointIndex);
    // A later stage's point 0 is the point before it, measured once; so a later stage of fewer
    // than 2 points has nothing to add and is passed over, however many follow each other.
    while (pointInStage_ >= stages_[stageIndex_].PointsPerSweep && stageIndex_ + 1u < stages_.size()) {
        ++stageIndex_;
        pointInStage_ = 1;
    }
    return PlanStageFrequency(stages_[stageIndex_], pointInStage_);
}

void TSweepPlanner::SetSamplingParam(TWorkingRecord& work, bool firstPoint, bool& ok) {
    const TStepLog log("SetSamplingParam");
    if (stages_.empty()) {
        LogError("TDeviceThread.SetSamplingParam() --- no frequency point to plan");
        ok = false;
        return;
    }
    // A full ramp brings the amplitude to 0 and stops the generator before the frequency changes,
    // then starts it and ramps up again. Otherwise only the frequency is changed and the amplitude
    // stays as it is.
    const bool fullRamp = firstPoint || instrument_.GetLibraryVersion() < kSteadyGeneratorVersion;
    if (fullRamp) {
        // The record still holds the previous frequency here, so the ramp down lasts periods of
        // the signal that is actually running.
        SetAmplitude(work, false, 0.0, work.Frequency, ok);
        if (ok)
            ok = instrument_.GeneratorStop();
    }

    work.Frequency = nextFrequency(work);
    if (ok) {
        ok = instrument_.SetFrequency(work.Frequency);
        if (ok && !isPositiveNumber(work.Frequency)) {
            LogError(
                FormatLogText("TDeviceThread.SetSamplingParam() --- Freq: %g not usable", work.Frequency));
            ok = false;
        }
    }
    // The generator starts before the ramp so that the rise happens on the running output, at the
    // new frequency. If the start fails, SetAmplitude receives a false ok and makes no instrument
    // call.
    if (fullRamp && ok) {
        ok = instrument_.GeneratorStart();
        SetAmplitude(work, true, work.Amplitude, work.Frequency, ok);
    }
    const double f = work.Frequency;

    // Fixed periods never apply to a factory calibration, which has its own minimum and its own
    // sample target.
    const bool fixedPeriods = mode_ != kRunFactoryCalibration && para_.FixedPrd;
    work.Periods =
        fixedPeriods
            ? clampToInteger<std::uint16_t>(para_.PrdFixed, 1, std::numeric_limits<std::uint16_t>::max())
            : PlanPeriods(f, mode_ == kRunFactoryCalibration ? para_.PrdMinFC : para_.PrdMin);
    // 4000 samples over 3 periods at 1 kHz ask for about 1.33 MS/s. The table gives 2 MHz, so a
    // period takes 2000 samples and the record 6000, more than the target.
    const double samplesPerSecond = targetSamples() * f / work.Periods;

    if (!para_.Use12bOnly) {
        const std::uint8_t wanted = WantedResolution(samplesPerSecond);
        std::uint8_t inEffect = work.Resolution;
        if (ok)
            ok = instrument_.GetResolution(inEffect);
        // Never raised during a run.
        if (ok && wanted < inEffect) {
            work.Resolution = wanted;
            ok = instrument_.SetResolution(work.Resolution);
        }
    }

    work.SampleFrequency = SelectSampleFrequency(samplesPerSecond);
    if (ok)
        ok = instrument_.SetSampleFrequency(work.SampleFrequency);
    work.SamplesPerPeriod = work.SampleFrequency / f;
    work.SamplesPerRecord = work.Periods * work.SamplesPerPeriod;
    work.RecordLength = RecordLengthFor(work.SamplesPerRecord);
    if (ok) {
        std::uint64_t length = static_cast<std::uint64_t>(work.RecordLength);
        ok = instrument_.SetRecordLength(length);
        // The instrument may change the length it was given. Limiting it first keeps the
        // conversion to a signed value in range.
        const std::int64_t inEffect = static_cast<std::int64_t>(
            std::min<std::uint64_t>(length, std::numeric_limits<std::int64_t>::max()));
        if (inEffect != work.RecordLength)
            LogError(FormatLogText("TDeviceThread.SetSamplingParam() --- Freq: %g,   Samples: %" PRId64
                                   " -> %" PRId64,
                                   f, work.RecordLength, inEffect));
        // A changed length is logged but does not end the run; the record goes on with the length
        // in effect.
        work.RecordLength = inEffect;
    }
}

void TSweepPlanner::SetAmplitude(TWorkingRecord& work, bool storeRampTime, double target, double frequency,
                                 bool& ok) {
    using Clock = std::chrono::steady_clock;
    const TStepLog log("SetAmplitude");
    double current = 0.0;
    if (ok)
        ok = instrument_.GetAmplitude(current);
    if (ok && !nearlyEqual(current, target)) {
        // Each direction has its own switch. Without a ramp the amplitude jumps to the target in a
        // single call.
        const bool ramps = target > current ? para_.RampUpAct : para_.RampDnAct;
        if (!ramps && storeRampTime)
            work.RampTime = 0.0;
        if (ramps) {
            const std::int32_t steps = RampSteps(frequency, para_.RampCycle, para_.RampMinTime);
            const double increment = (target - current) / steps;
            const Clock::time_point rampStart = Clock::now();
            Clock::time_point stepStart = rampStart;
            // The loop stops one step short, because the last value is set below as the exact
            // target, free of rounding. From 0 to 2 V in 4 steps it sets 0.5, 1 and 1.5 V.
            for (std::int32_t i = 1; i < steps; ++i) {
                double value = current + i * increment;
                ok = instrument_.SetAmplitude(value);
                if (!ok)
                    break;
                std::this_thread::sleep_until(stepStart + std::chrono::milliseconds(1));
                // Taking the time anew after each wait makes a late wake-up lengthen the ramp;
                // counting from the planned times would send the following steps in a burst.
                stepStart = Clock::now();
            }
            // The time is also counted when a failed call broke the ramp off.
            const double seconds = std::chrono::duration<double>(Clock::now() - rampStart).count();
            rampSeconds_ += seconds;
            if (storeRampTime)
                work.RampTime = seconds;
        }
        if (ok) {
            double value = target;
            ok = instrument_.SetAmplitude(value);
        }
    }
}

// A factory calibration walks by PointIndex, the other modes by pointInStage_, so both advance.
// PointIndex runs on through the whole sweep, while pointInStage_ goes back to 1 when a new stage
// begins.
void TSweepPlanner::NextPoint(TWorkingRecord& work) {
    ++pointInStage_;
    ++work.PointIndex;
}

// Reading also resets the sum, so no ramp is counted in two calls.
double TSweepPlanner::TakeRampSeconds() {
    return std::exchange(rampSeconds_, 0.0);
}
