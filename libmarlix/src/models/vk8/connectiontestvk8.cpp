/*
 * Judges from one record whether an input is connected. The record is first reduced to four window
 * means, which are then turned into volts and compared in pairs with the differences expected of
 * an open input.
 */
#include "models/vk8/connectiontestvk8.h"

#include <cmath>
#include <cstring>

namespace Marlix {
namespace {

constexpr double kFullSpanVolts = 160;  // both ways of the widest range
constexpr double kTolerance = 0.25;

}  // namespace

std::optional<std::array<double, 4>> connectionTestMeansVK8(const void* samples, std::uint64_t count,
                                                            std::uint32_t codeSize) {
    // The last window ends at 62400 + 1000, so 63400 samples are the least that will do.
    if (count < kConnectionTestWindowsVK8.back() + kConnectionTestWindowVK8)
        return std::nullopt;
    const auto* bytes = static_cast<const std::uint8_t*>(samples);
    std::array<double, 4> means{};
    for (std::size_t k = 0; k < means.size(); ++k) {
        double sum = 0;
        for (std::uint64_t i = kConnectionTestWindowsVK8[k]; i < kConnectionTestWindowsVK8[k] + kConnectionTestWindowVK8;
             ++i) {
            std::uint16_t code = 0;
            if (codeSize == 1)
                code = bytes[i];
            else
                std::memcpy(&code, bytes + 2 * i, sizeof code);
            sum += code;
        }
        means[k] = sum / static_cast<double>(kConnectionTestWindowVK8);
    }
    return means;
}

MlTriState_t connectionVerdictVK8(const std::array<double, 4>& means, const ConnectionTestChannelVK8& channel) {
    // Volts per code: a raw span of 16000 codes gives 0.01 V each. rawMax must differ from rawMin.
    const double scale = kFullSpanVolts / (channel.rawMax - channel.rawMin);
    std::array<double, 4> volts{};
    for (std::size_t k = 0; k < volts.size(); ++k)
        volts[k] = (means[k] - channel.rawZero) * scale;
    const bool firstDiffers = std::fabs(volts[0] - volts[1] - channel.openFirst) > kTolerance;
    const bool secondDiffers = std::fabs(volts[2] - volts[3] - channel.openSecond) > kTolerance;
    // With safe ground the first step decides alone; otherwise both must differ, so one deviating
    // step still gives 1.
    return firstDiffers && (channel.safeGround || secondDiffers) ? 2 : 1;
}

}  // namespace Marlix
