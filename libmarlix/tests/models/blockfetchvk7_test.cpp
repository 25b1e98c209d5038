// Reading the VK7's sample memory in block mode: the cache per channel, and the samples a fetch
// copies out of a cached record.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "models/vk7/blockfetchvk7.h"

namespace Marlix {
namespace {

TEST(BlockFetchVK7, CacheTakesAsManyQueuedRecordsAsTheSizeRuleAllows) {
    struct Case {
        uint64_t queued;
        uint64_t recordBytes;
        uint64_t size;
    };
    const std::vector<Case> cases{
        {0, 4096, 4096},
        {1, 4096, 4096},
        {100, 4096, 409600},             // all queued records in one read
        {512, 4096, 0x200000},           // exactly 2 MiB
        {513, 4096, 0x100000},           // beyond: just over 1 MiB worth
        {1000, 3000, 1050000},           // 350 records, the first count above 1 MiB
        {3, 0xC0000, 0x180000},          // never fewer than two
        {2, 0xFFFFF, 0x1FFFFE},
        {2, 0x100000, 0x100000},         // a record above 1 MiB is read alone
        {2, 0x200000, 0x200000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(blockCacheSizeVK7(c.queued, c.recordBytes), c.size) << c.queued << " x " << c.recordBytes;
    EXPECT_EQ(recordBytesVK7(4096, false), 4096U);
    EXPECT_EQ(recordBytesVK7(4096, true), 8192U);
}

TEST(BlockFetchVK7, CacheReadStartsAtTheOldestQueuedRecord) {
    struct Case {
        uint16_t channel;
        bool single;
        uint32_t completed;
        uint64_t queued;
        uint32_t memoryLength;
        uint64_t cacheBytes;
        SampleMemoryReadVK7 read;
    };
    const std::vector<Case> cases{
        {0, false, 100, 100, 4096, 409600, {1, 0, 204800}},
        {1, false, 100, 40, 4096, 4096, {2, 61440, 2048}},
        {1, true, 3, 1, 4096, 8192, {0, 2048, 4096}},
        {0, false, 1024, 1, 0x800000, 0x800000, {1, 0x7FE00000, 0x400000}},  // past 32 bits on the way
    };
    for (const Case& c : cases) {
        const SampleMemoryReadVK7 read =
            sampleMemoryReadVK7(c.channel, c.single, c.completed, c.queued, c.memoryLength, c.cacheBytes);
        EXPECT_EQ(read.selector, c.read.selector) << c.completed << "/" << c.queued;
        EXPECT_EQ(read.firstItem, c.read.firstItem) << c.completed << "/" << c.queued;
        EXPECT_EQ(read.itemCount, c.read.itemCount) << c.completed << "/" << c.queued;
    }
}

// A slice whose words count up, so every copied sample names its memory position.
std::vector<uint8_t> countingSlice(uint32_t samples) {
    std::vector<uint8_t> slice(2 * samples);
    for (uint32_t i = 0; i < samples; ++i) {
        const auto word = static_cast<uint16_t>(i);
        std::memcpy(slice.data() + 2 * i, &word, 2);
    }
    return slice;
}

TEST(BlockFetchVK7, FetchCopiesTheRequestedRecordSamplesRoundTheSlice) {
    struct Case {
        const char* what;
        uint32_t triggerPosition;
        uint64_t preSamples;
        uint32_t start;
        uint32_t count;
        uint32_t copied;
        uint16_t firstPosition;  // memory position of the first sample copied
    };
    // Two channels on 2000 samples: 1000 per channel and record.
    const std::vector<Case> cases{
        {"whole record", 300, 100, 0, 1000, 1000, 200},
        {"from a later start", 300, 100, 500, 500, 500, 700},
        {"the valid part only", 300, 100, 70, 930, 930, 270},
        {"more than the record holds", 300, 100, 500, 800, 500, 700},
        {"start beyond the record", 300, 100, 1000, 10, 0, 0},
        {"record begins before the memory start", 50, 100, 0, 1000, 1000, 950},
        {"no pre-samples", 999, 0, 0, 3, 3, 999},
    };
    const std::vector<uint8_t> slice = countingSlice(1000);
    for (const Case& c : cases) {
        const RecordWindowVK7 window{c.triggerPosition, c.preSamples, 2000, false};
        std::vector<uint16_t> out(c.count + 1, 0xBEEF);
        EXPECT_EQ(copyRecordSamplesVK7(slice.data(), window, c.start, c.count, 2, out.data()), c.copied) << c.what;
        for (uint32_t k = 0; k < c.copied; ++k) {
            if (out[k] != (c.firstPosition + k) % 1000) {
                ADD_FAILURE() << c.what << ": sample " << k << " is " << out[k];
                break;
            }
        }
        EXPECT_EQ(out[c.copied], 0xBEEF) << c.what << ": nothing past the copied samples";
    }
}

TEST(BlockFetchVK7, EightBitSamplesAreTheHighBytes) {
    // Single-channel interleave: the whole memory of 512 samples is one channel's slice.
    std::vector<uint8_t> slice(1024);
    for (uint32_t i = 0; i < 512; ++i) {
        slice[2 * i] = 0xAA;
        slice[2 * i + 1] = static_cast<uint8_t>(i * 7);
    }
    const RecordWindowVK7 window{10, 20, 512, true};
    std::vector<uint8_t> out(513, 0x55);
    ASSERT_EQ(copyRecordSamplesVK7(slice.data(), window, 0, 512, 1, out.data()), 512U);
    for (uint32_t k = 0; k < 512; ++k)
        ASSERT_EQ(out[k], static_cast<uint8_t>(((502 + k) % 512) * 7)) << k;
    EXPECT_EQ(out[512], 0x55);
}

// Decodes a fetch as the plan says inside one buffer of 4-byte values, each word of the slice
// turned into the float of its value; a word overwritten before it was read shows as a wrong value.
std::vector<float> decodedInPlace(const InPlaceFetchVK7& plan, const std::vector<uint8_t>& slice, uint32_t memoryLength,
                                  uint32_t count, uint32_t pieceSamples) {
    std::vector<uint8_t> buffer(4 * std::size_t{count}, 0xEE);
    EXPECT_LE(plan.wordsAt + slice.size(), buffer.size());
    std::memcpy(buffer.data() + plan.wordsAt, slice.data(), slice.size());
    const RecordWindowVK7 words{0, 0, memoryLength, false};
    forEachInPlacePieceVK7(plan, pieceSamples, [&](uint32_t word, uint32_t n, uint32_t value) {
        std::vector<uint16_t> piece(n);
        EXPECT_EQ(copyRecordSamplesVK7(buffer.data() + plan.wordsAt, words, word, n, 2, piece.data()), n);
        for (uint32_t k = 0; k < n; ++k) {
            const auto decoded = static_cast<float>(piece[k]);
            std::memcpy(buffer.data() + 4 * (std::size_t{value} + k), &decoded, 4);
        }
        return true;
    });
    std::vector<float> values(plan.samples);
    std::memcpy(values.data(), buffer.data(), 4 * std::size_t{plan.samples});
    return values;
}

// Every trigger position of a small slice, whole and partial fetches, pieces down to one sample.
TEST(BlockFetchVK7, AFetchDecodedInTheCallersBufferReadsEveryWordBeforeAValueCoversIt) {
    constexpr uint32_t kMemoryLength = 2 * 24;  // two channels: 24 samples per record
    constexpr uint32_t kSlice = kMemoryLength / 2;
    const std::vector<uint8_t> slice = countingSlice(kSlice);
    struct Fetch {
        uint32_t start;
        uint32_t count;
    };
    const Fetch fetches[] = {{0, kSlice}, {0, kSlice + 5}, {3, kSlice - 3}, {0, 17}, {7, 12}, {12, 12}, {0, 11}};
    std::size_t planned = 0;
    for (uint32_t position = 0; position < kSlice; ++position) {
        const RecordWindowVK7 window{position, 5, kMemoryLength, false};
        for (const Fetch& fetch : fetches) {
            const std::optional<InPlaceFetchVK7> plan = planInPlaceFetchVK7(window, fetch.start, fetch.count);
            std::vector<uint16_t> expected(fetch.count);
            const uint32_t copied = copyRecordSamplesVK7(slice.data(), window, fetch.start, fetch.count, 2, expected.data());
            if (fetch.start == 0 && fetch.count >= kSlice) {
                EXPECT_TRUE(plan) << "a whole record at " << position;
            }
            if (2 * copied < kSlice) {
                EXPECT_FALSE(plan) << "values too few to hold the slice";
            }
            if (!plan)
                continue;
            ++planned;
            ASSERT_EQ(plan->samples, copied);
            for (const uint32_t piece : {1u, 5u, 64u}) {
                SCOPED_TRACE(testing::Message() << "trigger " << position << ", start " << fetch.start << ", count "
                                                << fetch.count << ", pieces of " << piece);
                const std::vector<float> values = decodedInPlace(*plan, slice, kMemoryLength, fetch.count, piece);
                for (uint32_t k = 0; k < copied; ++k)
                    ASSERT_EQ(values[k], static_cast<float>(expected[k])) << "value " << k;
            }
        }
    }
    EXPECT_GT(planned, kSlice * 4) << "most fetches of at least half a record decode in place";
}

}  // namespace
}  // namespace Marlix
