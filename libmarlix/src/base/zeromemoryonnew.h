#pragma once

#include <cstddef>

namespace Marlix::Common {

// Objects of derived classes come from zero-filled memory, so a field the constructor leaves alone
// still has a defined starting value.
class ZeroMemoryOnNew {
  public:
    static void* operator new(std::size_t size);
    static void operator delete(void* memory) noexcept;
};

}  // namespace Marlix::Common
