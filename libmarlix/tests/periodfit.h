#pragma once
// The period of a signal from its successive crossings of one level: the slope of a least-squares
// line through them, in the crossings' unit (samples). Noise moves one crossing, not the slope.
#include <cstddef>
#include <vector>

inline double periodThroughCrossings(const std::vector<double>& crossings) {
    const auto n = static_cast<double>(crossings.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        const auto xi = static_cast<double>(i);
        sx += xi;
        sy += crossings[i];
        sxx += xi * xi;
        sxy += xi * crossings[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}
