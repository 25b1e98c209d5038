#include "emulator/periodicresponse.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "emulator/responsetables.h"
#include "emulator/sparebuffer.h"
#include "emulator/wholenumbers.h"

namespace Marlix::Emulator {
namespace {

// Checkpoints are held to about this many numbers; a query steps from the one before it.
constexpr std::size_t kCheckpointValues = std::size_t{1} << 22;
constexpr std::size_t kFractionBits = 52;
// Twelve Taylor terms of a step this short against the fastest time constant leave an error far
// below rounding.
constexpr double kTaylorReach = 1.0 / 64.0;
// The fraction table: a sample's fraction of its level rounded to 2^-bits, and as many terms of
// the series over the rest as leave out less than 1e-14 of the state (the rest times the system's
// norm at most 1/2).
constexpr unsigned kTableBitsMax = 12;
constexpr double kTableReach = 1e-3;
constexpr std::size_t kTableTermsMax = 12;
constexpr double kTableError = 1e-14;
// Rows worked out anew from an exponential every so many fractions, stepped between.
constexpr std::size_t kTableAnchor = 256;
// Samples whose places are worked out together, before their volts.
constexpr std::size_t kBlockSamples = 64;
// A drive of fewer levels per chunk is worked out in one: handing a chunk to a thread would cost
// more than it saves.
constexpr std::size_t kChunkLevels = 16384;
constexpr std::size_t kMostChunks = 8;

// [[a, b], [0, 0]] scaled by seconds: its exponential holds the state's and the held input's
// contributions over that time.
Matrix heldInputGenerator(const StateSpace& system, double seconds) {
    const std::size_t n = system.a.rows();
    Matrix generator(n + 1, n + 1);
    generator.setBlock(0, 0, system.a.scaled(seconds));
    generator.setBlock(0, n, system.b.scaled(seconds));
    return generator;
}

// I - e^x without the cancellation that would cost a mode slow against the period its digits:
// -x phi(x), phi(x) = (e^x - I) / x from the exponential of [[x, I], [0, 0]].
Matrix oneMinusExponential(const Matrix& x) {
    const std::size_t n = x.rows();
    Matrix augmented(2 * n, 2 * n);
    augmented.setBlock(0, 0, x);
    augmented.setBlock(0, n, Matrix::identity(n));
    const Matrix phi = exponential(augmented).block(0, n, n, n);
    return (x * phi).scaled(-1.0);
}

InputVoltages outputs(const StateSpace& system, const double* x, double input) {
    InputVoltages v{};
    for (std::size_t r = 0; r < system.c.rows(); ++r) {
        v[r] = system.d(r, 0) * input;
        for (std::size_t i = 0; i < system.a.rows(); ++i)
            v[r] += system.c(r, i) * x[i];
    }
    return v;
}

// out = m x for a square m of this width, out not x. Width 0: any width, given at run time. Each
// sum runs over the columns in order, whatever the width, so that every path gives the same bits.
template <std::size_t Width>
void multiplyRows(const double* m, std::size_t width, const double* x, double* out) {
    const std::size_t w = Width != 0 ? Width : width;
    for (std::size_t r = 0; r < w; ++r) {
        const double* row = m + r * w;
        double sum = 0.0;
        for (std::size_t c = 0; c < w; ++c)
            sum += row[c] * x[c];
        out[r] = sum;
    }
}

// out = m x; out has x's size and is not x.
void multiplyInto(const Matrix& m, const std::vector<double>& x, std::vector<double>& out) {
    multiplyRows<0>(m.row(0), x.size(), x.data(), out.data());
}

// m^k by squaring.
Matrix power(Matrix m, std::size_t k) {
    Matrix result = Matrix::identity(m.rows());
    for (; k != 0; k >>= 1, m = m * m)
        if ((k & 1) != 0)
            result = result * m;
    return result;
}

// Calls body with the width as a constant where the stepping of the steady state, or a sum over
// the state, is worth unrolling (the orders of small circuits), else with 0.
template <class Body>
void withWidth(std::size_t width, Body&& body) {
    switch (width) {
        case 2:
            return body(std::integral_constant<std::size_t, 2>{});
        case 3:
            return body(std::integral_constant<std::size_t, 3>{});
        case 4:
            return body(std::integral_constant<std::size_t, 4>{});
        case 5:
            return body(std::integral_constant<std::size_t, 5>{});
        case 6:
            return body(std::integral_constant<std::size_t, 6>{});
        case 7:
            return body(std::integral_constant<std::size_t, 7>{});
        case 8:
            return body(std::integral_constant<std::size_t, 8>{});
        default:
            return body(std::integral_constant<std::size_t, 0>{});
    }
}

}  // namespace

PeriodicResponse::PeriodicResponse(const StateSpace& system, GeneratorDrive drive, const ShareParts& share)
    : startTime_(drive.startTime), endTime_(drive.endTime) {
    auto period = std::make_shared<Period>();
    period_ = period;
    Period& p = *period;
    static std::atomic<uint64_t> periods{0};
    p.id = ++periods;
    p.order = system.a.rows();
    p.drive = std::move(drive);
    p.system = system;
    const std::size_t levels = p.drive.levels.size();
    p.levelMask = static_cast<int64_t>(remainderMask(levels));
    const double levelSeconds = 1.0 / p.drive.sampleRate;
    const std::size_t n = p.order;

    p.generator = heldInputGenerator(p.system, levelSeconds);
    p.generatorNorm = p.generator.norm1();
    for (std::size_t i = 0; i < kFractionBits && std::ldexp(p.generatorNorm, -int(i)) > kTaylorReach; ++i)
        p.fractions.push_back(exponential(p.generator.scaled(std::ldexp(1.0, -int(i) - 1))));

    // DC after the drive's end: 0 = a x + b u.
    std::vector<double> dc(n);
    if (n > 0) {
        const auto solved = solve(p.system.a, p.system.b.scaled(-p.drive.restLevel), 0.0);
        for (std::size_t i = 0; i < n && solved; ++i)
            dc[i] = (*solved)(i, 0);
    }
    p.rest = outputs(p.system, dc.data(), p.drive.restLevel);
    if (n == 0)
        return;

    while (levels / p.spacing * n > kCheckpointValues)
        p.spacing *= 2;
    for (std::size_t run = 1; run <= p.spacing; run *= 2)
        p.runs.push_back(exponential(p.generator.scaled(static_cast<double>(run))));
    const std::size_t blocks = (levels + p.spacing - 1) / p.spacing;
    const std::size_t chunks = share ? std::min({kMostChunks, levels / kChunkLevels, blocks}) : 1;
    fillCheckpoints(p, blocks, std::max<std::size_t>(chunks, 1), share);
}

void PeriodicResponse::fillCheckpoints(Period& p, std::size_t blocks, std::size_t chunks, const ShareParts& share) {
    const std::size_t n = p.order;
    const std::size_t levels = p.drive.levels.size();
    const double levelSeconds = 1.0 / p.drive.sampleRate;
    const auto firstBlock = [&](std::size_t chunk) { return chunk * blocks / chunks; };
    const auto eachChunk = [&](const std::function<void(std::size_t)>& chunk) {
        if (chunks > 1)
            share(chunks, chunk);
        else
            chunk(0);
    };
    // Steps a chunk on from a state at its start, counting each step by runs[j] in uses[j]; with
    // store, keeps the state at each checkpoint. Leaves the state at the chunk's end in end.
    const auto stepChunk = [&](std::size_t chunk, const double* start, bool store, std::size_t* uses, double* end) {
        std::vector<double> states(2 * (n + 1), 0.0);
        double* held = states.data();
        double* scratch = held + n + 1;
        std::copy(start, start + n, held);
        withWidth(n + 1, [&](auto width) {
            for (std::size_t b = firstBlock(chunk); b < firstBlock(chunk + 1); ++b) {
                // Element by element: a few numbers per level, where a copy would cost a call. The
                // first pass has no checkpoints yet: not even a pointer into them.
                if (store)
                    for (std::size_t i = 0; i < n; ++i)
                        p.checkpoints[b * n + i] = held[i];
                const std::size_t from = b * p.spacing;
                advanceStates<decltype(width)::value>(p, held, scratch, from, std::min(levels, from + p.spacing), uses);
            }
        });
        std::copy(held, held + n, end);
    };
    // Each chunk from rest, kept nowhere but at its end; and what the chunk makes of a state at its
    // start, stepped by the same run matrices as often as the chunk steps by them.
    std::vector<double> forcedEnds(chunks * n);
    std::vector<Matrix> through(chunks);
    const std::vector<double> rest(n, 0.0);
    eachChunk([&](std::size_t chunk) {
        std::array<std::size_t, 64> uses{};  // per run matrix; spacing is a power of 2 below 2^64
        stepChunk(chunk, rest.data(), false, uses.data(), forcedEnds.data() + chunk * n);
        through[chunk] = Matrix::identity(n);
        for (std::size_t j = 0; j < p.runs.size(); ++j)
            through[chunk] = through[chunk] * power(p.runs[j].block(0, 0, n, n), uses[j]);
    });
    // A state at the period's start carried through every chunk: each chunk's start, and the state
    // at the period's end.
    const auto carry = [&](std::vector<double> state) {
        std::vector<std::vector<double>> starts{state};
        for (std::size_t c = 0; c < chunks; ++c) {
            state = through[c] * state;
            for (std::size_t i = 0; i < n; ++i)
                state[i] += forcedEnds[c * n + i];
            starts.push_back(state);
        }
        return starts;
    };
    // The steady state repeats: x0 = e^(aT) x0 + x(T) from rest.
    const double periodSeconds = static_cast<double>(levels) * levelSeconds;
    const std::vector<double> endOfRest = carry(rest).back();
    Matrix forcedEnd(n, 1);
    for (std::size_t i = 0; i < n; ++i)
        forcedEnd(i, 0) = endOfRest[i];
    const auto solved = solve(oneMinusExponential(p.system.a.scaled(periodSeconds)), forcedEnd, 0.0);
    if (!solved)
        throw std::domain_error("the circuit resonates without loss at a harmonic of the drive's period");
    std::vector<double> start(n);
    for (std::size_t i = 0; i < n; ++i)
        start[i] = (*solved)(i, 0);
    // Every value is written below: the spare's old values are not cleared first, which would cost
    // as much as the pass.
    p.checkpoints = spareCheckpoints().take();
    p.checkpoints.resize(blocks * n);
    const std::vector<std::vector<double>> starts = carry(start);
    eachChunk([&](std::size_t chunk) {
        std::vector<double> end(n);
        stepChunk(chunk, starts[chunk].data(), true, nullptr, end.data());
    });
}

PeriodicResponse::Period::Table::~Table() {
    spareTableRows().give(rows);
}

PeriodicResponse::Period::~Period() {
    spareCheckpoints().give(checkpoints);
    spareLevels().give(drive.levels);
}

PeriodicResponse::PeriodicResponse(const PeriodicResponse& same, double startTime, double endTime)
    : period_(same.period_), startTime_(startTime), endTime_(endTime) {}

bool PeriodicResponse::plays(const GeneratorDrive& drive) const {
    const GeneratorDrive& mine = period_->drive;
    return drive.connected == mine.connected && drive.sampleRate == mine.sampleRate &&
           drive.restLevel == mine.restLevel && drive.lowPassHz == mine.lowPassHz &&
           drive.sourceOhms == mine.sourceOhms && drive.levels == mine.levels;
}

template <std::size_t Width>
void PeriodicResponse::advanceStates(const Period& p, double*& held, double*& scratch, std::size_t from,
                                     std::size_t to, std::size_t* uses) {
    const double* levels = p.drive.levels.data();
    while (from < to) {
        const double level = levels[from];
        std::size_t end = from + 1;
        while (end < to && levels[end] == level)
            ++end;
        held[p.order] = level;
        for (std::size_t run = end - from, j = 0; run != 0; run >>= 1, ++j) {
            if ((run & 1) == 0)
                continue;
            multiplyRows<Width>(p.runs[j].row(0), p.order + 1, held, scratch);
            std::swap(held, scratch);
            if (uses != nullptr)
                ++uses[j];
        }
        from = end;
    }
}

void PeriodicResponse::advance(std::vector<double>& held, std::vector<double>& scratch, std::size_t from,
                               std::size_t to) const {
    double* x = held.data();
    double* other = scratch.data();
    advanceStates<0>(*period_, x, other, from, to);
    if (x != held.data())
        held.swap(scratch);
}

void PeriodicResponse::intoLevel(std::vector<double>& held, std::vector<double>& term,
                                 std::vector<double>& next, double fraction) const {
    // The leading binary digits of the fraction first (the factors commute), then a Taylor series
    // once the rest is short against the system's fastest time constant.
    const Period& p = *period_;
    double unit = 1.0;
    for (std::size_t i = 0; i < kFractionBits && fraction * p.generatorNorm > kTaylorReach; ++i) {
        unit *= 0.5;
        if (fraction >= unit) {
            multiplyInto(p.fractions[i], held, next);
            held.swap(next);
            fraction -= unit;
        }
    }
    // A rest still too long for the series lies below the time's resolution.
    if (fraction <= 0.0 || fraction * p.generatorNorm > kTaylorReach)
        return;
    term = held;
    for (int power = 1; power <= 12; ++power) {
        multiplyInto(p.generator, term, next);
        term.swap(next);
        double change = 0.0;
        double size = 0.0;
        for (std::size_t i = 0; i < held.size(); ++i) {
            term[i] *= fraction / power;
            held[i] += term[i];
            change = std::max(change, std::abs(term[i]));
            size = std::max(size, std::abs(held[i]));
        }
        if (change <= 1e-18 * size)
            break;
    }
}

InputVoltages PeriodicResponse::at(double seconds) const {
    const Period& p = *period_;
    if (seconds >= endTime_)
        return p.rest;
    // Each input asks for the same instant in turn: the second gets what the first got.
    struct Last {
        uint64_t period = 0;
        double startTime = 0.0;
        double seconds = 0.0;
        InputVoltages voltages{};
    };
    thread_local Last last;
    if (last.period == p.id && last.startTime == startTime_ && last.seconds == seconds)
        return last.voltages;
    last = {p.id, startTime_, seconds, voltagesAt(seconds, false)};
    return last.voltages;
}

PeriodicResponse::SampleKey PeriodicResponse::keyOf(double origin, double sampleFrequency) const {
    return {period_->id, startTime_, endTime_, origin, sampleFrequency};
}

InputVoltages PeriodicResponse::sampleOf(double origin, double sampleFrequency, int64_t sample) const {
    struct Block {
        std::optional<SampleKey> key;
        int64_t first = 0;
        std::array<double, kMaxInputs * kBlockSamples> volts{};  // input by input
    };
    thread_local Block block;
    const SampleKey key = keyOf(origin, sampleFrequency);
    if (!(block.key == key && sample >= block.first && static_cast<uint64_t>(sample - block.first) < kBlockSamples)) {
        block.key.reset();
        fillSamples(origin, sampleFrequency, sample, kBlockSamples, block.volts.data(), kBlockSamples);
        block.key = key;
        block.first = sample;
    }
    InputVoltages voltages{};
    const auto at = static_cast<std::size_t>(sample - block.first);
    for (std::size_t r = 0; r < period_->system.c.rows(); ++r)
        voltages[r] = block.volts[r * kBlockSamples + at];
    return voltages;
}

void PeriodicResponse::samplesOf(double origin, double sampleFrequency, int64_t first, std::size_t input,
                                 std::span<double> out) const {
    if (out.empty())
        return;
    const std::size_t inputs = period_->system.c.rows();
    if (input >= inputs) {
        std::fill(out.begin(), out.end(), 0.0);
        return;
    }
    // Each input asks for the same run in turn: the others get what the first worked out.
    struct Run {
        std::optional<SampleKey> key;
        int64_t first = 0;
        std::size_t count = 0;
        std::vector<double> volts;  // input by input
    };
    thread_local Run run;
    const SampleKey key = keyOf(origin, sampleFrequency);
    const auto count = static_cast<int64_t>(out.size());
    if (!(run.key == key && first >= run.first && first + count <= run.first + static_cast<int64_t>(run.count))) {
        run.key.reset();
        run.count = out.size();
        run.volts.resize(inputs * run.count);
        fillSamples(origin, sampleFrequency, first, run.count, run.volts.data(), run.count);
        run.key = key;
        run.first = first;
    }
    const double* from = run.volts.data() + input * run.count + (first - run.first);
    std::copy(from, from + out.size(), out.begin());
}

void PeriodicResponse::fillSamples(double origin, double sampleFrequency, int64_t first, std::size_t count,
                                   double* out, std::size_t stride) const {
    const Period& p = *period_;
    const std::size_t inputs = p.system.c.rows();
    if (p.order > 0)
        std::call_once(p.tableBuilt, [&p] { shareTable(p); });
    const auto secondsOf = [&](std::size_t i) {
        return origin + static_cast<double>(first + static_cast<int64_t>(i)) / sampleFrequency;
    };
    // Sample by sample, from the state at each sample's level.
    const auto eachSample = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            const double seconds = secondsOf(i);
            const InputVoltages voltages = seconds >= endTime_ ? p.rest : voltagesAt(seconds, true);
            for (std::size_t r = 0; r < inputs; ++r)
                out[r * stride + i] = voltages[r];
        }
    };
    if (p.order == 0) {
        // Without a state the inputs hold a level's volts for as long as it lasts: a block whose
        // first and last samples lie on one level, or both after the drive, is that level's
        // throughout, since the samples' places only grow. A slow square at a high rate would
        // otherwise ask for every sample what the one before it gave.
        const auto placeAt = [&](std::size_t i) {
            const double seconds = secondsOf(i);
            return seconds < endTime_ ? placeOf(seconds) : std::nullopt;
        };
        for (std::size_t done = 0; done < count; done += kBlockSamples) {
            const std::size_t block = std::min(kBlockSamples, count - done);
            const std::optional<Place> head = placeAt(done);
            const std::optional<Place> tail = placeAt(done + block - 1);
            const bool rest = secondsOf(done) >= endTime_;
            if (rest || (head && tail && head->whole == tail->whole)) {
                const InputVoltages held =
                    rest ? p.rest : outputs(p.system, nullptr, p.drive.levels[head->level]);
                for (std::size_t r = 0; r < inputs; ++r)
                    std::fill_n(out + r * stride + done, block, held[r]);
                continue;
            }
            eachSample(done, done + block);
        }
        return;
    }
    if (p.table->rows.empty() || p.spacing != 1) {
        eachSample(0, count);
        return;
    }
    const std::size_t n = p.order;
    for (std::size_t done = 0; done < count; done += kBlockSamples) {
        const std::size_t block = std::min(kBlockSamples, count - done);
        std::array<TableQuery, kBlockSamples> queries;
        std::optional<Place> before;
        for (std::size_t i = 0; i < block; ++i) {
            const double seconds = secondsOf(done + i);
            const std::optional<Place> place = seconds < endTime_ ? placeOf(seconds, before ? &*before : nullptr)
                                                                  : std::nullopt;
            if (place)
                queries[i] = {p.checkpoints.data() + place->level * n, p.drive.levels[place->level], place->fraction};
            before = place;
        }
        tabled(p, std::span(queries.data(), block), out + done, stride);
    }
}

inline std::optional<PeriodicResponse::Place> PeriodicResponse::placeOf(double seconds, const Place* before) const {
    const Period& p = *period_;
    const double position = (seconds - startTime_) * p.drive.sampleRate;
    if (!std::isfinite(position))
        return std::nullopt;
    Place place;
    place.whole = wholeBelow(position);
    place.fraction = position - place.whole;
    // The remainder of an integer below 2^63 is exact in integers, and cheaper there; cheaper
    // still from a place just before, as the samples of a run are.
    const auto levels = static_cast<int64_t>(p.drive.levels.size());
    if (std::abs(place.whole) < 9.2e18) {
        const auto index = static_cast<int64_t>(place.whole);
        if (p.levelMask != 0) {
            place.level = static_cast<std::size_t>(index & p.levelMask);
        } else if (before != nullptr && place.whole >= before->whole && place.whole - before->whole < levels) {
            place.level = before->level + static_cast<std::size_t>(index - static_cast<int64_t>(before->whole));
            if (place.level >= static_cast<std::size_t>(levels))
                place.level -= static_cast<std::size_t>(levels);
        } else {
            const int64_t remainder = index % levels;
            place.level = static_cast<std::size_t>(remainder < 0 ? remainder + levels : remainder);
        }
    } else {
        const double index = std::fmod(place.whole, static_cast<double>(levels));  // exact
        place.level = static_cast<std::size_t>(index < 0.0 ? index + static_cast<double>(levels) : index);
    }
    return place;
}

void PeriodicResponse::shareTable(const Period& p) {
    // Never destroyed, as the spare buffers.
    static auto* const tables = new ResponseTables<Period::Table>;
    p.table = tables->obtain({p.generator, p.system.c, p.system.d}, [&p] {
        Period::Table table;
        buildTable(p, table);
        return table;
    });
}

void PeriodicResponse::buildTable(const Period& p, Period::Table& table) {
    const std::size_t n = p.order;
    const std::size_t width = n + 1;
    if (n == 0 || !(p.generatorNorm > 0.0))
        return;
    const double needed = std::ceil(std::log2(p.generatorNorm / kTableReach));
    const unsigned bits = needed <= 0.0 ? 0 : static_cast<unsigned>(std::min<double>(needed, kTableBitsMax));
    const double reach = std::ldexp(p.generatorNorm, -int(bits) - 1);
    if (!(reach <= 0.5))
        return;
    // The first term left out bounds what the others leave out.
    std::size_t terms = 1;
    for (double left = reach; left > kTableError; left *= reach / static_cast<double>(terms + 1))
        if (++terms > kTableTermsMax)
            return;
    const std::size_t count = (std::size_t{1} << bits) + 1;  // a fraction may round up to the next level
    const double unit = std::ldexp(1.0, -int(bits));
    // [C D] e^(G f) G^j / j!, the j-th derivative's term of the outputs at fraction f.
    const std::size_t inputs = p.system.c.rows();
    Matrix outputsRows(inputs, width);
    for (std::size_t r = 0; r < inputs; ++r) {
        for (std::size_t i = 0; i < n; ++i)
            outputsRows(r, i) = p.system.c(r, i);
        outputsRows(r, n) = p.system.d(r, 0);
    }
    const Matrix step = exponential(p.generator.scaled(unit));
    // Column c of term j for input r at (c * terms + j) * inputs + r.
    const std::size_t span = terms * inputs;
    const std::size_t entry = width * span;
    std::vector<double> rows = spareTableRows().take();
    rows.assign(count * entry, 0.0);
    for (std::size_t m = 0; m < count; ++m) {
        double* out = rows.data() + m * entry;
        if (m % kTableAnchor == 0) {
            Matrix term = outputsRows * exponential(p.generator.scaled(static_cast<double>(m) * unit));
            for (std::size_t j = 0; j < terms; ++j) {
                if (j > 0)
                    term = (term * p.generator).scaled(1.0 / static_cast<double>(j));
                for (std::size_t c = 0; c < width; ++c)
                    for (std::size_t r = 0; r < inputs; ++r)
                        out[c * span + j * inputs + r] = term(r, c);
            }
            continue;
        }
        // The entry before moved on by one step; the factors commute.
        const double* before = out - entry;
        for (std::size_t i = 0; i < width; ++i) {
            const double* stepRow = step.row(i);
            for (std::size_t c = 0; c < width; ++c)
                for (std::size_t k = 0; k < span; ++k)
                    out[c * span + k] += before[i * span + k] * stepRow[c];
        }
    }
    table.scale = std::ldexp(1.0, int(bits));
    table.unit = unit;
    table.terms = terms;
    table.rows = std::move(rows);
}

InputVoltages PeriodicResponse::voltagesAt(double seconds, bool fast) const {
    const Period& p = *period_;
    const std::optional<Place> place = placeOf(seconds);
    if (!place)
        return p.rest;
    const std::size_t k = place->level;
    const double level = p.drive.levels[k];
    const std::size_t n = p.order;
    if (n == 0)
        return outputs(p.system, nullptr, level);

    // Asked once per sample and channel: the buffers are the thread's, so that no query allocates.
    thread_local std::vector<double> held;
    thread_local std::vector<double> scratch;
    thread_local std::vector<double> next;
    const std::size_t block = k / p.spacing;
    const auto fromCheckpoint = [&] {
        held.assign(p.checkpoints.begin() + static_cast<std::ptrdiff_t>(block * n),
                    p.checkpoints.begin() + static_cast<std::ptrdiff_t>((block + 1) * n));
        held.push_back(level);
        scratch.resize(n + 1);
        advance(held, scratch, block * p.spacing, k);
    };
    if (fast) {
        std::call_once(p.tableBuilt, [&p] { shareTable(p); });
        if (!p.table->rows.empty()) {
            InputVoltages voltages{};
            if (p.spacing != 1)
                fromCheckpoint();
            const TableQuery query{p.spacing == 1 ? p.checkpoints.data() + k * n : held.data(), level, place->fraction};
            tabled(p, std::span(&query, 1), voltages.data(), 1);
            return voltages;
        }
    }
    fromCheckpoint();
    next.resize(n + 1);
    held[n] = level;
    intoLevel(held, scratch, next, place->fraction);
    return outputs(p.system, held.data(), level);
}

void PeriodicResponse::tabled(const Period& p, std::span<const TableQuery> queries, double* out, std::size_t stride) {
    withWidth(p.order, [&](auto order) {
        // The two inputs of every oscilloscope with a generator side by side.
        if (p.system.c.rows() == 2)
            tabledAs<decltype(order)::value, 2>(p, queries, out, stride);
        else
            tabledAs<decltype(order)::value, 0>(p, queries, out, stride);
    });
}

template <std::size_t Order, std::size_t Inputs>
void PeriodicResponse::tabledAs(const Period& p, std::span<const TableQuery> queries, double* out,
                                std::size_t stride) {
    const std::size_t n = Order != 0 ? Order : p.order;
    const std::size_t inputs = Inputs != 0 ? Inputs : p.system.c.rows();
    const std::size_t terms = p.table->terms;
    const std::size_t span = terms * inputs;
    const std::size_t entry = (n + 1) * span;
    // A few queries at a time: each input's terms are summed by Horner, a chain that waits on
    // every step, so the chains of several samples run side by side. Lanes without a sample, and
    // samples after the drive's end, sum zeros.
    constexpr std::size_t kLanes = 4;
    for (std::size_t first = 0; first < queries.size(); first += kLanes) {
        const std::size_t lanes = std::min(kLanes, queries.size() - first);
        std::array<std::array<double, kTableTermsMax * kMaxInputs>, kLanes> termValues;
        std::array<double, kLanes> rests{};
        for (std::size_t l = 0; l < kLanes; ++l) {
            double* values = termValues[l].data();
            const TableQuery* query = l < lanes ? &queries[first + l] : nullptr;
            if (query == nullptr || query->state == nullptr) {
                std::fill(values, values + span, 0.0);
                continue;
            }
            const double scaled = query->fraction * p.table->scale;
            const double m = nearestWhole(scaled);
            rests[l] = (scaled - m) * p.table->unit;
            const double* rows = p.table->rows.data() + static_cast<std::size_t>(m) * entry;
            // Every term of every input summed over the state at once. The sums run over the
            // state in the same order either way: for a known order each in registers, else
            // column by column over all of them.
            const double* levelColumn = rows + n * span;
            if constexpr (Order != 0) {
                for (std::size_t k = 0; k < span; ++k) {
                    double sum = levelColumn[k] * query->level;
                    for (std::size_t i = 0; i < n; ++i)
                        sum += rows[i * span + k] * query->state[i];
                    values[k] = sum;
                }
            } else {
                for (std::size_t k = 0; k < span; ++k)
                    values[k] = levelColumn[k] * query->level;
                for (std::size_t i = 0; i < n; ++i) {
                    const double* column = rows + i * span;
                    const double state = query->state[i];
                    for (std::size_t k = 0; k < span; ++k)
                        values[k] += column[k] * state;
                }
            }
        }
        std::array<std::array<double, Inputs != 0 ? Inputs : kMaxInputs>, kLanes> sums{};
        for (std::size_t j = terms; j-- > 0;)
            for (std::size_t l = 0; l < kLanes; ++l)
                for (std::size_t r = 0; r < inputs; ++r)
                    sums[l][r] = sums[l][r] * rests[l] + termValues[l][j * inputs + r];
        for (std::size_t l = 0; l < lanes; ++l) {
            const std::size_t q = first + l;
            const bool resting = queries[q].state == nullptr;
            for (std::size_t r = 0; r < inputs; ++r)
                out[r * stride + q] = resting ? p.rest[r] : sums[l][r];
        }
    }
}

}  // namespace Marlix::Emulator
