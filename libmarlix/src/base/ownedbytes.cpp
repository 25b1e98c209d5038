#include "base/ownedbytes.h"

#include <cstring>
#include <utility>

namespace Marlix::Common {

void assignBytes(Buffer<std::uint8_t>& array, const std::uint8_t* bytes, std::uint32_t length) {
    if (length != array.count()) {
        // Filled before the old array goes, which bytes may point into.
        Buffer<std::uint8_t> fresh(length);
        if (bytes != nullptr && length > 0) {
            std::memcpy(fresh.data(), bytes, length);
        }
        array = std::move(fresh);
    } else if (length > 0) {
        if (bytes != nullptr) {
            std::memmove(array.data(), bytes, length);
        } else {
            std::memset(array.data(), 0, length);
        }
    }
}

}  // namespace Marlix::Common
