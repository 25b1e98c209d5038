#pragma once
#include <cstdint>

#include "base/buffer.h"

namespace Marlix::Common {

// Gives an owned byte array new contents: a new array when the length changes (none for 0), else
// the same one. Null bytes give zeros; bytes may point into the old contents.
void assignBytes(Buffer<std::uint8_t>& array, const std::uint8_t* bytes, std::uint32_t length);

}  // namespace Marlix::Common
