// Binomial smoothing of a series, from raw into processed values or over the processed values.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/document/binomialweights.h"
#include "core/document/dataseries.h"
#include "core/base/valuehelpers.h"

namespace {

// The four values that smoothing averages.
struct Quad {
    double magnitude = 0.0;
    double phase = 0.0;
    double u1 = 0.0;
    double u2 = 0.0;
};

Quad rawOf(const TData& p) {
    return {p.Magnitude, p.Phase, p.U1, p.U2};
}
Quad processedOf(const TData& p) {
    return {p.ProcessedMagnitude, p.ProcessedPhase, p.ProcessedU1, p.ProcessedU2};
}

void setProcessed(TData& p, const Quad& q) {
    p.ProcessedMagnitude = q.magnitude;
    p.ProcessedPhase = q.phase;
    p.ProcessedU1 = q.u1;
    p.ProcessedU2 = q.u2;
}

// The weighted sums over the window centred on `centre`; a neighbour outside the series is
// replaced by the centre itself. Phases are unwrapped to the centre's phase first, so a window
// across the ±180° seam averages there and not through 0°.
template <typename ValueAt>
Quad weightedAround(std::size_t centre, std::size_t count, const std::vector<double>& weights,
                    ValueAt valueAt) {
    const Quad middle = valueAt(centre);
    const auto half = static_cast<std::int64_t>(weights.size() / 2);
    Quad sum;
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const std::int64_t b = static_cast<std::int64_t>(centre) + static_cast<std::int64_t>(i) - half;
        const Quad v =
            b < 0 || b >= static_cast<std::int64_t>(count) ? middle : valueAt(static_cast<std::size_t>(b));
        double phase = v.phase;
        UnwrapPhase(phase, middle.phase);
        sum.magnitude += weights[i] * v.magnitude;
        sum.phase += weights[i] * phase;
        sum.u1 += weights[i] * v.u1;
        sum.u2 += weights[i] * v.u2;
    }
    WrapPhase(sum.phase);
    return sum;
}

bool smoothsAnything(std::int32_t window) {
    return window > 1 && window % 2 == 1;
}

}  // namespace

const std::vector<double>& TDataSeries::WeightsFor(std::int32_t window) {
    if (weights_.size() != static_cast<std::size_t>(window))
        weights_ = BinomialWeights(window);
    return weights_;
}

void TDataSeries::SmoothPoint(std::int32_t index, std::int32_t window) {
    TData* point = GetPoint(index);
    if (!point)
        return;
    if (!smoothsAnything(window)) {
        point->ResetProcessed();
        return;
    }
    const auto& weights = WeightsFor(window);
    setProcessed(*point, weightedAround(static_cast<std::size_t>(index), points_.Size(), weights,
                                        [this](std::size_t b) { return rawOf(points_[b]); }));
}

void TDataSeries::Smooth(std::int32_t window) {
    for (std::int32_t i = 0; i < GetCount(); ++i)
        SmoothPoint(i, window);
}

void TDataSeries::SmoothProcessed(std::uint16_t window) {
    if (!smoothsAnything(window))
        return;
    std::vector<Quad> before;
    before.reserve(points_.Size());
    for (std::size_t a = 0; a < points_.Size(); ++a)
        before.push_back(processedOf(points_[a]));
    const auto& weights = WeightsFor(window);
    for (std::size_t a = 0; a < points_.Size(); ++a)
        setProcessed(points_[a], weightedAround(a, before.size(), weights,
                                                 [&before](std::size_t b) { return before[b]; }));
}
