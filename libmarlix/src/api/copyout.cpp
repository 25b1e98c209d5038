/*
 * Copies text into buffers of a given length and turns byte flags into bits. Plain strings pass
 * through the name copy with an empty suffix, so padding, truncation and the empty case are
 * handled in one place. The result is the text's full length even if the buffer took less.
 */
#include "api/copyout.h"

#include <cstring>

#include "api/status.h"

namespace Marlix::Api {
namespace {

// Caps the length, so that a text beyond 32 bits does not wrap to a small number.
uint32_t textLength(std::string_view text) noexcept {
    return static_cast<uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
}

void copyPadded(std::string_view text, char* buffer, uint32_t length) noexcept {
    const std::size_t copied = std::min<std::size_t>(text.size(), length);
    // An empty view may have no data at all, which memcpy must not be given.
    if (copied != 0)
        std::memcpy(buffer, text.data(), copied);
    std::memset(buffer + copied, 0, length - copied);
}

}  // namespace

uint32_t copyStringOut(std::string_view text, char* buffer, uint32_t length, bool notSupportedIfEmpty) noexcept {
    return copyNameOut(text, {}, buffer, length, notSupportedIfEmpty);
}

uint32_t copyNameOut(std::string_view name, std::string_view suffix, char* buffer, uint32_t length,
                     bool notSupportedIfEmpty) noexcept {
    if (name.empty() && suffix.empty()) {
        if (notSupportedIfEmpty)
            setLastStatus(MARLIX_STATUS_NOT_SUPPORTED);
        if (bufferGiven(buffer, length))
            std::memset(buffer, 0, length);
        return 0;
    }
    if (bufferGiven(buffer, length)) {
        copyPadded(name, buffer, length);
        // A name of 5 and a suffix of 3 in a buffer of 6 copy the name and one suffix character,
        // and return 8. Without this test a longer name would make length - used wrap.
        if (name.size() < length) {
            const auto used = static_cast<uint32_t>(name.size());
            copyPadded(suffix, buffer + used, length - used);
        }
    }
    return textLength(name) + textLength(suffix);
}

std::vector<bool> boolArrayToBitVector(uint32_t channelCount, const uint8_t* array, uint32_t arrayLength) {
    std::vector<bool> bits(channelCount, false);
    if (array != nullptr) {
        for (uint32_t i = 0; i < std::min(arrayLength, channelCount); ++i)
            bits[i] = array[i] != 0;
    }
    return bits;
}

}  // namespace Marlix::Api
