#pragma once
// A stream of an instrument that samples its channels without end and without a trigger and hands
// the words on as they are taken, interleaved in channel order, one group per sample time; the
// driver cuts them into its blocks. One byte a sample (the word's high byte) or the word
// little-endian. An AC-coupled channel starts with its coupling capacitor charged to the input's
// mean, as it has long been connected.
#include <cstdint>
#include <vector>

#include "emulator/blockacquisition.h"
#include "emulator/inputstage.h"

namespace Marlix::Emulator {

class InterleavedStream {
  public:
    struct Channel {
        InputStageSettings stage;
        ChannelInput input;
    };
    InterleavedStream(double startTime, double sampleFrequency, uint8_t bytesPerSample,
                      const std::vector<Channel>& channels);

    // The bytes of the samples taken by the emulated time now that were not handed on yet; at
    // most about limitBytes, whole sample groups.
    std::vector<uint8_t> bytesUntil(double now, std::size_t limitBytes);

  private:
    double startTime_;
    double sampleFrequency_;
    uint8_t bytesPerSample_;
    std::vector<InputStage> stages_;
    std::vector<std::function<double(int64_t)>> volts_;
    uint64_t next_ = 0;
};

}  // namespace Marlix::Emulator
