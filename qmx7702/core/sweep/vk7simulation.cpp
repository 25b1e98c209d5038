/*
 * Produces two-channel sine records from remembered settings instead of from hardware. The setters
 * store the amplitude, both frequencies and the resolution; GetData2Ch reads the amplitude and
 * both frequencies, so all three must be set before a record shows a sine. SetAmplitude also draws
 * the receiver's gain and phase from the seeded random generator, and GetData2Ch applies them
 * until the next draw. Samples come from phasors rotated step by step and restarted at fixed
 * blocks, not from a sine call per sample.
 */
#include "core/sweep/vk7simulation.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <emmintrin.h>
#include <numbers>

namespace {

std::uint32_t clockSeed() {
    // The cast keeps the low 32 bits of the tick count, the ones that change fastest, so starts
    // close together tend to get different seeds.
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

// In [0, 1) and the same on every standard library, unlike the distributions.
double unitDraw(std::mt19937& random) {
    // A double holds the 32-bit draw exactly and the scaling changes only its exponent, so nothing
    // rounds up to 1: a draw of 2^31 becomes 0.5.
    return std::ldexp(static_cast<double>(random()), -32);
}

// Samples between exact restarts of the phasors. As a multiple of the lanes, it leaves a partial
// group of samples only in a record's last block.
constexpr std::uint64_t kPhasorBlock = 256;
constexpr std::size_t kLanes = 4;
static_assert(kPhasorBlock % kLanes == 0);

struct TPhasor {
    double Cos = 1.0;
    double Sin = 0.0;
};

// Complex product: the angles add and the lengths multiply, so a factor of length 1 is a pure
// rotation.
TPhasor times(const TPhasor& a, const TPhasor& b) {
    return {a.Cos * b.Cos - a.Sin * b.Sin, a.Cos * b.Sin + a.Sin * b.Cos};
}

}  // namespace

TVK7Simulation::TVK7Simulation() : TVK7Simulation(clockSeed()) {}

TVK7Simulation::TVK7Simulation(std::uint32_t seed) : random_(seed) {
    libraryVersion_ = MakeLibraryVersion(0, 7, 2, 2);
}

bool TVK7Simulation::GetSerialNumber(std::uint32_t& scopeSerial, std::uint32_t& generatorSerial) {
    scopeSerial = kSimulatedSerialNumber;
    generatorSerial = kSimulatedSerialNumber;
    return true;
}

bool TVK7Simulation::GetCalibrationDate(TDateTime& scopeDate, TDateTime& generatorDate) {
    // The clock is read once, so both devices report the very same moment.
    scopeDate = Now();
    generatorDate = scopeDate;
    return true;
}

bool TVK7Simulation::GetTriggerInputCount(std::uint16_t& count) {
    count = 2;
    return true;
}

bool TVK7Simulation::GetChannelTriggerLevelCount(std::uint8_t, std::uint32_t& count) {
    count = 2;
    return true;
}

bool TVK7Simulation::SetResolution(std::uint8_t& bits) {
    resolution_ = bits;
    return true;
}

bool TVK7Simulation::GetResolution(std::uint8_t& bits) {
    bits = resolution_;
    return true;
}

bool TVK7Simulation::SetSampleFrequency(double& hertz) {
    sampleFrequency_ = hertz;
    return true;
}

bool TVK7Simulation::IsDataReady(bool& ready) {
    ready = true;
    return true;
}

bool TVK7Simulation::GetData2Ch(std::span<float> channel0, std::span<float> channel1, std::uint64_t& count) {
    // The count is cut to the shorter buffer, and the caller reads back how many samples were
    // written.
    count = std::min<std::uint64_t>({count, channel0.size(), channel1.size()});
    // A generator frequency of 0 gives infinity, or NaN when the sample frequency is 0 too; the
    // test below turns both away, as well as zero and negative ratios.
    const double samplesPerPeriod = sampleFrequency_ / frequency_;
    // Without a generator frequency (or sampling) there is no sine to see.
    if (!(std::isfinite(samplesPerPeriod) && samplesPerPeriod > 0)) {
        std::fill_n(channel0.begin(), count, 0.0f);
        std::fill_n(channel1.begin(), count, 0.0f);
        return true;
    }
    // sin(θ + φ) = sin θ · cos φ + cos θ · sin φ: the phasors e^(jθ) serve both channels. Four
    // phasors, one per lane and four samples apart, so that no rotation waits on the one before.
    const double source = amplitude_ * sourceGain_ * 0.5;
    // Half the peak-to-peak amplitude is the sine's peak: 2 V at a gain of 0.006 gives a receiver
    // peak of 0.006 V.
    const double receiver = amplitude_ * receiverGain_ * 0.5;
    const __m128d sourceSin = _mm_set1_pd(source * std::cos(sourcePhase_));
    const __m128d sourceCos = _mm_set1_pd(source * std::sin(sourcePhase_));
    const __m128d receiverSin = _mm_set1_pd(receiver * std::cos(receiverPhase_));
    const __m128d receiverCos = _mm_set1_pd(receiver * std::sin(receiverPhase_));
    const TPhasor step{std::cos(2 * std::numbers::pi / samplesPerPeriod),
                       std::sin(2 * std::numbers::pi / samplesPerPeriod)};
    // Lane k starts k samples after the block's base angle, so the offsets are 0, 1, 2 and 3
    // steps.
    std::array<TPhasor, kLanes> laneOffset{TPhasor{1.0, 0.0}, step};
    for (std::size_t k = 2; k < kLanes; ++k)
        laneOffset[k] = times(laneOffset[k - 1], step);
    // Three steps times one more makes four, the distance each lane moves per pass.
    const TPhasor laneStep = times(laneOffset[kLanes - 1], step);
    const __m128d stepCos = _mm_set1_pd(laneStep.Cos);
    const __m128d stepSin = _mm_set1_pd(laneStep.Sin);
    for (std::uint64_t start = 0; start < count; start += kPhasorBlock) {
        // Set exactly at each block start, the angle reduced to one period first, so that
        // rounding cannot build up over long records.
        const double x = static_cast<double>(start);
        // With 100 samples per period, start 256 leaves 256 - 200 = 56 samples, an angle of 0.56
        // turns.
        const double theta =
            (x - std::trunc(x / samplesPerPeriod) * samplesPerPeriod) * 2 * std::numbers::pi / samplesPerPeriod;
        const TPhasor base{std::cos(theta), std::sin(theta)};
        std::array<TPhasor, kLanes> lane;
        for (std::size_t k = 0; k < kLanes; ++k)
            lane[k] = times(base, laneOffset[k]);
        // Lanes 0 and 1 in the low register, 2 and 3 in the high one.
        __m128d cosLow = _mm_setr_pd(lane[0].Cos, lane[1].Cos), cosHigh = _mm_setr_pd(lane[2].Cos, lane[3].Cos);
        __m128d sinLow = _mm_setr_pd(lane[0].Sin, lane[1].Sin), sinHigh = _mm_setr_pd(lane[2].Sin, lane[3].Sin);
        const std::uint64_t end = std::min<std::uint64_t>(count, start + kPhasorBlock);
        std::uint64_t i = start;
        for (; i + kLanes <= end; i += kLanes) {
            const auto channel = [&](__m128d sinWeight, __m128d cosWeight) {
                const __m128d low = _mm_add_pd(_mm_mul_pd(sinLow, sinWeight), _mm_mul_pd(cosLow, cosWeight));
                const __m128d high = _mm_add_pd(_mm_mul_pd(sinHigh, sinWeight), _mm_mul_pd(cosHigh, cosWeight));
                // Each conversion leaves two floats in the lower half of its register; joining the
                // lower halves puts the four samples in time order.
                return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
            };
            // Channel 1 carries the source and channel 0 the receiver. The unaligned store is
            // needed because a span of floats promises no 16-byte alignment.
            _mm_storeu_ps(&channel1[i], channel(sourceSin, sourceCos));
            _mm_storeu_ps(&channel0[i], channel(receiverSin, receiverCos));
            // Both new cosines are held aside, because the sine updates below still need the old
            // ones.
            const __m128d nextCosLow = _mm_sub_pd(_mm_mul_pd(cosLow, stepCos), _mm_mul_pd(sinLow, stepSin));
            const __m128d nextCosHigh = _mm_sub_pd(_mm_mul_pd(cosHigh, stepCos), _mm_mul_pd(sinHigh, stepSin));
            sinLow = _mm_add_pd(_mm_mul_pd(sinLow, stepCos), _mm_mul_pd(cosLow, stepSin));
            sinHigh = _mm_add_pd(_mm_mul_pd(sinHigh, stepCos), _mm_mul_pd(cosHigh, stepSin));
            cosLow = nextCosLow;
            cosHigh = nextCosHigh;
        }
        // The record's last few samples, fewer than the lanes.
        double cosTail[kLanes], sinTail[kLanes];
        // The registers have already been rotated to sample i, so lane k belongs to sample i + k.
        // A count of 259 leaves samples 256 to 258 for the loop below.
        _mm_storeu_pd(cosTail, cosLow);
        _mm_storeu_pd(cosTail + 2, cosHigh);
        _mm_storeu_pd(sinTail, sinLow);
        _mm_storeu_pd(sinTail + 2, sinHigh);
        for (std::size_t k = 0; i + k < end; ++k) {
            channel1[i + k] = static_cast<float>(sinTail[k] * _mm_cvtsd_f64(sourceSin) +
                                                 cosTail[k] * _mm_cvtsd_f64(sourceCos));
            channel0[i + k] = static_cast<float>(sinTail[k] * _mm_cvtsd_f64(receiverSin) +
                                                 cosTail[k] * _mm_cvtsd_f64(receiverCos));
        }
    }
    return true;
}

bool TVK7Simulation::SetAmplitude(double& volts) {
    amplitude_ = volts;
    sourceGain_ = 1.0;
    sourcePhase_ = 0.0;
    // The gain falls in [0.001, 0.011) and the phase in (-0.5, 0] radians, so the receiver lags
    // the source. Gain is drawn before phase; swapping them would change what a fixed seed yields.
    receiverGain_ = 0.01 * unitDraw(random_) + 0.001;
    receiverPhase_ = -0.5 * unitDraw(random_);
    return true;
}

bool TVK7Simulation::GetAmplitude(double& volts) {
    volts = amplitude_;
    return true;
}

bool TVK7Simulation::SetFrequency(double& hertz) {
    frequency_ = hertz;
    return true;
}
