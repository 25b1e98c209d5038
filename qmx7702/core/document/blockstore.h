#pragma once
// Room for many objects of one type, in blocks that grow with their number: a long list then
// touches fresh memory in large pieces, on huge pages where the system grants them, rather than
// taking a page fault for every few objects as one allocation each would. Objects never move;
// the room of a released one is used again. The store outlives every object made in it.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// A block of bytes; blocks of kHugeBlockBytes and more start on a huge page and are advised to
// use them.
constexpr std::size_t kHugeBlockBytes = std::size_t{2} << 20;
void* AllocateStoreBlock(std::size_t bytes);
void FreeStoreBlock(void* block, std::size_t bytes) noexcept;

template <typename T>
class TBlockStore {
  public:
    struct Release {
        TBlockStore* Store = nullptr;
        void operator()(T* object) const noexcept { Store->destroy(object); }
    };
    using Pointer = std::unique_ptr<T, Release>;

    TBlockStore() = default;
    TBlockStore(const TBlockStore&) = delete;
    TBlockStore& operator=(const TBlockStore&) = delete;
    ~TBlockStore() {
        for (const TBlock& block : blocks_)
            FreeStoreBlock(block.Start, block.Bytes);
    }

    template <typename... Args>
    Pointer Make(Args&&... args) {
        void* room = takeRoom();
        try {
            return Pointer(::new (room) T(std::forward<Args>(args)...), Release{this});
        } catch (...) {
            giveBack(room);
            throw;
        }
    }

  private:
    union TSlot {
        TSlot* NextFree;
        alignas(T) std::byte Object[sizeof(T)];
    };
    static constexpr std::size_t kSlotBytes = sizeof(TSlot);
    static constexpr std::size_t kFirstSlots = 16;
    static constexpr std::size_t kMostSlots = std::max<std::size_t>(kHugeBlockBytes / kSlotBytes, 1);

    struct TBlock {
        void* Start;
        std::size_t Slots;
        std::size_t Bytes;
    };

    void destroy(T* object) noexcept {
        object->~T();
        giveBack(object);
    }

    void giveBack(void* room) noexcept {
        TSlot* slot = ::new (room) TSlot;
        slot->NextFree = free_;
        free_ = slot;
    }

    void* takeRoom() {
        if (free_) {
            TSlot* slot = free_;
            free_ = slot->NextFree;
            return slot;
        }
        if (used_ == (blocks_.empty() ? 0 : blocks_.back().Slots))
            addBlock();
        return static_cast<TSlot*>(blocks_.back().Start) + used_++;
    }

    // As many slots as all blocks so far, up to a huge block's worth; a full-sized block takes
    // the whole huge block.
    void addBlock() {
        const std::size_t count = std::min(blocks_.empty() ? kFirstSlots : slotCount_, kMostSlots);
        const std::size_t bytes = count == kMostSlots ? std::max(kHugeBlockBytes, count * kSlotBytes)
                                                      : count * kSlotBytes;
        void* block = AllocateStoreBlock(bytes);
        try {
            blocks_.push_back({block, count, bytes});
        } catch (...) {
            FreeStoreBlock(block, bytes);
            throw;
        }
        slotCount_ += count;
        used_ = 0;
    }

    std::vector<TBlock> blocks_;
    std::size_t slotCount_ = 0;
    std::size_t used_ = 0;  // slots of the last block handed out
    TSlot* free_ = nullptr;
};
