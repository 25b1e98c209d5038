// Files read into a caller's buffer, Intel HEX and raw. The first two bytes give the buffer's
// capacity, the rest is the file.
#include <algorithm>
#include <memory>
#include <string>

#include "base/fileutils.h"
#include "support/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint32_t capacity = data[0] | static_cast<std::uint32_t>(data[1]) << 8;
    const std::string path = Fuzz::ScratchPath("image");
    Fuzz::WriteFile(path, data + 2, size - 2);

    // Exactly the capacity, so a write past it is an overflow the sanitizer sees; never null, which
    // the reader refuses.
    const auto buffer = std::make_unique<std::uint8_t[]>(capacity);
    std::uint8_t* const begin = buffer.get();
    std::uint8_t* const end = begin + capacity;
    (void)Marlix::Common::readFile(path, begin, capacity, Marlix::Common::fileFormatIntelHex);

    constexpr std::uint8_t kUntouched = 0xA5;
    std::fill(begin, end, kUntouched);
    Fuzz::Require(Marlix::Common::readFile(path, begin, capacity, Marlix::Common::fileFormatRaw),
                  "a raw file reads");
    const std::size_t count = std::min<std::size_t>(capacity, size - 2);
    Fuzz::Require(std::equal(begin, begin + count, data + 2), "a raw read gives the file's bytes");
    Fuzz::Require(std::all_of(begin + count, end, [](std::uint8_t b) { return b == kUntouched; }),
                  "a raw read writes nothing past the file");
    return 0;
}
