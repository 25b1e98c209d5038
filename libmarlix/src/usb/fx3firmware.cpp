/*
 * Inflates a product's boot image and writes its sections into the memory of an FX3. After a
 * 4-byte header the image is a chain of sections, each with a word count, an address and data; a
 * count of 0 ends the chain, and its address is the entry point. A section is bounds-checked and
 * added to the checksum before it is sent in chunks.
 */
#include "usb/fx3firmware.h"

#include <algorithm>
#include <vector>

#include "base/byteorder.h"
#include "usb/imagerecord.h"

namespace Marlix {
namespace {

constexpr uint32_t kImageHeaderSize = 4;
constexpr uint32_t kSectionHeaderSize = 8;

uint32_t wordAt(const uint8_t* bytes) {
    return readLE32({bytes, 4});
}

}  // namespace

bool writeFx3Memory(AbstractUSBIO& transport, uint32_t address, const uint8_t* data, uint32_t length) {
    std::vector<uint8_t> chunkData;
    for (uint32_t done = 0; done < length;) {
        const uint32_t chunk = std::min(kFx3MemoryChunk, length - done);
        chunkData.assign(data + done, data + done + chunk);
        // The 32-bit address is split over value and index: 0x40012345 goes out as 0x2345 and
        // 0x4001.
        const uint32_t at = address + done;
        if (!transport.vendorRequestOut(FX3_REQ_FIRMWARE_LOAD, static_cast<uint16_t>(at),
                                        static_cast<uint16_t>(at >> 16), chunkData.data(), chunk))
            return false;
        done += chunk;
    }
    return true;
}

bool downloadFx3Image(AbstractUSBIO& transport, const uint8_t* image, uint32_t size) {
    if (size <= kImageHeaderSize)
        return true;
    uint32_t checksum = 0;
    uint32_t at = kImageHeaderSize;
    while (at < size) {
        if (size - at < kSectionHeaderSize)
            return false;
        const uint32_t words = wordAt(image + at);
        const uint32_t address = wordAt(image + at + 4);
        at += kSectionHeaderSize;
        if (words == 0) {
            // The checksum is the sum of the data words modulo 2^32; section headers are not
            // counted.
            if (size - at < 4 || wordAt(image + at) != checksum)
                return false;
            transport.vendorRequestOut(FX3_REQ_FIRMWARE_LOAD, static_cast<uint16_t>(address),
                                       static_cast<uint16_t>(address >> 16), nullptr, 0);
            return true;
        }
        // Dividing the remaining size avoids an overflow: 0x40000001 words times 4 would wrap to 4
        // bytes and pass.
        if (words > (size - at) / 4)
            return false;
        const uint32_t bytes = words * 4;
        for (uint32_t i = 0; i < bytes; i += 4)
            checksum += wordAt(image + at + i);
        if (!writeFx3Memory(transport, address, image + at, bytes))
            return false;
        at += bytes;
    }
    return true;
}

bool fx3FirmwareLoader(const ObjectRef<AbstractUSBIO>& transport, const USBProductInfo& product) {
    if (!transport || product.fx3Firmware == nullptr)
        return false;
    std::vector<uint8_t> image;
    if (!inflateImage(*product.fx3Firmware, image))
        return false;
    return downloadFx3Image(*transport, image.data(), static_cast<uint32_t>(image.size()));
}

}  // namespace Marlix
