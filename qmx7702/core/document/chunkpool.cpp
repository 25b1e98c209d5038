/*
 * Hands out raw chunks by size and takes them back for reuse. Requests above the limit go straight
 * to the block store functions; smaller ones go to one shared pool, which keeps a slot store per
 * exact byte size under a single mutex.
 */
#include "core/document/chunkpool.h"

#include <map>
#include <memory>
#include <mutex>

#include "core/document/blockstore.h"

namespace {

// 262144 bytes: a request of exactly that size is still pooled, one of 262145 is not.
constexpr std::size_t kLargestPooledChunk = std::size_t{256} << 10;

class TChunkPool {
  public:
    void* Take(std::size_t bytes) {
        const std::lock_guard lock(mutex_);
        std::unique_ptr<TSlotStore>& store = stores_[bytes];
        if (!store)
            store = std::make_unique<TSlotStore>(bytes);
        return store->Take();
    }

    void GiveBack(void* chunk, std::size_t bytes) noexcept {
        const std::lock_guard lock(mutex_);
        // Needs the byte count given to Take: that call made the store, and stores stay in the
        // map, so the lookup succeeds.
        stores_.find(bytes)->second->GiveBack(chunk);
    }

  private:
    std::mutex mutex_;
    std::map<std::size_t, std::unique_ptr<TSlotStore>> stores_;
};

// Never destroyed: lists that live until the end of the process give their chunks back after
// every other static is gone.
TChunkPool& pool() {
    static TChunkPool* const instance = new TChunkPool;
    return *instance;
}

}  // namespace

void* TakePoolChunk(std::size_t bytes) {
    return bytes > kLargestPooledChunk ? AllocateStoreBlock(bytes) : pool().Take(bytes);
}

void GivePoolChunk(void* chunk, std::size_t bytes) noexcept {
    if (bytes > kLargestPooledChunk)
        FreeStoreBlock(chunk, bytes);
    else
        pool().GiveBack(chunk, bytes);
}
