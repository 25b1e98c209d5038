#include "core/document/blockreserve.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/document/blockstore.h"

namespace Qmx::Testing::blockreserve {
namespace {

bool pagesResident(void* block) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(kHugeBlockBytes / page);
    if (mincore(block, kHugeBlockBytes, resident.data()) != 0)
        return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char flags) { return (flags & 1) != 0; });
}

// The blocks taken are held and the heap's free memory handed back first, so a block that was not
// prepared ahead is fresh memory whose pages are not there yet.
TEST(BlockReserve, OnceABlockIsTakenTheNextComeWithTheirPagesThere) {
    malloc_trim(0);
    std::vector<void*> held;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool resident = false;
    while (!resident && std::chrono::steady_clock::now() < deadline) {
        held.push_back(TakeHugeStoreBlock());
        resident = pagesResident(held.back());
        if (!resident)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (void* block : held)
        FreeStoreBlock(block, kHugeBlockBytes);
    EXPECT_TRUE(resident) << held.size() << " blocks taken";
}

constexpr std::size_t kMarked[] = {0, kHugeBlockBytes / 2, kHugeBlockBytes - 1};

// Each thread marks its blocks' first, middle and last bytes with its own byte and checks them
// before giving them back: a block handed to two owners at once shows a foreign byte.
TEST(BlockReserve, ThreadsTakingAtOnceEachGetAWholeAlignedBlockOfTheirOwn) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 12;
    constexpr std::size_t kHeld = 3;
    std::vector<int> faults(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &faults] {
            const auto mark = static_cast<unsigned char>(t + 1);
            int& threadFaults = faults[static_cast<std::size_t>(t)];
            for (int round = 0; round < kRounds; ++round) {
                std::vector<unsigned char*> held;
                for (std::size_t i = 0; i < kHeld; ++i) {
                    auto* block = static_cast<unsigned char*>(TakeHugeStoreBlock());
                    threadFaults += reinterpret_cast<std::uintptr_t>(block) % kHugeBlockBytes != 0;
                    for (const std::size_t offset : kMarked)
                        block[offset] = mark;
                    held.push_back(block);
                }
                for (unsigned char* block : held) {
                    for (const std::size_t offset : kMarked)
                        threadFaults += block[offset] != mark;
                    FreeStoreBlock(block, kHugeBlockBytes);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(faults, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace Qmx::Testing::blockreserve
