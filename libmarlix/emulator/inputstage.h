#pragma once
// One channel's input stage of an emulated oscilloscope, from the volts at the input to the 16-bit
// word its sample memory keeps: AC coupling (a first-order high-pass), Gaussian noise, the front
// end's zero error less what its trims shift, the gain of the converter core whose turn it is (a
// model without several cores has one), quantisation at the converter's precision and clipping at
// the codes the model states. The code sits in the word's top bits.
//
// A sample's noise depends on the seed and the sample's index alone, so samples that are never
// taken change nothing of the others; it stays within kNoiseBound times the RMS.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "emulator/convertercodes.h"
#include "emulator/gaussiannoise.h"

namespace Marlix::Emulator {

// The largest noise a sample gets, in RMS.
inline constexpr double kNoiseBound = kGaussianBound;

struct InputStageSettings {
    double rangeVolts = 1.0;
    bool ac = false;
    double acCornerHz = 0.0;
    double sampleFrequency = 1.0;
    double zeroShift = 0.0;  // a fraction of full scale
    std::vector<double> coreGains{1.0};  // the cores take the samples in turn
    int resolutionBits = 16;
    RawCodes codes;
    double noiseRms = 0.0;  // volts; 0 is no noise
    uint64_t noiseSeed = 0;
};

class InputStage {
  public:
    explicit InputStage(InputStageSettings settings);

    bool ac() const { return settings_.ac; }
    // Where a run of samples starts after a gap, the coupling capacitor is charged to the input's
    // mean and then follows the input for the history samples before the run.
    void settle(double meanVolts);
    void follow(double volts);
    // follow for this many samples of the same volts.
    void follow(double volts, int64_t samples);
    int64_t historySamples() const;
    // The word of the sample with this index (which picks the core) for the volts at the input.
    uint16_t next(uint64_t sample, double volts);
    // next for the samples from first on, one per volts.
    void words(uint64_t first, std::span<const double> volts, std::span<uint16_t> out);
    // The lowest and highest word that any sample can give for these volts at a DC-coupled input;
    // nothing at an AC-coupled one, whose words also depend on the samples before.
    std::optional<std::pair<uint16_t, uint16_t>> wordRange(double volts) const;

  private:
    // A core's code for volts as offset + perVolt * volts: the range, the zero shift and the gain
    // folded into two numbers once, as every sample needs them.
    struct CoreCodes {
        double offset = 0.0;
        double perVolt = 0.0;
    };
    double noiseAt(uint64_t sample) const;
    // The word for volts past the coupling.
    uint16_t wordAt(uint64_t sample, double volts) const;
    uint16_t wordOf(double volts, const CoreCodes& core) const;
    const CoreCodes& coreOf(uint64_t sample) const;
    std::vector<CoreCodes> coreCodes() const;

    const InputStageSettings settings_;
    const double acStep_;
    // One per core, at least one; the cores' turn as the index's low bits where they are a power
    // of two (else 0).
    const std::vector<CoreCodes> cores_;
    const uint64_t coreMask_;
    double capacitor_ = 0.0;
};

}  // namespace Marlix::Emulator
