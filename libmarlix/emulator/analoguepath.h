#pragma once
// What reaches the instrument's two inputs from a generator's terminal through a circuit: the
// periodic steady state of the whole network under the drive in effect, at any emulated time.
// Transients after a change are not modelled; a disconnected terminal leaves both inputs at 0 V.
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
#include "emulator/samplesource.h"

namespace Marlix::Emulator {

constexpr uint8_t kReceiverInput = 0;
constexpr uint8_t kSourceInput = 1;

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

    // Emulated seconds; both inputs, indexed by channel. Throws what setDrive would for the drive
    // followed, and std::domain_error when the circuit has no periodic steady state under the
    // drive (periodicresponse.h).
    InputVoltages voltagesAt(double seconds) const;
    // All under the same drive, even while another thread replaces it.
    std::vector<InputVoltages> voltagesAt(std::span<const double> seconds) const;
    // What both inputs hold at every time while the drive in effect holds them still (a
    // disconnected terminal); nothing while they move.
    std::optional<InputVoltages> steadyVoltages() const;
    // One input's volts at sample s, origin + s / sampleFrequency, under the drive in effect now,
    // whatever drive follows.
    std::function<double(int64_t sample)> sampler(uint8_t channel, double origin, double sampleFrequency) const;

  private:
    std::shared_ptr<const PeriodicResponse> response() const;

    const Circuit circuit_;
    mutable std::mutex mutex_;
    mutable std::function<GeneratorDrive()> pending_;  // set, not yet worked out
    mutable std::shared_ptr<const PeriodicResponse> response_;  // null while disconnected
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

  private:
    const std::shared_ptr<const AnaloguePath> path_;
    const uint8_t channel_;
    std::atomic<double> origin_{0.0};
};

}  // namespace Marlix::Emulator
