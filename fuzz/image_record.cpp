// Packed FPGA and firmware images: the header's fields, the packed stream and its inflation. What
// inflates must fit its destination, and packed again must inflate to the same bytes; an image
// inflates whole or not at all.
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "support/fuzzsupport.h"
#include "usb/imagerecord.h"

namespace {

// Above the largest image we carry (under 0.5 MiB inflated); a larger claimed size would make each
// run clear megabytes, and fuzzing crawl.
constexpr std::uint32_t kDestinationLimit = 1u << 20;

std::uint32_t inflateInto(std::span<const std::uint8_t> packed, std::vector<std::uint8_t>& destination) {
    return Marlix::decompressImage({packed.data(), static_cast<std::uint32_t>(packed.size()), destination.data(),
                                    static_cast<std::uint32_t>(destination.size()), 0});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Marlix::ImageRecord record(data, size);
    const auto packed = record.packed();
    Fuzz::Require(packed.empty() || (packed.data() >= data && packed.data() + packed.size() <= data + size),
                  "the packed stream lies within the record");

    std::vector<std::uint8_t> inflated(std::min(record.inflatedSize(), kDestinationLimit));
    const std::uint32_t produced = inflateInto(packed, inflated);
    Fuzz::Require(produced <= inflated.size(), "inflation stays within its destination");
    if (record.inflatedSize() <= kDestinationLimit) {
        std::vector<std::uint8_t> image;
        Fuzz::Require(!Marlix::inflateImage(record, image) ||
                          (produced == record.inflatedSize() && image.size() == produced &&
                           std::equal(image.begin(), image.end(), inflated.begin())),
                      "an image inflates to all the bytes its header gives, or fails");
    }
    if (produced == 0)
        return 0;
    inflated.resize(produced);

    std::vector<std::uint8_t> repacked(compressBound(produced));
    uLongf repackedSize = repacked.size();
    Fuzz::Require(compress(repacked.data(), &repackedSize, inflated.data(), produced) == Z_OK, "the bytes pack");
    repacked.resize(repackedSize);
    std::vector<std::uint8_t> again(produced);
    Fuzz::Require(inflateInto(repacked, again) == produced && again == inflated,
                  "packed again, the bytes inflate to the same bytes");
    return 0;
}
