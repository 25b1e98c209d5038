/*
 * Produces the bytes of an endless multi-channel stream on request. The constructor prepares an
 * input stage and a volts function per channel, and bytesUntil converts the samples from next_ up
 * to the given time, so each sample is handed on once and in order.
 */
#include "emulator/interleavedstream.h"

#include <algorithm>
#include <cmath>

#include "emulator/behindcontroller.h"

namespace Marlix::Emulator {
namespace {

// Enough of the input to tell its mean, where an AC coupling needs it.
constexpr int64_t kMeanSamples = int64_t{1} << 16;

}  // namespace

InterleavedStream::InterleavedStream(double startTime, double sampleFrequency, uint8_t bytesPerSample,
                                     const std::vector<Channel>& channels)
    : startTime_(startTime), sampleFrequency_(sampleFrequency), bytesPerSample_(bytesPerSample) {
    for (const Channel& channel : channels) {
        const ChannelInput& input = channel.input;
        volts_.push_back(input.pinned ? input.pinned() : input.volts);
        stages_.emplace_back(channel.stage);
        if (stages_.back().ac()) {
            double sum = 0.0;
            for (int64_t k = 0; k < kMeanSamples; ++k)
                sum += volts_.back()(k);
            stages_.back().settle(sum / static_cast<double>(kMeanSamples));
        }
    }
}

std::vector<uint8_t> InterleavedStream::bytesUntil(double now, std::size_t limitBytes) {
    std::vector<uint8_t> bytes;
    if (now < startTime_ || stages_.empty())
        return bytes;
    // Sample 0 falls on the start time itself, hence the + 1: at 1 kHz, 3 ms after the start, four
    // samples are taken. The small addend keeps rounding from losing a sample that is just due.
    const auto taken = static_cast<uint64_t>(std::floor((now - startTime_) * sampleFrequency_ + 1e-9)) + 1;
    const std::size_t group = stages_.size() * bytesPerSample_;
    // The inner min keeps the unsigned difference at zero if now goes back. At least one group is
    // allowed even where limitBytes is smaller than a group, so the stream still moves on.
    const uint64_t groups = std::min<uint64_t>(taken - std::min(taken, next_), std::max<std::size_t>(limitBytes / group, 1));
    bytes.resize(groups * group);
    std::size_t at = 0;
    for (uint64_t i = 0; i < groups; ++i, ++next_) {
        for (std::size_t c = 0; c < stages_.size(); ++c, ++at)
            putSampleWord(bytes, at, bytesPerSample_, stages_[c].next(next_, volts_[c](static_cast<int64_t>(next_))));
    }
    return bytes;
}

}  // namespace Marlix::Emulator
