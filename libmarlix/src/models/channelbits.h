#pragma once
#include <cstddef>
#include <vector>

namespace Marlix {

// Whether the bit vector of enabled channels has the channel's bit set; channels beyond it are off.
inline bool isChannelEnabled(const std::vector<bool>& channels, std::size_t channel) {
    return channel < channels.size() && channels[channel];
}

}  // namespace Marlix
