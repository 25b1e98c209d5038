/*
 * Plans how records are read from sample memory and where their samples lie. A record is a ring
 * within its slice, so a fetch resolves to at most two stretches: one up to the slice's end and
 * one from its start. The cached path copies these stretches out. The in-place path expands 2-byte
 * words to 4-byte values within one buffer, which works only if no value lands on a word still to
 * be read; the plan and the piece order together guarantee that.
 */
#include "models/vk7/blockfetchvk7.h"

#include <algorithm>
#include <cstring>
#include <optional>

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
    // Words are little-endian, so the high byte is the second: 0x1234 yields 0x12.
    const std::uint8_t* high = slice + first * kWordSize + 1;
    for (std::uint64_t i = 0; i < count; ++i)
        destination[i] = high[i * kWordSize];
}

}  // namespace

std::uint64_t recordBytesVK7(std::uint32_t memoryLength, bool singleChannelInterleave) {
    return singleChannelInterleave ? 2ULL * memoryLength : memoryLength;
}

std::uint64_t blockCacheSizeVK7(std::uint64_t queuedRecords, std::uint64_t recordBytes) {
    // The zero test also protects the division below.
    if (queuedRecords < 2 || recordBytes >= kOneMiB || recordBytes == 0)
        return recordBytes;
    if (queuedRecords * recordBytes <= kTwoMiB)
        return queuedRecords * recordBytes;
    // Rounds up to reach 1 MiB: records of 384 KiB give 3, or 1152 KiB. The result stays below 2
    // MiB, which the queue exceeds here, so no more records are read than are queued.
    const std::uint64_t records = std::max<std::uint64_t>(2, (kOneMiB + recordBytes - 1) / recordBytes);
    return records * recordBytes;
}

SampleMemoryReadVK7 sampleMemoryReadVK7(std::uint16_t channel, bool singleChannelInterleave,
                                        std::uint32_t completedSegments, std::uint64_t queuedRecords,
                                        std::uint32_t memoryLength, std::uint64_t cacheBytes) {
    SampleMemoryReadVK7 read;
    read.selector = singleChannelInterleave ? 0 : static_cast<std::uint8_t>(channel + 1);
    // With 5 segments completed and 3 queued the oldest is segment 2, counting from 0. The queue
    // must not exceed the completed count, or the unsigned difference wraps.
    const std::uint64_t headSegment = completedSegments - queuedRecords;
    read.firstItem = static_cast<std::uint32_t>(headSegment * memoryLength / 4);
    read.itemCount = static_cast<std::uint32_t>(cacheBytes / kWordSize);
    return read;
}

namespace {

// The samples from start on lie from word first to the slice's end (toEnd of them) and on from its
// start.
struct RecordSpan {
    std::int64_t slice = 0;
    std::int64_t first = 0;
    std::uint32_t total = 0;
    std::uint32_t toEnd = 0;
};

std::optional<RecordSpan> recordSpan(const RecordWindowVK7& window, std::uint32_t start, std::uint32_t count) {
    RecordSpan span;
    span.slice = static_cast<std::int64_t>(sampleMemorySizeVK7(window.memoryLength, window.singleChannelInterleave));
    if (span.slice == 0 || start >= span.slice)
        return std::nullopt;
    const auto pre = static_cast<std::int64_t>(window.preSampleCount);
    // The remainder keeps the sign of a negative position, hence the correction. With a slice of
    // 1000, trigger at 100 and 300 pre-samples, sample 0 gives -200 and so word 800; a full fetch
    // then has 200 samples to the end and 800 from the start.
    span.first = (static_cast<std::int64_t>(window.triggerPosition) - pre + start) % span.slice;
    if (span.first < 0)
        span.first += span.slice;
    span.total = static_cast<std::uint32_t>(std::min<std::int64_t>(count, span.slice - start));
    span.toEnd = static_cast<std::uint32_t>(std::min<std::int64_t>(span.total, span.slice - span.first));
    return span;
}

constexpr std::int64_t kValueSize = 4;

// Value k of the run sits at first + 4k and its word at wordsAt + 2 (word + k): values below the
// split end before their unread words begin, those from it on start after the words below them.
InPlaceRunVK7 inPlaceRun(std::int64_t wordsAt, std::uint32_t first, std::uint32_t word, std::uint32_t count) {
    // Values take 4 bytes and words 2, so the write position gains on the read position and meets
    // it at split. With wordsAt 2000, first 200 and word 0 this is 600: value 800 and word 600
    // both begin at byte 3200.
    const std::int64_t split = (wordsAt + kWordSize * std::int64_t{word} - kValueSize * std::int64_t{first}) / 2;
    return {first, word, count, static_cast<std::uint32_t>(std::clamp<std::int64_t>(split, 0, count))};
}

}  // namespace

std::uint32_t copyRecordSamplesVK7(const std::uint8_t* slice, const RecordWindowVK7& window, std::uint32_t start,
                                   std::uint32_t count, std::uint32_t sampleSize, void* destination) {
    const std::optional<RecordSpan> span = recordSpan(window, start, count);
    if (!span)
        return 0;
    auto* out = static_cast<std::uint8_t*>(destination);
    // The destination needs room for the clipped total, which can be less than count.
    copyWords(slice, static_cast<std::uint64_t>(span->first), span->toEnd, sampleSize, out);
    copyWords(slice, 0, span->total - span->toEnd, sampleSize, out + static_cast<std::uint64_t>(span->toEnd) * sampleSize);
    return span->total;
}

std::optional<std::uint32_t> unwrappedRecordWordVK7(const RecordWindowVK7& window, std::uint32_t start,
                                                    std::uint32_t count) {
    const std::optional<RecordSpan> span = recordSpan(window, start, count);
    // A count clipped by the slice's end is refused as well, so the caller can rely on all count
    // samples.
    if (!span || span->total != count || span->toEnd != count)
        return std::nullopt;
    return static_cast<std::uint32_t>(span->first);
}

// The head run takes words first.. to the slice's end, the tail run words 0.. after it. The head goes
// first when its values end before the slice (placed at the buffer's end) begins; the tail goes first
// when its values begin after the head's words (the slice at the buffer's start).
std::optional<InPlaceFetchVK7> planInPlaceFetchVK7(const RecordWindowVK7& window, std::uint32_t start,
                                                   std::uint32_t count) {
    const std::optional<RecordSpan> span = recordSpan(window, start, count);
    if (!span)
        return std::nullopt;
    const std::int64_t valueBytes = kValueSize * std::int64_t{span->total};
    const std::int64_t sliceBytes = kWordSize * span->slice;
    // The slice has to fit in the space of the values, as the read has no other buffer.
    if (valueBytes < sliceBytes)
        return std::nullopt;
    const std::uint32_t head = span->toEnd;
    const std::uint32_t tail = span->total - head;
    const auto first = static_cast<std::uint32_t>(span->first);
    InPlaceFetchVK7 plan;
    plan.samples = span->total;
    // Slice at the buffer's end. With a slice and fetch of 1000 and a head of 200, the head's
    // values end at byte 800, before the words begin at 2000, so the tail's words survive the head
    // run.
    if (tail == 0 || kValueSize * std::int64_t{head} <= valueBytes - sliceBytes) {
        plan.wordsAt = static_cast<std::uint64_t>(valueBytes - sliceBytes);
        plan.runs[plan.runCount++] = inPlaceRun(valueBytes - sliceBytes, 0, first, head);
        if (tail != 0)
            plan.runs[plan.runCount++] = inPlaceRun(valueBytes - sliceBytes, head, 0, tail);
        return plan;
    }
    // Slice at the buffer's start. The tail's values begin at byte 4 * head and the head's words
    // end at 2 * (first + head), so head must be at least first. A fetch of the whole slice always
    // meets one of the two cases; 700 samples of 1000 with a head of 300 meet neither.
    if (first > head)
        return std::nullopt;
    plan.runs[plan.runCount++] = inPlaceRun(0, head, 0, tail);
    plan.runs[plan.runCount++] = inPlaceRun(0, 0, first, head);
    return plan;
}

// Needs pieceSamples of at least 1 to advance. A piece's values may cover its own words, so the
// callback should read all words of a piece before writing its values.
void forEachInPlacePieceVK7(const InPlaceFetchVK7& plan, std::uint32_t pieceSamples,
                            const std::function<bool(std::uint32_t word, std::uint32_t count, std::uint32_t value)>& piece) {
    for (std::uint32_t r = 0; r < plan.runCount; ++r) {
        const InPlaceRunVK7& run = plan.runs[r];
        // Forward part: a value here reaches no further than the end of its own word, so later
        // words stay intact.
        for (std::uint32_t k = 0; k < run.split;) {
            const std::uint32_t n = std::min(pieceSamples, run.split - k);
            if (!piece(run.word + k, n, run.first + k))
                return;
            k += n;
        }
        // Backward part, since these values would cover later words if written upwards. A run of
        // 800 with split 600 and pieces of 128 hands out 672 to 799, then 600 to 671.
        for (std::uint32_t end = run.count; end > run.split;) {
            const std::uint32_t k = end - std::min(pieceSamples, end - run.split);
            if (!piece(run.word + k, end - k, run.first + k))
                return;
            end = k;
        }
    }
}

}  // namespace Marlix
