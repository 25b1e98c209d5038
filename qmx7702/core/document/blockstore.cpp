/*
 * Hands out equal slots, first from the chain of returned ones, then from the unused end of the
 * newest block, adding a block when that is full. Blocks are freed only when the store is
 * destroyed.
 */
#include "core/document/blockstore.h"

#include <sys/mman.h>

#include <algorithm>

#include "core/document/blockreserve.h"

namespace {

constexpr std::size_t kFirstSlots = 16;

bool isHuge(std::size_t bytes) {
    return bytes >= kHugeBlockBytes;
}

// A free slot must hold a pointer: with 8-byte pointers, 20 becomes 24 and 0 becomes 8.
std::size_t roundedSlotBytes(std::size_t bytes) {
    constexpr std::size_t pointer = sizeof(void*);
    return std::max<std::size_t>((bytes + pointer - 1) / pointer * pointer, pointer);
}

}  // namespace

void* AllocateStoreBlock(std::size_t bytes) {
    if (!isHuge(bytes))
        return ::operator new(bytes);
    void* block = ::operator new(bytes, std::align_val_t{kHugeBlockBytes});
    // Best effort: without huge pages the block is as good, only slower to touch first.
    madvise(block, bytes, MADV_HUGEPAGE);
    return block;
}

// bytes must be the size allocated, since it selects the matching form of delete.
void FreeStoreBlock(void* block, std::size_t bytes) noexcept {
    if (isHuge(bytes))
        ::operator delete(block, std::align_val_t{kHugeBlockBytes});
    else
        ::operator delete(block);
}

TSlotStore::TSlotStore(std::size_t slotBytes)
    : slotBytes_(roundedSlotBytes(slotBytes)), mostSlots_(std::max<std::size_t>(kHugeBlockBytes / slotBytes_, 1)) {}

TSlotStore::~TSlotStore() {
    for (const TBlock& block : blocks_)
        FreeStoreBlock(block.Start, block.Bytes);
}

void* TSlotStore::Take() {
    if (free_) {
        void* slot = free_;
        free_ = *static_cast<void**>(slot);
        return slot;
    }
    // With no block yet, used_ is 0 and the first one is added.
    if (used_ == (blocks_.empty() ? 0 : blocks_.back().Slots))
        addBlock();
    return blocks_.back().Start + slotBytes_ * used_++;
}

void TSlotStore::GiveBack(void* slot) noexcept {
    ::new (slot) void*(free_);
    free_ = slot;
}

// A full-sized block takes the whole huge block; one of just that size comes ready ahead.
void TSlotStore::addBlock() {
    // Blocks hold 16, 16, 32, 64 slots and so on, doubling the total until mostSlots_ caps them.
    const std::size_t count = std::min(blocks_.empty() ? kFirstSlots : slotCount_, mostSlots_);
    // Slots of 24 bytes fill 2097144 of 2097152 bytes; the maximum rounds that up to a whole huge
    // block.
    const std::size_t bytes = count == mostSlots_ ? std::max(kHugeBlockBytes, count * slotBytes_) : count * slotBytes_;
    void* room = bytes == kHugeBlockBytes ? TakeHugeStoreBlock() : AllocateStoreBlock(bytes);
    auto* block = static_cast<std::byte*>(room);
    try {
        blocks_.push_back({block, count, bytes});
    } catch (...) {
        // Not yet listed in blocks_, so the destructor would miss it.
        FreeStoreBlock(block, bytes);
        throw;
    }
    slotCount_ += count;
    used_ = 0;
}
