#include "core/document/blockstore.h"

#include <sys/mman.h>

namespace {

bool isHuge(std::size_t bytes) {
    return bytes >= kHugeBlockBytes;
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

void FreeStoreBlock(void* block, std::size_t bytes) noexcept {
    if (isHuge(bytes))
        ::operator delete(block, std::align_val_t{kHugeBlockBytes});
    else
        ::operator delete(block);
}
