#pragma once
// The entry of an ascending frequency list nearest to a wanted value; a tie goes to the higher entry.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace Marlix {

inline std::uint32_t nearestIndex(const std::vector<double>& list, double wanted) {
    if (list.size() < 2 || wanted <= list.front()) {
        return 0;
    }
    if (wanted >= list.back()) {
        return static_cast<std::uint32_t>(list.size() - 1);
    }
    const auto k = static_cast<std::uint32_t>(std::lower_bound(list.begin(), list.end(), wanted) - list.begin());
    return wanted >= (list[k - 1] + list[k]) / 2 ? k : k - 1;
}

}  // namespace Marlix
