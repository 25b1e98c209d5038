#pragma once
// The VK8's connection test: the channel units drive each input in steps while the 75 000-sample
// record runs; a connected input's steps differ from an open one's by more than a tolerance.
#include <array>
#include <cstdint>
#include <optional>

#include "hardware/hardwareoscilloscope.h"

namespace Marlix {

// The windows' first samples; each window is kConnectionTestWindowVK8 samples long.
inline constexpr std::array<std::uint64_t, 4> kConnectionTestWindowsVK8{18500, 30500, 50400, 62400};
inline constexpr std::uint64_t kConnectionTestWindowVK8 = 1000;

// The mean code of each window in count unsigned codes of codeSize bytes (1 or 2); nothing for a
// record too short to hold them.
std::optional<std::array<double, 4>> connectionTestMeansVK8(const void* samples, std::uint64_t count,
                                                            std::uint32_t codeSize);

struct ConnectionTestChannelVK8 {
    double rawMin = 0;
    double rawZero = 0;
    double rawMax = 0;
    bool safeGround = false;  // at the start: the second step then tells nothing
    // What each step's difference comes to with the input open.
    double openFirst = 0;
    double openSecond = 0;
};

// 2 (connected) when the steps differ from the open input's, else 1.
MlTriState_t connectionVerdictVK8(const std::array<double, 4>& means, const ConnectionTestChannelVK8& channel);

}  // namespace Marlix
