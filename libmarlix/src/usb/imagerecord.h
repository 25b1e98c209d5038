#pragma once
// Packed images as the library embeds them (FPGA bitstreams, and the FX3 firmware in the same form):
// a 32-byte little-endian header {packed size, a field that is 0 in our records, inflated size, five
// zero words}, then the zlib stream. The packed data are always found right behind the header.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Marlix {

class ImageRecord {
  public:
    static constexpr std::size_t kHeaderSize = 32;

    constexpr ImageRecord(const uint8_t* bytes, std::size_t size) : bytes_(bytes, size) {}

    std::span<const uint8_t> bytes() const { return bytes_; }
    uint32_t packedSize() const;
    uint32_t inflatedSize() const;
    // The packed stream, cut to what the record really holds.
    std::span<const uint8_t> packed() const;

  private:
    std::span<const uint8_t> bytes_;
};

struct DecompressRequest {
    const uint8_t* source = nullptr;
    uint32_t sourceLength = 0;
    uint8_t* destination = nullptr;
    uint32_t destinationSize = 0;
    uint32_t method = 0;  // 0: zlib; nothing else is known
};

// The number of bytes produced, or 0 on any failure.
uint32_t decompressImage(const DecompressRequest& request);
// The record inflated into a buffer of its inflated size; false when it does not inflate to exactly
// that size.
bool inflateImage(const ImageRecord& image, std::vector<uint8_t>& inflated);

}  // namespace Marlix
