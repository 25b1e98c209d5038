#include "emulator/periodicresponse.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace Marlix::Emulator {
namespace {

// Checkpoints are held to about this many numbers; a query steps from the one before it.
constexpr std::size_t kCheckpointValues = std::size_t{1} << 22;
constexpr std::size_t kFractionBits = 52;
// Twelve Taylor terms of a step this short against the fastest time constant leave an error far
// below rounding.
constexpr double kTaylorReach = 1.0 / 64.0;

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
    for (std::size_t r = 0; r < 2; ++r) {
        v[r] = system.d(r, 0) * input;
        for (std::size_t i = 0; i < system.a.rows(); ++i)
            v[r] += system.c(r, i) * x[i];
    }
    return v;
}

// out = m x; out has x's size and is not x.
void multiplyInto(const Matrix& m, const std::vector<double>& x, std::vector<double>& out) {
    for (std::size_t r = 0; r < x.size(); ++r) {
        const double* row = m.row(r);
        double sum = 0.0;
        for (std::size_t c = 0; c < x.size(); ++c)
            sum += row[c] * x[c];
        out[r] = sum;
    }
}

}  // namespace

PeriodicResponse::PeriodicResponse(const StateSpace& system, GeneratorDrive drive)
    : order_(system.a.rows()), drive_(std::move(drive)), system_(system) {
    const std::size_t levels = drive_.levels.size();
    const double levelSeconds = 1.0 / drive_.sampleRate;
    const std::size_t n = order_;

    generator_ = heldInputGenerator(system_, levelSeconds);
    generatorNorm_ = generator_.norm1();
    for (std::size_t i = 0; i < kFractionBits && std::ldexp(generatorNorm_, -int(i)) > kTaylorReach; ++i)
        fractions_.push_back(exponential(generator_.scaled(std::ldexp(1.0, -int(i) - 1))));

    // DC after the drive's end: 0 = a x + b u.
    std::vector<double> dc(n);
    if (n > 0) {
        const auto solved = solve(system_.a, system_.b.scaled(-drive_.restLevel), 0.0);
        for (std::size_t i = 0; i < n && solved; ++i)
            dc[i] = (*solved)(i, 0);
    }
    rest_ = outputs(system_, dc.data(), drive_.restLevel);
    if (n == 0)
        return;

    while (levels / spacing_ * n > kCheckpointValues)
        spacing_ *= 2;
    for (std::size_t run = 1; run <= spacing_; run *= 2)
        runs_.push_back(exponential(generator_.scaled(static_cast<double>(run))));
    const std::size_t blocks = (levels + spacing_ - 1) / spacing_;
    // One period from rest: the forced part at each checkpoint and at the end.
    std::vector<double> forced(blocks * n);
    std::vector<double> held(n + 1, 0.0);
    std::vector<double> scratch(n + 1);
    for (std::size_t b = 0; b < blocks; ++b) {
        std::copy(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(n),
                  forced.begin() + static_cast<std::ptrdiff_t>(b * n));
        advance(held, scratch, b * spacing_, std::min(levels, (b + 1) * spacing_));
    }
    // The steady state repeats: x0 = e^(aT) x0 + x(T) from rest.
    const double periodSeconds = static_cast<double>(levels) * levelSeconds;
    Matrix endOfRest(n, 1);
    for (std::size_t i = 0; i < n; ++i)
        endOfRest(i, 0) = held[i];
    const auto start = solve(oneMinusExponential(system_.a.scaled(periodSeconds)), endOfRest, 0.0);
    if (!start)
        throw std::domain_error("the circuit resonates without loss at a harmonic of the drive's period");
    std::vector<double> free(n);
    for (std::size_t i = 0; i < n; ++i)
        free[i] = (*start)(i, 0);
    const Matrix blockDecay = exponential(system_.a.scaled(static_cast<double>(spacing_) * levelSeconds));
    checkpoints_.resize(blocks * n);
    for (std::size_t b = 0; b < blocks; ++b) {
        for (std::size_t i = 0; i < n; ++i)
            checkpoints_[b * n + i] = free[i] + forced[b * n + i];
        free = blockDecay * free;
    }
}

void PeriodicResponse::advance(std::vector<double>& held, std::vector<double>& scratch, std::size_t from,
                               std::size_t to) const {
    while (from < to) {
        const double level = drive_.levels[from];
        std::size_t end = from + 1;
        while (end < to && drive_.levels[end] == level)
            ++end;
        held[order_] = level;
        for (std::size_t run = end - from, j = 0; run != 0; run >>= 1, ++j) {
            if ((run & 1) == 0)
                continue;
            multiplyInto(runs_[j], held, scratch);
            held.swap(scratch);
        }
        from = end;
    }
}

void PeriodicResponse::intoLevel(std::vector<double>& held, std::vector<double>& term, std::vector<double>& next,
                                 double fraction) const {
    // The leading binary digits of the fraction first (the factors commute), then a Taylor series
    // once the rest is short against the system's fastest time constant.
    double unit = 1.0;
    for (std::size_t i = 0; i < kFractionBits && fraction * generatorNorm_ > kTaylorReach; ++i) {
        unit *= 0.5;
        if (fraction >= unit) {
            multiplyInto(fractions_[i], held, next);
            held.swap(next);
            fraction -= unit;
        }
    }
    // A rest still too long for the series lies below the time's resolution.
    if (fraction <= 0.0 || fraction * generatorNorm_ > kTaylorReach)
        return;
    term = held;
    for (int power = 1; power <= 12; ++power) {
        multiplyInto(generator_, term, next);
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
    if (seconds >= drive_.endTime)
        return rest_;
    const double levels = static_cast<double>(drive_.levels.size());
    const double position = (seconds - drive_.startTime) * drive_.sampleRate;
    if (!std::isfinite(position))
        return rest_;
    const double whole = std::floor(position);
    double fraction = position - whole;
    double index = std::fmod(whole, levels);  // exact
    if (index < 0.0)
        index += levels;
    const auto k = static_cast<std::size_t>(index);
    const double level = drive_.levels[k];
    const std::size_t n = order_;
    if (n == 0)
        return outputs(system_, nullptr, level);

    // Asked once per sample and channel: the buffers are the thread's, so that no query allocates.
    thread_local std::vector<double> held;
    thread_local std::vector<double> scratch;
    thread_local std::vector<double> next;
    const std::size_t block = k / spacing_;
    held.assign(checkpoints_.begin() + static_cast<std::ptrdiff_t>(block * n),
                checkpoints_.begin() + static_cast<std::ptrdiff_t>((block + 1) * n));
    held.push_back(level);
    scratch.resize(n + 1);
    next.resize(n + 1);
    advance(held, scratch, block * spacing_, k);
    held[n] = level;
    intoLevel(held, scratch, next, fraction);
    return outputs(system_, held.data(), level);
}

}  // namespace Marlix::Emulator
