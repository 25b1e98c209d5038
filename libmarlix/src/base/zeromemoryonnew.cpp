/*
 * Takes an object's storage from the global allocator and clears every byte before the constructor
 * runs; delete hands it straight back.
 */
#include "base/zeromemoryonnew.h"

#include <cstring>
#include <new>

namespace Marlix::Common {

void* ZeroMemoryOnNew::operator new(std::size_t size) {
    void* memory = ::operator new(size);
    std::memset(memory, 0, size);
    return memory;
}

void ZeroMemoryOnNew::operator delete(void* memory) noexcept {
    ::operator delete(memory);
}

}  // namespace Marlix::Common
