/*
 * Unpacks an embedded image with zlib. A record begins with a header that holds the packed and
 * inflated sizes, and the stream follows it. inflateImage sizes its output from that header and
 * succeeds only when the stream fills it exactly. Decompression errors travel as exceptions up to
 * decompressImage, which turns them into a count of 0.
 */
#include "usb/imagerecord.h"

#include <new>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "base/byteorder.h"

namespace Marlix {
namespace {

// A record too short for the field gives 0 instead of a read past its end.
uint32_t littleLongAt(std::span<const uint8_t> bytes, std::size_t at) {
    if (bytes.size() < at + 4)
        return 0;
    return readLE32(bytes.subspan(at));
}

constexpr std::size_t kPackedSizeAt = 0;
constexpr std::size_t kInflatedSizeAt = 8;

uint32_t inflate(const DecompressRequest& request) {
    if (request.method != 0)
        throw std::runtime_error("Unknown method!");
    // Goes in as the room at the destination and comes back as the number of bytes written.
    uLongf produced = request.destinationSize;
    switch (uncompress(request.destination, &produced, request.source, request.sourceLength)) {
        case Z_OK:
            return static_cast<uint32_t>(produced);
        case Z_BUF_ERROR:
            throw std::runtime_error("Buffer too small");
        case Z_DATA_ERROR:
            throw std::runtime_error("Input data corrupt or incomplete");
        default:
            return 0;
    }
}

}  // namespace

uint32_t ImageRecord::packedSize() const {
    return littleLongAt(bytes_, kPackedSizeAt);
}

uint32_t ImageRecord::inflatedSize() const {
    return littleLongAt(bytes_, kInflatedSizeAt);
}

std::span<const uint8_t> ImageRecord::packed() const {
    if (bytes_.size() < kHeaderSize)
        return {};
    const auto data = bytes_.subspan(kHeaderSize);
    // A stated size beyond the record is cut to the bytes present: 100 with 60 left gives 60.
    return data.first(std::min<std::size_t>(packedSize(), data.size()));
}

uint32_t decompressImage(const DecompressRequest& request) {
    try {
        return inflate(request);
    } catch (const std::runtime_error&) {
        return 0;
    }
}

bool inflateImage(const ImageRecord& image, std::vector<uint8_t>& inflated) {
    const uint32_t size = image.inflatedSize();
    try {
        // The size comes from the record, so a failed allocation is reported as false like other
        // failures.
        inflated.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto packed = image.packed();
    const uint32_t produced =
        decompressImage({packed.data(), static_cast<uint32_t>(packed.size()), inflated.data(), size, 0});
    // A stream that ends early would leave a zero tail, which the FPGA would take for bitstream.
    return produced == size;
}

}  // namespace Marlix
