#include "core/document/chunkpool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

namespace Qmx::Testing::chunkpool {
namespace {

// Sizes within the pool, and one beyond it that comes from the heap.
constexpr std::size_t kSizes[] = {96, 1536, 96 * 1024, std::size_t{1} << 20};

TEST(ChunkPool, AChunkGivenBackServesTheNextOfItsSize) {
    for (const std::size_t bytes : kSizes) {
        void* first = TakePoolChunk(bytes);
        std::memset(first, 0x5A, bytes);
        if (bytes <= 96 * 1024) {
            GivePoolChunk(first, bytes);
            void* again = TakePoolChunk(bytes);
            EXPECT_EQ(again, first) << bytes;
            first = again;
        }
        GivePoolChunk(first, bytes);
    }
}

// Each thread marks both ends of its chunks with its own byte and checks them before giving them
// back: a chunk handed to two owners at once shows a foreign byte.
TEST(ChunkPool, ThreadsTakeAndGiveBackWithoutSharingAChunk) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<int> foreign(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &foreign] {
            const auto mark = static_cast<unsigned char>(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                std::vector<unsigned char*> held;
                for (const std::size_t bytes : kSizes) {
                    auto* chunk = static_cast<unsigned char*>(TakePoolChunk(bytes));
                    chunk[0] = chunk[bytes - 1] = mark;
                    held.push_back(chunk);
                }
                for (std::size_t i = 0; i < held.size(); ++i) {
                    const std::size_t bytes = kSizes[i];
                    foreign[static_cast<std::size_t>(t)] += held[i][0] != mark || held[i][bytes - 1] != mark;
                    GivePoolChunk(held[i], bytes);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(foreign, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace Qmx::Testing::chunkpool
