#pragma once
// Block-mode reading of the VK7's sample memory: how much of it one read takes into a channel's
// cache, and which samples of a cached record a fetch copies. The memory holds 16-bit words with
// the code in the top bits; each record occupies one slice of the cache.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace Marlix {

// Bytes of one record per channel: 2 x memoryLength with single-channel interleave, else
// memoryLength.
std::uint64_t recordBytesVK7(std::uint32_t memoryLength, bool singleChannelInterleave);

// One record when fewer than two are queued or a record alone is above 1 MiB; all queued records
// when they fit in 2 MiB; else as few records as make more than 1 MiB, at least two.
std::uint64_t blockCacheSizeVK7(std::uint64_t queuedRecords, std::uint64_t recordBytes);

// The FX2 read that fills a cache of cacheBytes with the oldest queued record first.
struct SampleMemoryReadVK7 {
    std::uint8_t selector = 0;  // 0 the interleaved memory, 1 and 2 the channels
    std::uint32_t firstItem = 0;
    std::uint32_t itemCount = 0;  // 2-byte items
};
SampleMemoryReadVK7 sampleMemoryReadVK7(std::uint16_t channel, bool singleChannelInterleave,
                                        std::uint32_t completedSegments, std::uint64_t queuedRecords,
                                        std::uint32_t memoryLength, std::uint64_t cacheBytes);

// Where a record lies in its slice, from the head record and the measurement set-up. Record sample 0
// lies preSampleCount samples before the trigger; those not valid come first, so a fetch of the
// valid samples starts at preSampleCount minus the valid count.
struct RecordWindowVK7 {
    std::uint32_t triggerPosition = 0;
    std::uint64_t preSampleCount = 0;
    std::uint32_t memoryLength = 0;
    bool singleChannelInterleave = false;
};

// Copies record samples start to start + count - 1, wrapping within the slice, and never more than
// the slice holds from start on; 8-bit samples (sampleSize 1) are the high bytes of the words.
// Returns the number of samples copied.
std::uint32_t copyRecordSamplesVK7(const std::uint8_t* slice, const RecordWindowVK7& window, std::uint32_t start,
                                   std::uint32_t count, std::uint32_t sampleSize, void* destination);

// The slice word of record sample start, when samples start to start + count - 1 lie in the slice
// unwrapped.
std::optional<std::uint32_t> unwrappedRecordWordVK7(const RecordWindowVK7& window, std::uint32_t start,
                                                    std::uint32_t count);

// A fetch of values that decodes a record inside the caller's own buffer of 4-byte values, with no
// cache: the read puts the record's slice at byte wordsAt of the buffer, and each run then turns
// words into values in place, in an order that reads every word before a value covers it. Runs go
// in the order given; each from its first sample up to split, then from its end back down to split.
struct InPlaceRunVK7 {
    std::uint32_t first = 0;  // index of the run's first value in the fetch
    std::uint32_t word = 0;   // its word in the slice
    std::uint32_t count = 0;
    std::uint32_t split = 0;  // values before it are written ahead of their words, the rest behind
};
struct InPlaceFetchVK7 {
    std::uint64_t wordsAt = 0;
    std::uint32_t samples = 0;  // what the fetch delivers, as copyRecordSamplesVK7 would copy
    std::uint32_t runCount = 0;
    std::array<InPlaceRunVK7, 2> runs{};
};
// Nothing when the fetch's values do not cover the whole slice, or when the record wraps so that
// neither run can go first.
std::optional<InPlaceFetchVK7> planInPlaceFetchVK7(const RecordWindowVK7& window, std::uint32_t start,
                                                   std::uint32_t count);

// Hands out the plan's pieces of at most pieceSamples in the order to decode them: slice words word to
// word + count - 1 become values value to value + count - 1. A false answer stops.
void forEachInPlacePieceVK7(const InPlaceFetchVK7& plan, std::uint32_t pieceSamples,
                            const std::function<bool(std::uint32_t word, std::uint32_t count, std::uint32_t value)>& piece);

}  // namespace Marlix
