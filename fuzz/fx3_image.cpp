// The FX3 boot image walk, over a transport that records its requests. Nothing past the image is
// read; no request carries more than 2048 bytes; the walk sends exactly the sections' data, chunk
// by chunk at advancing addresses, up to the first section that does not fit, and the start request
// only after a final section whose checksum word is right.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/objectref.h"
#include "support/fuzzsupport.h"
#include "support/recordingtransport.h"
#include "usb/fx3firmware.h"

namespace {

using namespace Marlix;

struct Walk {
    bool result = true;
    std::vector<Fuzz::VendorRequest> requests;
};

uint32_t wordAt(const std::vector<uint8_t>& image, std::size_t at) {
    uint32_t value = 0;
    std::memcpy(&value, image.data() + at, 4);
    return value;
}

Fuzz::VendorRequest load(uint32_t address, std::vector<uint8_t> data) {
    return {FX3_REQ_FIRMWARE_LOAD, static_cast<uint16_t>(address), static_cast<uint16_t>(address >> 16),
            std::move(data)};
}

// The walk as the boot image is laid out, in 64-bit positions so that no length can wrap.
Walk expectedWalk(const std::vector<uint8_t>& image) {
    Walk walk;
    const uint64_t size = image.size();
    if (size <= 4)
        return walk;
    uint32_t checksum = 0;
    for (uint64_t at = 4; at < size;) {
        if (at + 8 > size)
            return {false, walk.requests};
        const uint64_t bytes = uint64_t{wordAt(image, at)} * 4;
        const uint32_t address = wordAt(image, at + 4);
        at += 8;
        if (bytes == 0) {
            if (at + 4 > size || wordAt(image, at) != checksum)
                return {false, walk.requests};
            walk.requests.push_back(load(address, {}));
            return walk;
        }
        if (at + bytes > size)
            return {false, walk.requests};
        for (uint64_t word = 0; word < bytes; word += 4)
            checksum += wordAt(image, at + word);
        for (uint64_t done = 0; done < bytes; done += kFx3MemoryChunk) {
            const uint64_t chunk = std::min<uint64_t>(kFx3MemoryChunk, bytes - done);
            const auto first = image.begin() + static_cast<std::ptrdiff_t>(at + done);
            walk.requests.push_back(load(static_cast<uint32_t>(address + done),
                                         std::vector<uint8_t>(first, first + static_cast<std::ptrdiff_t>(chunk))));
        }
        at += bytes;
    }
    return walk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Exactly the image's room, so that a read past its end is an overflow the sanitizer sees.
    const std::vector<uint8_t> image(data, data + size);
    const ObjectRef<Fuzz::RecordingTransport> transport(new Fuzz::RecordingTransport());
    const bool loaded = downloadFx3Image(*transport, image.data(), static_cast<uint32_t>(image.size()));
    for (const Fuzz::VendorRequest& request : transport->requests)
        Fuzz::Require(request.data.size() <= kFx3MemoryChunk, "no request carries more than 2048 bytes");
    const Walk expected = expectedWalk(image);
    Fuzz::Require(loaded == expected.result, "the walk succeeds exactly when its sections and checksum fit");
    Fuzz::Require(transport->requests == expected.requests,
                  "the walk sends the sections' data in chunks, and the start request only after a right checksum");
    return 0;
}
