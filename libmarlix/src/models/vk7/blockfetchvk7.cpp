#include "models/vk7/blockfetchvk7.h"

#include <algorithm>
#include <cstring>

#include "models/vk7/measurementrecordvk7.h"

namespace Marlix {

namespace {

constexpr std::uint64_t kOneMiB = 0x100000;
constexpr std::uint64_t kTwoMiB = 0x200000;
constexpr std::uint32_t kWordSize = 2;

// Packs count samples from the slice's word index first.
void copyWords(const std::uint8_t* slice, std::uint64_t first, std::uint64_t count, std::uint32_t sampleSize,
               std::uint8_t* destination) {
    if (count == 0)
        return;
    if (sampleSize == kWordSize) {
        std::memcpy(destination, slice + first * kWordSize, count * kWordSize);
        return;
    }
    const std::uint8_t* high = slice + first * kWordSize + 1;
    for (std::uint64_t i = 0; i < count; ++i)
        destination[i] = high[i * kWordSize];
}

}  // namespace

std::uint64_t recordBytesVK7(std::uint32_t memoryLength, bool singleChannelInterleave) {
    return singleChannelInterleave ? 2ULL * memoryLength : memoryLength;
}

std::uint64_t blockCacheSizeVK7(std::uint64_t queuedRecords, std::uint64_t recordBytes) {
    if (queuedRecords < 2 || recordBytes >= kOneMiB || recordBytes == 0)
        return recordBytes;
    if (queuedRecords * recordBytes <= kTwoMiB)
        return queuedRecords * recordBytes;
    const std::uint64_t records = std::max<std::uint64_t>(2, (kOneMiB + recordBytes - 1) / recordBytes);
    return records * recordBytes;
}

SampleMemoryReadVK7 sampleMemoryReadVK7(std::uint16_t channel, bool singleChannelInterleave,
                                        std::uint32_t completedSegments, std::uint64_t queuedRecords,
                                        std::uint32_t memoryLength, std::uint64_t cacheBytes) {
    SampleMemoryReadVK7 read;
    read.selector = singleChannelInterleave ? 0 : static_cast<std::uint8_t>(channel + 1);
    const std::uint64_t headSegment = completedSegments - queuedRecords;
    read.firstItem = static_cast<std::uint32_t>(headSegment * memoryLength / 4);
    read.itemCount = static_cast<std::uint32_t>(cacheBytes / kWordSize);
    return read;
}

std::uint32_t copyRecordSamplesVK7(const std::uint8_t* slice, const RecordWindowVK7& window, std::uint32_t start,
                                   std::uint32_t count, std::uint32_t sampleSize, void* destination) {
    const auto samples = static_cast<std::int64_t>(
        sampleMemorySizeVK7(window.memoryLength, window.singleChannelInterleave));
    if (samples == 0 || start >= samples)
        return 0;
    const auto pre = static_cast<std::int64_t>(window.preSampleCount);
    std::int64_t first = (static_cast<std::int64_t>(window.triggerPosition) - pre + start) % samples;
    if (first < 0)
        first += samples;
    const auto total = static_cast<std::uint32_t>(std::min<std::int64_t>(count, samples - start));
    const auto toEnd = static_cast<std::uint32_t>(std::min<std::int64_t>(total, samples - first));
    auto* out = static_cast<std::uint8_t*>(destination);
    copyWords(slice, static_cast<std::uint64_t>(first), toEnd, sampleSize, out);
    copyWords(slice, 0, total - toEnd, sampleSize, out + static_cast<std::uint64_t>(toEnd) * sampleSize);
    return total;
}

}  // namespace Marlix
