// The oscilloscope's data: fetches of the last measurement, the fill of pre-samples the instrument
// had not recorded, scaling, auto ranging and the connection test's results.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numberutils.h"
#include "base/rawsamples.h"
#include "base/reusablebuffer.h"
#include "base/samplescaling.h"
#include "core/autorange.h"
#include "core/oscilloscope.h"
#include "core/oscilloscopechannel.h"

namespace Marlix {

namespace {

// The hardware addresses samples with 32 bits.
constexpr std::uint64_t kHardwareCountMax = std::numeric_limits<std::uint32_t>::max();

// Returned by reference from getConnectionTestData when there is no finished test, so it has
// static lifetime and the reference stays valid for the caller.
const Common::Buffer<MlTriState_t> kNoConnectionTestData;

// Scales each piece into the caller's buffer while the piece is still in the processor's cache, and
// joins the pieces' auto-range steps.
class ScalingSink final : public RawSampleSink {
  public:
    // What the sink keeps per channel. getData sets it up before the fetch and reads range,
    // scanned and step back afterwards; take only updates scanned and step.
    struct Channel {
        std::uint32_t size = 0;
        // Must hold a value whenever values is set, since take dereferences it unchecked. getData
        // emplaces it before it assigns values.
        std::optional<Common::RawScaler> scaler;
        float* values = nullptr;  // null: not scaled
        std::optional<AutoRangeInput> range;
        // Tells a channel that received samples from one that received none. Without it the
        // initial step of -1 would move the range down on no evidence.
        bool scanned = false;
        int step = -1;
    };

    explicit ScalingSink(std::size_t channelCount) : channels(channelCount) {}

    // Ranging and scaling are independent here: a channel without a values buffer is still scanned
    // for its range, and one without a range input is still scaled.
    void take(std::uint16_t channel, std::uint64_t first, const void* samples, std::uint32_t count) override {
        if (channel >= channels.size()) {
            return;
        }
        Channel& c = channels[channel];
        // A step of 1 is final, so the remaining pieces are no longer scanned for this channel;
        // they are still scaled.
        if (c.range && c.step != 1) {
            c.step = joinAutoRangeSteps(c.step, autoRangeStep(*c.range, samples, count));
        }
        c.scanned = true;
        if (c.values != nullptr) {
            // first counts from the start of the sink's buffers, not of the record, so first +
            // count has to stay within length.
            c.scaler->scale(samples, c.values + first, count);
        }
    }

    // Decoded into a piece kept from call to call, where the scaling then finds the codes in the cache.
    bool takeWords(std::uint16_t channel, std::uint64_t first, const void* words, const Common::WordCodes& codes,
                   std::uint32_t count) override {
        // The vector keeps its capacity between calls, so a piece no larger than an earlier one
        // needs no allocation.
        decoded_.resize(count);
        // On failure the channel's state is untouched: nothing has been scanned or scaled, and
        // scanned is not set by this piece.
        if (!Common::decodeWordCodes(words, codes, decoded_.data(), count)) {
            return false;
        }
        take(channel, first, decoded_.data(), count);
        return true;
    }

    // Gives out the channel's own destination, and only for a count that fits in it. Null for an
    // unknown channel, a count above length, or a channel that is not scaled.
    float* values(std::uint16_t channel, std::uint32_t count) override {
        return channel < channels.size() && count <= length ? channels[channel].values : nullptr;
    }

    std::vector<Channel> channels;
    std::uint64_t length = 0;  // of each channel's values

  private:
    std::vector<std::uint16_t> decoded_;  // one piece's codes
};

// Null marks a channel that is not fetched. It has to stay null, as adding an offset would turn it
// into an address that looks valid.
void* advance(void* target, std::uint64_t bytes) {
    return target == nullptr ? nullptr : static_cast<unsigned char*>(target) + bytes;
}

// sampleSizes needs an entry for each target, those that are null included.
void skipSamples(std::vector<void*>& targets, const std::vector<std::uint32_t>& sampleSizes,
                 std::uint64_t count) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        targets[i] = advance(targets[i], count * sampleSizes[i]);
    }
}

std::vector<void*> pointers(void* const* buffers, std::uint16_t count) {
    return buffers == nullptr ? std::vector<void*>{} : std::vector<void*>(buffers, buffers + count);
}

// The float pointers are converted one by one to void*, which a cast of the whole array could not
// do properly. A null array gives an empty list, as above.
std::vector<void*> pointers(float* const* buffers, std::uint16_t count) {
    return buffers == nullptr ? std::vector<void*>{} : std::vector<void*>(buffers, buffers + count);
}

}  // namespace

// Turns the caller's arguments into a request that fits the last start: surplus buffers are
// dropped, and start and length are clipped to the record.
Oscilloscope::FetchRequest Oscilloscope::planFetch(std::vector<void*> buffers, std::uint64_t start,
                                                   std::uint64_t length) const {
    FetchRequest request;
    request.targets = std::move(buffers);
    request.targets.resize(std::min(request.targets.size(), channels_.size()));
    for (std::size_t i = 0; i < request.targets.size(); ++i) {
        // Judged by the enables at the start, not the present setting: a channel enabled since
        // then has no data in this record.
        if (!channels_[i]->getSnapshotEnabled()) {
            request.targets[i] = nullptr;
        }
    }
    const std::uint64_t recordLength = snapshot_.recordLength;
    request.start = start;
    // Comparing start first keeps the subtraction from wrapping, and start + length is never
    // formed, so a huge length cannot overflow. With a record of 1000, start 900 and length 300
    // give 100; start 1000 gives 0.
    request.length = start >= recordLength ? 0 : std::min(length, recordLength - start);
    return request;
}

// Samples at the front of the request that lie before what the instrument recorded. More valid
// pre-samples than were asked leave nothing to fill.
std::uint64_t Oscilloscope::invalidPreSampleCount(const FetchRequest& request) const {
    if (snapshot_.measureMode != kMeasureModeBlock || request.length == 0) {
        return 0;
    }
    const auto recordLength = static_cast<double>(snapshot_.recordLength.load());
    const auto asked = static_cast<std::uint64_t>(std::llround(snapshot_.preSampleRatio * recordLength));
    const std::uint64_t valid = hardware_->getValidPreSampleCount();
    // asked - valid is the record index of the first recorded sample. Testing valid >= asked first
    // keeps the unsigned difference from wrapping.
    if (valid >= asked || request.start >= asked - valid) {
        return 0;
    }
    // For a record of 1000 at ratio 0.5, 500 pre-samples were asked. If 300 are valid, indices 0
    // to 199 need filling: a request from 50 for 100 samples is filled whole, one for 400 only in
    // its first 150.
    return std::min(asked - valid - request.start, request.length);
}

std::vector<std::uint32_t> Oscilloscope::rawSampleSizes(std::size_t channelCount) const {
    std::vector<std::uint32_t> sizes;
    for (std::size_t i = 0; i < channelCount; ++i) {
        sizes.push_back(Common::dataRawTypeSize(hardware_->getDataRawType(static_cast<std::uint16_t>(i))));
    }
    return sizes;
}

std::uint64_t Oscilloscope::getDataRaw(void* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                       std::uint64_t length) {
    FetchRequest request = planFetch(pointers(buffers, bufferCount), start, length);
    return fetchRaw(request);
}

// Works on the request in place: after a fill, targets, start and length describe only what the
// hardware still has to deliver. The count returned includes the filled samples.
std::uint64_t Oscilloscope::fetchRaw(FetchRequest& request) {
    const std::vector<std::uint32_t> sizes = rawSampleSizes(request.targets.size());
    const std::uint64_t filled = invalidPreSampleCount(request);
    if (filled != 0) {
        for (std::size_t i = 0; i < request.targets.size(); ++i) {
            if (request.targets[i] != nullptr) {
                const auto channel = static_cast<std::uint16_t>(i);
                // The raw code for zero depends on the channel, so it is asked of the hardware
                // instead of writing zero bytes.
                Common::fillRawZero(request.targets[i], hardware_->getDataRawType(channel),
                                    hardware_->getDataRawValueZero(channel), filled);
            }
        }
        skipSamples(request.targets, sizes, filled);
        request.start += filled;
        request.length -= filled;
    }
    // The request was empty or lay wholly before the recorded samples, so the hardware is not
    // asked and no range is changed.
    if (request.length == 0) {
        return filled;
    }
    const std::uint64_t fetched = fetchFromHardware(request, sizes);
    // The targets have moved past the filled part by now, so auto ranging judges measured samples
    // only.
    if (fetched != 0 && snapshot_.measureMode == kMeasureModeBlock) {
        autoRange(request.targets.data(), static_cast<std::uint16_t>(request.targets.size()), fetched);
    }
    return filled + fetched;
}

// In pieces the hardware can address; a piece that comes back short ends the fetch.
std::uint64_t Oscilloscope::fetchFromHardware(const FetchRequest& request,
                                              const std::vector<std::uint32_t>& sampleSizes) {
    std::vector<void*> piece = request.targets;
    std::uint64_t fetched = 0;
    while (fetched < request.length) {
        const std::uint64_t at = request.start + fetched;
        // Beyond this index the cast to 32 bits would wrap and fetch samples from the front of the
        // record instead.
        if (at > kHardwareCountMax) {
            break;
        }
        // A request for 5,000,000,000 samples from 0 is split into 4,294,967,295 and then
        // 705,032,705.
        const auto count = static_cast<std::uint32_t>(std::min(request.length - fetched, kHardwareCountMax));
        for (std::size_t i = 0; i < piece.size(); ++i) {
            // Computed from the original target each time, so that offsets do not add up. Null
            // targets stay null.
            piece[i] = advance(request.targets[i], fetched * sampleSizes[i]);
        }
        // Capped at count, so that a larger number reported by the hardware cannot push the next
        // offset past the caller's buffer.
        const std::uint32_t got = std::min(
            hardware_->getData(piece.data(), static_cast<std::uint16_t>(piece.size()), static_cast<std::uint32_t>(at),
                               count),
            count);
        fetched += got;
        if (got < count) {
            break;
        }
    }
    return fetched;
}

std::uint64_t Oscilloscope::getData(float* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                    std::uint64_t length) {
    FetchRequest request = planFetch(pointers(buffers, bufferCount), start, length);
    const std::size_t n = request.targets.size();
    const std::uint64_t filled = invalidPreSampleCount(request);
    for (void* target : request.targets) {
        if (target != nullptr) {
            std::fill_n(static_cast<float*>(target), filled, 0.0f);
        }
    }
    skipSamples(request.targets, std::vector<std::uint32_t>(n, sizeof(float)), filled);
    // Unlike in fetchRaw, the length has not been reduced by the fill, so equality means nothing
    // is left to fetch. This also covers an empty request, where both are 0.
    if (request.length == filled) {
        return filled;
    }

    // No pre-samples are left to fill after those above.
    const FetchRequest raw{{}, request.start + filled, request.length - filled};
    const bool ranging = snapshot_.measureMode == kMeasureModeBlock;
    ScalingSink sink(n);
    sink.length = raw.length;
    std::vector<bool> wanted(n);
    // Channels from the first one it cannot scale on are ranged but not scaled, and the fetch
    // delivers nothing.
    bool delivered = true;
    for (std::size_t i = 0; i < n; ++i) {
        if (request.targets[i] == nullptr) {
            continue;
        }
        const auto index = static_cast<std::uint16_t>(i);
        const std::uint32_t type = hardware_->getDataRawType(index);
        const OscilloscopeChannel& channel = *channels_[i];
        ScalingSink::Channel& target = sink.channels[i];
        target.size = Common::dataRawTypeSize(type);
        wanted[i] = target.size != 0;
        // Range and probe values come from the snapshot, so the samples are scaled as they were
        // measured even if a setting, or auto ranging, has changed since.
        target.scaler.emplace(Common::RawScaling{type, hardware_->getDataRawValueZero(index),
                                                 hardware_->getDataRawValueMax(index),
                                                 hardware_->isRangeMaxReachable(index), channel.getSnapshotRangeValue(),
                                                 channel.getSnapshotProbeGain(), channel.getSnapshotProbeOffset()});
        delivered = delivered && wanted[i] && target.scaler->scalable();
        target.values = delivered ? static_cast<float*>(request.targets[i]) : nullptr;
        if (ranging && wanted[i]) {
            // Taken before the fetch, so that the step decided from its samples is tied to the
            // range in effect now.
            target.range = autoRangeInput(i);
        }
    }
    const std::uint64_t fetched = fetchInPieces(raw, wanted, sink);
    if (fetched == 0) {
        return filled;
    }
    // Applied once per channel after the whole fetch, from the joined result of its pieces;
    // stepping per piece could move a range several times on one record.
    for (std::size_t i = 0; i < n; ++i) {
        const ScalingSink::Channel& target = sink.channels[i];
        if (target.range && target.scanned) {
            stepRange(i, *target.range, target.step);
        }
    }
    // If some channel could not be scaled, only the filled samples count as delivered, though the
    // ranges may have been stepped.
    return delivered ? filled + fetched : filled;
}

// Through the instrument's own pieces where it has them, else through raw buffers cut into pieces.
std::uint64_t Oscilloscope::fetchInPieces(const FetchRequest& raw, const std::vector<bool>& wanted,
                                          RawSampleSink& sink) {
    // Both casts below need values that fit 32 bits. Larger requests take the raw path, where
    // fetchFromHardware splits them.
    if (raw.start <= kHardwareCountMax && raw.length <= kHardwareCountMax) {
        if (const std::optional<std::uint32_t> got = hardware_->getDataInPieces(
                wanted, static_cast<std::uint32_t>(raw.start), static_cast<std::uint32_t>(raw.length), sink)) {
            return std::min<std::uint64_t>(*got, raw.length);
        }
    }
    const std::vector<std::uint32_t> sizes = rawSampleSizes(wanted.size());
    std::vector<std::size_t> offsets(wanted.size());
    std::size_t total = 0;
    // Lays the wanted channels back to back in one block. Two channels of 2-byte samples and a
    // length of 1000 get offsets 0 and 2000 and a total of 4000 bytes.
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i]) {
            offsets[i] = total;
            total += sizes[i] * raw.length;
        }
    }
    // The loan has to outlive the loop that feeds the sink, as the targets point into it.
    const Common::ReusableBuffer::Loan temporaries = rawScratch_.borrow(total);
    FetchRequest request{std::vector<void*>(wanted.size()), raw.start, raw.length};
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (wanted[i]) {
            request.targets[i] = temporaries.data() + offsets[i];
        }
    }
    const std::uint64_t fetched = fetchFromHardware(request, sizes);
    constexpr std::uint64_t kPiece = 8192;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        const auto* codes = static_cast<const unsigned char*>(request.targets[i]);
        // Skips channels that were not wanted, whose target is null. 20000 samples arrive as
        // pieces of 8192, 8192 and 3616.
        for (std::uint64_t at = 0; codes != nullptr && at < fetched; at += kPiece) {
            sink.take(static_cast<std::uint16_t>(i), at, codes + at * sizes[i],
                      static_cast<std::uint32_t>(std::min(kPiece, fetched - at)));
        }
    }
    return fetched;
}

std::uint64_t Oscilloscope::getDataRawIfReady(void* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                              std::uint64_t length) {
    // The count is taken before the fetch and not put back if the fetch then delivers nothing.
    return state_.takeCount() ? getDataRaw(buffers, bufferCount, start, length) : 0;
}

std::uint64_t Oscilloscope::getDataIfReady(float* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                           std::uint64_t length) {
    return state_.takeCount() ? getData(buffers, bufferCount, start, length) : 0;
}

// The raw path's auto ranging, over one contiguous buffer per channel. getData reaches the same
// autoRangeInput and stepRange through its sink.
void Oscilloscope::autoRange(void* const* buffers, std::uint16_t bufferCount, std::uint64_t sampleCount) {
    const std::size_t n = buffers == nullptr ? 0 : std::min<std::size_t>(bufferCount, channels_.size());
    for (std::size_t i = 0; i < n && sampleCount != 0; ++i) {
        if (buffers[i] == nullptr) {
            continue;
        }
        if (const std::optional<AutoRangeInput> input = autoRangeInput(i)) {
            stepRange(i, *input, autoRangeStep(*input, buffers[i], sampleCount));
        }
    }
}

// Gathers what a step decision needs, or nothing if the channel may not be ranged. Coupling and
// index describe the present range, rangeMin and rangeValue the one the samples were measured in.
std::optional<AutoRangeInput> Oscilloscope::autoRangeInput(std::size_t i) {
    const OscilloscopeChannel& channel = *channels_[i];
    const OscilloscopeChannel::RangeSetting at = channel.getRangeSetting();
    const std::vector<double>& ranges = channel.getRangesFor(at.coupling);
    const std::uint32_t index = at.index;
    // Auto ranging must be on both now and at the start. The index test also rejects an empty
    // range list, which keeps size() - 1 below from wrapping.
    if (!channel.getEnabled() || !channel.getAutoRanging() || !channel.getSnapshotAutoRanging() ||
        index >= ranges.size()) {
        return std::nullopt;
    }
    const double requiredRange = channel.getTriggerRequiredRange();
    const auto last = static_cast<std::uint32_t>(ranges.size() - 1);
    // The lowest index that still suits the absolute trigger levels. With ranges 1, 2 and 5, a
    // requirement of 1.5 gives index 1, 0 gives index 0, and 8 falls back to the last.
    const auto found = std::find_if(ranges.begin(), ranges.end(), [&](double r) { return r >= requiredRange; });
    const std::uint32_t required = found == ranges.end() ? last : static_cast<std::uint32_t>(found - ranges.begin());
    const auto channelIndex = static_cast<std::uint16_t>(i);
    AutoRangeInput input;
    input.rawType = hardware_->getDataRawType(channelIndex);
    input.rawMin = hardware_->getDataRawValueMin(channelIndex);
    input.rawMax = hardware_->getDataRawValueMax(channelIndex);
    input.rangeMin = channel.getSnapshotRangeMin();
    input.rangeValue = channel.getSnapshotRangeValue();
    input.bipolar = Common::hasBit(kBipolarCouplings, at.coupling);
    input.coupling = at.coupling;
    input.index = index;
    input.last = last;
    input.required = required;
    // Size of the next lower range relative to this one, such as 2 / 5 = 0.4. It is 0 where no
    // step down is allowed, which also keeps index - 1 from being formed at index 0.
    input.lowerRatio = index > required ? ranges[index - 1] / ranges[index] : 0.0;
    return input;
}

void Oscilloscope::stepRange(std::size_t i, const AutoRangeInput& input, int step) {
    // Signed and wider than the index, so that a step down from 0 gives -1 and fails the test
    // below instead of wrapping to a huge index.
    const std::int64_t next = std::int64_t{input.index} + step;
    if (step != 0 && next >= input.required && next <= input.last) {
        // Passes on the coupling and index the decision was based on, so that the channel can drop
        // the step if its range has been changed meanwhile.
        channels_[i]->stepAutoRange({input.coupling, input.index}, static_cast<std::uint32_t>(next));
    }
}

const Common::Buffer<MlTriState_t>& Oscilloscope::getConnectionTestData() {
    // The hardware's results are read only if the completed flag could be taken; otherwise the
    // caller gets the shared constant.
    return state_.takeFlag(MSF_CONNECTION_TEST_COMPLETED) ? hardware_->getConnectionTestData()
                                                           : kNoConnectionTestData;
}

}  // namespace Marlix
