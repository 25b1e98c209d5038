#pragma once
// The VK8 oscilloscope's limits from its calibration, which its verification and clock-band choice
// read. The model fills the block when it is built; until then it is all zero.
#include "models/verificationblock.h"

#include <cstddef>
#include <cstdint>

namespace Marlix {

class VerificationDataVK8 : public VerificationBlock<52> {
  public:
    // Highest sample frequencies by resolution and number of active channels: at most one, two, more.
    static constexpr std::size_t k8BitOneChannel = 0;
    static constexpr std::size_t k8BitTwoChannels = 8;
    static constexpr std::size_t k8BitMoreChannels = 16;
    static constexpr std::size_t k12BitOneChannel = 24;
    static constexpr std::size_t k12BitTwoChannels = 32;
    // Also the 14-bit limit; 16 bits run at a sixteenth of it.
    static constexpr std::size_t k12BitMoreChannels = 40;
    static constexpr std::size_t kMemorySamples = 48;

    double sampleFrequencyMax(std::size_t offset) const { return doubleAt(offset); }
    void setSampleFrequencyMax(std::size_t offset, double value) { setDoubleAt(offset, value); }
    // Block sample memory in samples.
    std::uint32_t memorySamples() const { return u32At(kMemorySamples); }
    void setMemorySamples(std::uint32_t value) { setU32At(kMemorySamples, value); }
};

}  // namespace Marlix
