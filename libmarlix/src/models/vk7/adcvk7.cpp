/*
 * Builds register writes for the converter and sends them as one peripheral transfer per call.
 * Initialisation picks its values by clock mode. The gain path unpacks the calibrated fine bytes,
 * shifts them by the channels' gain changes, moves any excess into the coarse setting shared by
 * both channels, and writes both back. Results are those of the transfer; nothing is remembered
 * between calls.
 */
#include "models/vk7/adcvk7.h"
#include "base/byteorder.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Marlix {
namespace {

constexpr std::uint8_t kTarget = 2;
constexpr int kCores = 8;
constexpr int kFineLimit = 63;
constexpr double kFineStepsPerUnit = 16384.0;
constexpr double kCoarseInFineSteps = 25.6;

std::uint8_t reversed(std::uint8_t byte) {
    std::uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        out = static_cast<std::uint8_t>(out | (((byte >> bit) & 1) << (7 - bit)));
    return out;
}

// Clock mode 3 runs on cores 0, 1, 4 and 5; the others must not influence the trim limits.
bool coreInUse(std::uint32_t clockMode, int core) {
    return clockMode != 3 || core % 4 < 2;
}

}  // namespace

// Negative trims are stored offset by 63: 0x40 is -63, 0x7E is -1, and 0x7F is a second form of 0.
int decodeFineTrimVK7(std::uint8_t byte) {
    return byte <= kFineLimit ? byte : (byte & 63) - 63;
}

// Takes -63 to 63 only; 64 would come out as 0x40, which decodes to -63. For -1, (-2 & 0x3F) |
// 0x40 gives 0x7E.
std::uint8_t encodeFineTrimVK7(int trim) {
    return static_cast<std::uint8_t>(trim >= 0 ? trim : ((trim - 1) & 0x3F) | 0x40);
}

std::vector<std::uint8_t> adcRecordBytesVK7(std::span<const AdcRecordVK7> records) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(records.size() * 3);
    for (const auto& record : records) {
        bytes.push_back(reversed(record.reg));
        bytes.push_back(reversed(static_cast<std::uint8_t>(record.value >> 8)));
        bytes.push_back(reversed(static_cast<std::uint8_t>(record.value)));
    }
    return bytes;
}

bool AdcVK7::writeRegisters(std::span<const AdcRecordVK7> records) {
    const auto bytes = adcRecordBytesVK7(records);
    return controller_.writePeripheral(kTarget, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

bool AdcVK7::init(std::uint32_t clockMode) {
    static constexpr std::array<std::uint16_t, 4> kMode{1, 2, 4, 8};
    static constexpr std::array<std::uint16_t, 4> k3A{0x1010, 0x1010, 0x1010, 0x0810};
    static constexpr std::array<std::uint16_t, 4> k3B{0x1010, 0x0202, 0x0202, 0x0402};
    static constexpr std::array<std::uint16_t, 4> k53{1, 1, 1, 4};
    // Records go out in this order. Register 0x0F is written 0x0200 and then 0, so swapping the
    // last two would leave it at 0x0200.
    const std::array<AdcRecordVK7, 10> records{{{0x00, 0x0001},
                                                {0x31, kMode.at(clockMode)},
                                                {0x3A, k3A.at(clockMode)},
                                                {0x3B, k3B.at(clockMode)},
                                                {0x46, 0x0000},
                                                {0x53, k53.at(clockMode)},
                                                {0x25, 0x0000},
                                                {0x33, 0x0002},
                                                {0x0F, 0x0200},
                                                {0x0F, 0x0000}}};
    return writeRegisters(records);
}

bool AdcVK7::setGain(std::uint32_t clockMode, std::uint8_t coarse, const std::array<std::uint32_t, 2>& fineWords,
                     const std::array<double, 2>* factors) {
    std::array<std::uint8_t, kCores> bytes{};
    // Starting from the opposite limits lets the first core in use replace both values.
    int fmin = kFineLimit;
    int fmax = -kFineLimit;
    for (int core = 0; core < kCores; ++core) {
        bytes[core] = static_cast<std::uint8_t>(fineWords[core / 4] >> (8 * (core % 4)));
        if (coreInUse(clockMode, core)) {
            fmin = std::min(fmin, decodeFineTrimVK7(bytes[core]));
            fmax = std::max(fmax, decodeFineTrimVK7(bytes[core]));
        }
    }

    int steps = coarse;
    // Without a gain change the calibrated fine bytes go out as they are.
    if (factors != nullptr && ((*factors)[0] != 1.0 || (*factors)[1] != 1.0)) {
        // In clock mode 0 all cores sample the one channel.
        const bool oneChannel = clockMode == 0;
        double c0 = ((*factors)[0] - 1.0) * kFineStepsPerUnit;
        double c1 = ((*factors)[1] - 1.0) * kFineStepsPerUnit;
        // The coarse step is shared, so with two channels it moves only while both are out of
        // range. A factor of 1.002 is 32.768 fine steps; with fmax 40 that makes 72.768, so one
        // pass leaves c0 at 7.168 and steps one lower.
        while (c0 + fmax > kFineLimit && (oneChannel || c1 + fmax > kFineLimit)) {
            c0 -= kCoarseInFineSteps;
            c1 -= kCoarseInFineSteps;
            --steps;
        }
        while (c0 + fmin < -kFineLimit && (oneChannel || c1 + fmin < -kFineLimit)) {
            c0 += kCoarseInFineSteps;
            c1 += kCoarseInFineSteps;
            ++steps;
        }
        // Tests the extreme cores, so every core in use stays within -63 to 63 after rounding and
        // can be encoded.
        const auto fits = [&](double c) { return fmin + c >= -kFineLimit && fmax + c <= kFineLimit; };
        if (fits(c0) && (oneChannel || fits(c1))) {
            for (int core = 0; core < kCores; ++core) {
                if (!coreInUse(clockMode, core))
                    continue;
                const double c = oneChannel || core < 4 ? c0 : c1;
                bytes[core] = encodeFineTrimVK7(decodeFineTrimVK7(bytes[core]) + static_cast<int>(std::lround(c)));
            }
        }
    }
    const auto coarseByte = static_cast<std::uint16_t>(std::clamp(steps, 0, kFineLimit));

    // The even core of each pair sits in the register's low byte.
    const auto pair = [&](std::size_t even) { return readLE16(std::span(bytes).subspan(even)); };
    const std::array<AdcRecordVK7, 5> records{
        {{0x55, coarseByte}, {0x34, pair(0)}, {0x35, pair(2)}, {0x36, pair(4)}, {0x37, pair(6)}}};
    return writeRegisters(records);
}

}  // namespace Marlix
