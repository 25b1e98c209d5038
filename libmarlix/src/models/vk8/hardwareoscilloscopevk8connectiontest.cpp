// The VK8's connection test, evaluated at its record's data ready on the event thread.
#include <exception>
#include <vector>

#include "base/rawsamples.h"
#include "models/vk8/connectiontestvk8.h"
#include "models/vk8/hardwareoscilloscopevk8.h"

namespace Marlix {
namespace {

// Fetches the finished test record with getData, condenses it to means for each active channel and
// turns these into a verdict. connectionTestVerdicts does the work and may throw;
// evaluateConnectionTest answers an exception with empty verdicts and publishes the outcome under
// acquisitionMutex_. Safe ground and the raw limits are those the start left behind, so the
// evaluation belongs before another start.
constexpr std::size_t kOpenFirstByte = 28;
constexpr std::size_t kOpenSecondByte = 64;

}  // namespace

void HardwareOscilloscopeVK8::evaluateConnectionTest() {
    std::array<MlTriState_t, kChannelsVK8> verdicts{};
    try {
        verdicts = connectionTestVerdicts();
    } catch (const std::exception&) {
        verdicts = {};
    }
    // Locked only now, because connectionTestVerdicts takes the same mutex itself to read the
    // record length.
    std::lock_guard lock(acquisitionMutex_);
    for (std::uint32_t c = 0; c < kChannelsVK8; ++c)
        connectionTestResults_[c] = verdicts[c];
}

std::array<MlTriState_t, kChannelsVK8> HardwareOscilloscopeVK8::connectionTestVerdicts() {
    std::array<MlTriState_t, kChannelsVK8> verdicts{};
    std::uint64_t length = 0;
    {
        std::lock_guard lock(acquisitionMutex_);
        length = counts_.recordLength;
    }
    const auto codeSize = static_cast<std::uint32_t>(Common::dataRawTypeSize(rawType()));
    if (codeSize != 1 && codeSize != 2)
        return verdicts;
    const std::vector<std::uint32_t> channels = activeIndices();
    std::array<std::vector<std::uint8_t>, kChannelsVK8> samples;
    std::array<void*, kChannelsVK8> buffers{};
    for (const std::uint32_t c : channels) {
        samples[c].resize(length * codeSize);
        buffers[c] = samples[c].data();
    }
    const auto count = static_cast<std::uint32_t>(length);
    // A length that does not fit 32 bits, or a fetch that brings fewer samples than asked for,
    // leaves the verdicts empty: means over partly filled buffers would count their zeros as
    // samples. Inactive channels keep a null buffer.
    if (count != length || getData(buffers.data(), kChannelsVK8, 0, count) != count)
        return verdicts;
    for (const std::uint32_t c : channels) {
        const auto means = connectionTestMeansVK8(samples[c].data(), length, codeSize);
        // A channel without means keeps its empty verdict, while the others are still judged.
        if (!means)
            continue;
        ConnectionTestChannelVK8 channel;
        channel.rawMin = static_cast<double>(getDataRawValueMin(static_cast<std::uint16_t>(c)));
        channel.rawZero = static_cast<double>(getDataRawValueZero(static_cast<std::uint16_t>(c)));
        channel.rawMax = static_cast<double>(getDataRawValueMax(static_cast<std::uint16_t>(c)));
        channel.safeGround = channelStarts_[c].safeGround;
        channel.openFirst = ohmRecordFloatVK8(calibration_.ohmRecords[c], kOpenFirstByte);
        channel.openSecond = ohmRecordFloatVK8(calibration_.ohmRecords[c], kOpenSecondByte);
        verdicts[c] = connectionVerdictVK8(*means, channel);
    }
    return verdicts;
}

}  // namespace Marlix
