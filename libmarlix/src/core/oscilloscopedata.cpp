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

const Common::Buffer<MlTriState_t> kNoConnectionTestData;

void* advance(void* target, std::uint64_t bytes) {
    return target == nullptr ? nullptr : static_cast<unsigned char*>(target) + bytes;
}

void skipSamples(std::vector<void*>& targets, const std::vector<std::uint32_t>& sampleSizes,
                 std::uint64_t count) {
    for (std::size_t i = 0; i < targets.size(); ++i) {
        targets[i] = advance(targets[i], count * sampleSizes[i]);
    }
}

std::vector<void*> pointers(void* const* buffers, std::uint16_t count) {
    return buffers == nullptr ? std::vector<void*>{} : std::vector<void*>(buffers, buffers + count);
}

std::vector<void*> pointers(float* const* buffers, std::uint16_t count) {
    return buffers == nullptr ? std::vector<void*>{} : std::vector<void*>(buffers, buffers + count);
}

}  // namespace

Oscilloscope::FetchRequest Oscilloscope::planFetch(std::vector<void*> buffers, std::uint64_t start,
                                                   std::uint64_t length) const {
    FetchRequest request;
    request.targets = std::move(buffers);
    request.targets.resize(std::min(request.targets.size(), channels_.size()));
    for (std::size_t i = 0; i < request.targets.size(); ++i) {
        if (!channels_[i]->getSnapshotEnabled()) {
            request.targets[i] = nullptr;
        }
    }
    const std::uint64_t recordLength = snapshot_.recordLength;
    request.start = start;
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
    if (valid >= asked || request.start >= asked - valid) {
        return 0;
    }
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

std::uint64_t Oscilloscope::fetchRaw(FetchRequest& request) {
    const std::vector<std::uint32_t> sizes = rawSampleSizes(request.targets.size());
    const std::uint64_t filled = invalidPreSampleCount(request);
    if (filled != 0) {
        for (std::size_t i = 0; i < request.targets.size(); ++i) {
            if (request.targets[i] != nullptr) {
                const auto channel = static_cast<std::uint16_t>(i);
                Common::fillRawZero(request.targets[i], hardware_->getDataRawType(channel),
                                    hardware_->getDataRawValueZero(channel), filled);
            }
        }
        skipSamples(request.targets, sizes, filled);
        request.start += filled;
        request.length -= filled;
    }
    if (request.length == 0) {
        return filled;
    }
    const std::uint64_t fetched = fetchFromHardware(request, sizes);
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
        if (at > kHardwareCountMax) {
            break;
        }
        const auto count = static_cast<std::uint32_t>(std::min(request.length - fetched, kHardwareCountMax));
        for (std::size_t i = 0; i < piece.size(); ++i) {
            piece[i] = advance(request.targets[i], fetched * sampleSizes[i]);
        }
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
    if (request.length == filled) {
        return filled;
    }

    FetchRequest raw{std::vector<void*>(n), request.start + filled, request.length - filled};
    std::vector<std::uint32_t> types;
    std::vector<std::size_t> offsets(n);
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        types.push_back(hardware_->getDataRawType(static_cast<std::uint16_t>(i)));
        const std::uint32_t size = Common::dataRawTypeSize(types.back());
        if (request.targets[i] != nullptr && size != 0) {
            offsets[i] = total;
            total += size * raw.length;
        }
    }
    const Common::ReusableBuffer::Loan temporaries = rawScratch_.borrow(total);
    for (std::size_t i = 0; i < n; ++i) {
        if (request.targets[i] != nullptr && Common::dataRawTypeSize(types[i]) != 0) {
            raw.targets[i] = temporaries.data() + offsets[i];
        }
    }
    const std::uint64_t fetched = fetchRaw(raw);
    if (fetched == 0) {
        return filled;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (request.targets[i] == nullptr) {
            continue;
        }
        const auto index = static_cast<std::uint16_t>(i);
        const OscilloscopeChannel& channel = *channels_[i];
        const Common::RawScaling scaling{types[i],
                                         hardware_->getDataRawValueZero(index),
                                         hardware_->getDataRawValueMax(index),
                                         hardware_->isRangeMaxReachable(index),
                                         channel.getSnapshotRangeValue(),
                                         channel.getSnapshotProbeGain(),
                                         channel.getSnapshotProbeOffset()};
        // Channels before one it cannot scale keep their values, but the fetch delivered none.
        if (raw.targets[i] == nullptr ||
            !Common::scaleRawSamples(scaling, raw.targets[i], static_cast<float*>(request.targets[i]), fetched)) {
            return filled;
        }
    }
    return filled + fetched;
}

std::uint64_t Oscilloscope::getDataRawIfReady(void* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                              std::uint64_t length) {
    return state_.takeCount() ? getDataRaw(buffers, bufferCount, start, length) : 0;
}

std::uint64_t Oscilloscope::getDataIfReady(float* const* buffers, std::uint16_t bufferCount, std::uint64_t start,
                                           std::uint64_t length) {
    return state_.takeCount() ? getData(buffers, bufferCount, start, length) : 0;
}

void Oscilloscope::autoRange(void* const* buffers, std::uint16_t bufferCount, std::uint64_t sampleCount) {
    const std::size_t n = buffers == nullptr ? 0 : std::min<std::size_t>(bufferCount, channels_.size());
    for (std::size_t i = 0; i < n && sampleCount != 0; ++i) {
        OscilloscopeChannel& channel = *channels_[i];
        const std::vector<double>& ranges = channel.getRanges();
        const std::uint32_t index = channel.getRangeIndex();
        if (buffers[i] == nullptr || !channel.getEnabled() || !channel.getAutoRanging() ||
            !channel.getSnapshotAutoRanging() || index >= ranges.size()) {
            continue;
        }
        const double requiredRange = channel.getTriggerRequiredRange();
        const auto last = static_cast<std::uint32_t>(ranges.size() - 1);
        const auto found = std::find_if(ranges.begin(), ranges.end(), [&](double r) { return r >= requiredRange; });
        const std::uint32_t required = found == ranges.end() ? last : static_cast<std::uint32_t>(found - ranges.begin());
        const auto channelIndex = static_cast<std::uint16_t>(i);
        AutoRangeInput input;
        input.rawType = hardware_->getDataRawType(channelIndex);
        input.rawMin = hardware_->getDataRawValueMin(channelIndex);
        input.rawMax = hardware_->getDataRawValueMax(channelIndex);
        input.rangeMin = channel.getSnapshotRangeMin();
        input.rangeValue = channel.getSnapshotRangeValue();
        input.bipolar = Common::hasBit(kBipolarCouplings, channel.getCoupling());
        input.index = index;
        input.last = last;
        input.required = required;
        input.lowerRatio = index > required ? ranges[index - 1] / ranges[index] : 0.0;
        const int step = autoRangeStep(input, buffers[i], sampleCount);
        const std::int64_t next = std::int64_t{index} + step;
        if (step != 0 && next >= required && next <= last) {
            channel.selectRangeIndex(static_cast<std::uint32_t>(next));
        }
    }
}

const Common::Buffer<MlTriState_t>& Oscilloscope::getConnectionTestData() {
    return state_.takeFlag(MSF_CONNECTION_TEST_COMPLETED) ? hardware_->getConnectionTestData()
                                                           : kNoConnectionTestData;
}

}  // namespace Marlix
