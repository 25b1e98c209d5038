#pragma once
#include <cstdint>
#include <cstring>

namespace Marlix {

// Rewrites count unsigned codes of codeSize bytes (1 or 2) at the start of samples as the 32-bit
// floats that convert gives for them, in place: the buffer must have room for the floats. From the
// last code down, so that a float never lands on a code not yet read.
template <class Convert>
void rewriteCodesAsFloats(void* samples, std::uint64_t count, std::uint32_t codeSize, Convert convert) {
    auto* bytes = static_cast<std::uint8_t*>(samples);
    for (std::uint64_t i = count; i-- > 0;) {
        std::uint16_t code = 0;
        if (codeSize == 1)
            code = bytes[i];
        else
            std::memcpy(&code, bytes + 2 * i, sizeof code);
        const float value = convert(code);
        std::memcpy(bytes + 4 * i, &value, sizeof value);
    }
}

}  // namespace Marlix
