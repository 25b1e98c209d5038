#pragma once
// The steady state of a linear system driven by a generator's repeated staircase: exact at any
// instant, for any staircase, without simulating the periods before it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "emulator/circuitmodel.h"
#include "emulator/generatordrive.h"
#include "emulator/sampleworkers.h"

namespace Marlix::Emulator {

// Volts per input, indexed by the input's channel; those beyond the circuit's inputs are 0.
using InputVoltages = std::array<double, kMaxInputs>;

class PeriodicResponse {
  public:
    // One pass over the drive's levels; a long drive's in chunks shared out by share, where given.
    // Throws std::domain_error when the circuit has no periodic steady state under this drive (a
    // lossless resonance at a harmonic of the period).
    PeriodicResponse(const StateSpace& system, GeneratorDrive drive, const ShareParts& share = {});
    // The same steady state for the same levels played from another start to another end: a
    // generator that starts its memory over repeats its period, which costs no new pass.
    PeriodicResponse(const PeriodicResponse& same, double startTime, double endTime);

    // Whether drive plays what this response was worked out for, whenever it starts and ends.
    bool plays(const GeneratorDrive& drive) const;
    double startTime() const { return startTime_; }
    double endTime() const { return endTime_; }

    InputVoltages at(double seconds) const;
    // at(origin + sample / sampleFrequency) to about 1e-14 of the state, faster where many samples
    // are asked: the outputs over a level are tabled at fine fractions of it, the first time they
    // are asked, and a block of samples from this one on is worked out at once, as an acquisition
    // asks for each sample of each input in turn.
    InputVoltages sampleOf(double origin, double sampleFrequency, int64_t sample) const;
    // sampleOf for one input at the samples from first on, as many as out holds; the inputs that
    // ask for the same run in turn get it without working it out again.
    void samplesOf(double origin, double sampleFrequency, int64_t first, std::size_t input,
                   std::span<double> out) const;

  private:
    // Where an instant lies in the period: its level and the fraction of the level passed, and
    // the levels since the drive's start.
    struct Place {
        std::size_t level = 0;
        double fraction = 0.0;
        double whole = 0.0;
    };
    // From the place of an instant before it, where given, which saves a division.
    std::optional<Place> placeOf(double seconds, const Place* before = nullptr) const;
    // What a thread's worked-out samples were worked out for.
    struct SampleKey {
        uint64_t period = 0;
        double startTime = 0.0;
        double endTime = 0.0;
        double origin = 0.0;
        double frequency = 0.0;
        bool operator==(const SampleKey&) const = default;
    };
    SampleKey keyOf(double origin, double sampleFrequency) const;
    // The circuit's inputs at count samples from first on: input r's at out + r * stride.
    void fillSamples(double origin, double sampleFrequency, int64_t first, std::size_t count, double* out,
                     std::size_t stride) const;
    InputVoltages voltagesAt(double seconds, bool fast) const;
    struct Period;
    // A sample the table answers: the state at its level's start (none: the drive's rest), the
    // level's volts and the fraction of the level passed.
    struct TableQuery {
        const double* state = nullptr;
        double level = 0.0;
        double fraction = 0.0;
    };
    // The inputs at each query from the table, which must be built: input r's of query q at
    // out[r * stride + q].
    static void tabled(const Period& p, std::span<const TableQuery> queries, double* out, std::size_t stride);
    // The same with the circuit's order and inputs as constants, where the sums are worth
    // unrolling, else 0.
    template <std::size_t Order, std::size_t Inputs>
    static void tabledAs(const Period& p, std::span<const TableQuery> queries, double* out, std::size_t stride);

    // (x, level) from the start of level from to the start of level to, within one spacing;
    // a run of equal levels in as many steps as its length has binary digits.
    void advance(std::vector<double>& held, std::vector<double>& scratch, std::size_t from,
                 std::size_t to) const;
    // The same on two buffers of order + 1, swapped as each step fills the other; Width as for
    // the stepping's product (order + 1 or 0). Counts each step by runs[j] in uses[j], where given.
    template <std::size_t Width>
    static void advanceStates(const Period& p, double*& held, double*& scratch, std::size_t from,
                              std::size_t to, std::size_t* uses = nullptr);
    // (x, level) moved on by this fraction of a level; term and next are buffers of held's size.
    void intoLevel(std::vector<double>& held, std::vector<double>& term, std::vector<double>& next,
                   double fraction) const;

    // Everything but when the drive starts and ends; shared by the responses that differ in that only.
    struct Period {
        Period() = default;
        Period(const Period&) = delete;
        Period& operator=(const Period&) = delete;
        ~Period();
        uint64_t id = 0;  // never the same for two periods of one process
        std::size_t order = 0;
        GeneratorDrive drive;
        // remainderMask of the level count: a division per sample is the dearest step of a run.
        int64_t levelMask = 0;
        StateSpace system;
        // The state at every spacing-th level boundary of the period.
        std::size_t spacing = 1;
        std::vector<double> checkpoints;
        // e^(A h 2^j): 2^j levels of one value.
        std::vector<Matrix> runs;
        // The system with the level as a held input, over one level (A h), and e^(A h / 2^(i+1))
        // for as many i as the time within a level needs before a Taylor series takes over.
        Matrix generator;
        double generatorNorm = 0.0;
        std::vector<Matrix> fractions;
        InputVoltages rest{};
        // sampleOf's table: per fraction m / 2^bits, the terms j < terms of the outputs' rows,
        // [C D] e^(G m / 2^bits) G^j / j!, each as order + 1 columns of the inputs' values, so
        // that a sample's sums run over the inputs side by side; empty: at() serves.
        struct Table {
            Table() = default;
            Table(Table&&) = default;
            Table& operator=(Table&&) = default;
            // Its rows go to the next table built (sparebuffer.h).
            ~Table();
            double scale = 1.0;  // 2^bits
            double unit = 1.0;   // 2^-bits
            std::size_t terms = 0;
            std::vector<double> rows;
        };
        mutable std::once_flag tableBuilt;
        // Shared with the periods of the same system and level duration (responsetables.h).
        mutable std::shared_ptr<const Table> table;
    };
    // Sets p.table, to a table kept for the same matrices where there is one (responsetables.h).
    static void shareTable(const Period& p);
    static void buildTable(const Period& p, Period::Table& table);
    // The checkpoints of the steady state over blocks of spacing levels, in chunks of blocks.
    static void fillCheckpoints(Period& p, std::size_t blocks, std::size_t chunks, const ShareParts& share);

    std::shared_ptr<const Period> period_;
    double startTime_ = 0.0;
    double endTime_ = 0.0;
};

}  // namespace Marlix::Emulator
