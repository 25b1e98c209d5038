#pragma once
// What reaches an instrument's inputs from a source through a circuit: the periodic steady state of
// the whole network under the source in effect (a generator's drive or a scenario's source), at any
// emulated time. Transients after a change are not modelled; a disconnected terminal leaves every
// input at 0 V. A common-mode voltage rides on both terminals of a differential input: its reading,
// the node against ground, does not see it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emulator/circuit.h"
#include "emulator/generatordrive.h"
#include "emulator/periodicresponse.h"
#include "emulator/pinnedvolts.h"
#include "emulator/sampleworkers.h"
#include "emulator/samplesource.h"
#include "emulator/scenariosource.h"
#include "emulator/sineresponse.h"

namespace Marlix::Emulator {

class AnaloguePath {
  public:
    // Throws std::invalid_argument for a circuit that cannot be modelled (parseCircuit refuses those).
    explicit AnaloguePath(Circuit circuit);

    // From any thread. The drive set last wins; its steady state is worked out (one pass over its
    // levels) when voltages are first asked of it, so a generator that changes its drive often
    // while nobody measures pays nothing. Throws std::invalid_argument for a drive without levels,
    // rate or source impedance.
    void setDrive(GeneratorDrive drive);
    // The same for a drive that is asked for only then. It is called under the path's lock and
    // must not call into the path.
    void followDrive(std::function<GeneratorDrive()> drive);

    // How a long drive's steady state shares out its work among threads, from the next drive
    // worked out on; none (the default) works it out on the asking thread alone.
    void shareWork(ShareParts share);

    // A scenario's source in place of a drive, set or changed from any thread; the source set last
    // wins over a drive too. Throws std::invalid_argument for a source that cannot drive
    // (sourceFault) and std::domain_error when the circuit has no steady state under it.
    void setSource(const ScenarioSource& source);

    std::size_t inputCount() const { return circuit_.inputs.size(); }
    // Volts on both terminals of an input, which its differential reading does not see; 0 until
    // set. Throws std::out_of_range for a channel the circuit does not have.
    void setCommonMode(uint8_t channel, double volts);
    double commonMode(uint8_t channel) const;

    // Emulated seconds; every input, indexed by channel. Throws what setDrive would for the drive
    // followed, and std::domain_error when the circuit has no periodic steady state under the
    // drive (periodicresponse.h).
    InputVoltages voltagesAt(double seconds) const;
    // All under the same drive, even while another thread replaces it.
    std::vector<InputVoltages> voltagesAt(std::span<const double> seconds) const;
    // What the inputs hold at every time while the drive in effect holds them still (a
    // disconnected terminal); nothing while they move.
    std::optional<InputVoltages> steadyVoltages() const;
    // One input's volts at sample s, origin + s / sampleFrequency, under the drive in effect now,
    // whatever drive follows.
    std::function<double(int64_t sample)> sampler(uint8_t channel, double origin, double sampleFrequency) const;
    // The same, also a run of samples at a time.
    PinnedVolts runSampler(uint8_t channel, double origin, double sampleFrequency) const;

  private:
    // The steady state in effect: a staircase's, a sine's, or neither while disconnected.
    struct Response {
        std::shared_ptr<const PeriodicResponse> staircase;
        std::shared_ptr<const SineResponse> sine;
        InputVoltages at(double seconds) const;
    };
    Response response() const;
    void checkChannel(uint8_t channel) const;

    const Circuit circuit_;
    mutable std::mutex mutex_;
    mutable std::function<GeneratorDrive()> pending_;  // set, not yet worked out
    mutable std::shared_ptr<const PeriodicResponse> response_;  // null while disconnected
    ShareParts share_;
    std::shared_ptr<const SineResponse> sine_;  // in effect while set
    InputVoltages commonModes_{};
};

// One input of a path as a measuring instrument's channel: sample s of an acquisition lies at
// origin + s / sampleFrequency emulated seconds.
class InputSource : public SampleSource {
  public:
    InputSource(std::shared_ptr<const AnaloguePath> path, uint8_t channel);

    // The emulated time of sample 0; whoever starts an acquisition sets it.
    void setOrigin(double seconds);
    double valueAt(uint64_t sample, double sampleFrequency) const override;
    // The same for a sample that may lie before the origin.
    double voltsAt(int64_t sample, double sampleFrequency) const;
    // The volts at every sample while the path holds them still (AnaloguePath::steadyVoltages).
    std::optional<double> steadyVolts() const;
    // voltsAt under the drive in effect now (AnaloguePath::sampler).
    std::function<double(int64_t sample)> pinned(double sampleFrequency) const;
    // The same, also a run of samples at a time (AnaloguePath::runSampler).
    PinnedVolts pinnedRuns(double sampleFrequency) const;

  private:
    const std::shared_ptr<const AnaloguePath> path_;
    const uint8_t channel_;
    std::atomic<double> origin_{0.0};
};

}  // namespace Marlix::Emulator
