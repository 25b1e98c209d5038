#pragma once
// The VK7 oscilloscope's limits that its verification needs beyond the capability record. The model
// fills the block from its calibration; until then it is all zero.
#include "models/verificationblock.h"

#include <cstdint>

namespace Marlix {

class VerificationDataVK7 : public VerificationBlock<28> {
  public:
    // At 8 and 12 bits; in block mode, from this rate on only channel 0 can be used.
    double sampleFrequencyMax() const { return doubleAt(0); }
    void setSampleFrequencyMax(double value) { setDoubleAt(0, value); }
    // At 12 bits or less with both channels enabled.
    double sampleFrequencyMaxTwoChannels() const { return doubleAt(8); }
    void setSampleFrequencyMaxTwoChannels(double value) { setDoubleAt(8, value); }
    // At 14 bits; the verification does not read it.
    double sampleFrequencyMax14Bit() const { return doubleAt(16); }
    void setSampleFrequencyMax14Bit(double value) { setDoubleAt(16, value); }
    // Samples the start adds to every record: 248, or 398 while the instrument is a combined member.
    std::uint32_t extraMemorySamples() const { return u32At(24); }
    void setExtraMemorySamples(std::uint32_t value) { setU32At(24, value); }
};

}  // namespace Marlix
