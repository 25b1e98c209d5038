// The VK8's resistance channels: their codes turned into ohms after each fetch.
#include "base/rawsamples.h"
#include "models/vk8/frontendvk8.h"
#include "models/vk8/hardwareoscilloscopevk8.h"

namespace Marlix {

// Converts fetched samples in place from raw codes to ohms on channels whose coupling is
// resistance. The base class runs first, and the count it returns is what gets converted; a count
// of zero, a missing buffer list or absent ohm data ends the work there. ohmConversion gathers the
// parameters for convertOhmSamplesVK8 from what the start kept.
std::uint32_t HardwareOscilloscopeVK8::postProcessData(void* const* buffers, std::uint16_t bufferCount,
                                                       std::uint32_t n) {
    n = AbstractHardwareOscilloscopeFX3::postProcessData(buffers, bufferCount, n);
    if (n == 0 || buffers == nullptr || !calibration_.hasOhmData)
        return n;
    const auto codeSize = static_cast<std::uint32_t>(Common::dataRawTypeSize(rawType()));
    for (std::uint16_t c = 0; c < bufferCount && c < kChannelsVK8; ++c) {
        if (buffers[c] != nullptr && channelStates().at(c).coupling == kCouplingResistance)
            convertOhmSamplesVK8(buffers[c], n, codeSize, ohmConversion(c));
    }
    return n;
}

OhmConversionVK8 HardwareOscilloscopeVK8::ohmConversion(std::uint16_t channel) {
    // Range, offset code and safe ground are those of the last start, as setUpChannels stored
    // them, so the samples are converted with the values they were measured with.
    const ChannelStart& kept = channelStarts_.at(channel);
    const OhmRangeMappingVK8 mapping = ohmRangeMappingVK8(kept.rangeIndex);
    OhmConversionVK8 conversion;
    conversion.network = OhmNetworkVK8::of(calibration_.ohmRecords[channel], mapping.subRange, kept.ohmOffsetCode);
    conversion.ohmRange = ohmRangesVK8().at(kept.rangeIndex);
    conversion.voltsRange = voltRanges_.at(mapping.voltsRange);
    conversion.safeGround = kept.safeGround;
    std::lock_guard lock(acquisitionMutex_);
    conversion.rawZero = static_cast<double>(rawCodes_[channel].zero);
    conversion.rawMax = static_cast<double>(rawCodes_[channel].max);
    return conversion;
}

}  // namespace Marlix
