/*
 * Decodes the VK1's calibration from fixed offsets of a raw EEPROM image. A small reader checks
 * each field against the image size and throws when it does not fit, so the table and resistance
 * decoders need no checks of their own. The variant is settled first because it decides whether
 * and how the resistance fields are read.
 */
#include "models/vk1/calibrationvk1.h"

#include <stdexcept>

#include "base/byteorder.h"
#include "models/vk1/identityvk1.h"

namespace Marlix {
namespace {

// Each table takes 2 channels of 12 words of 2 bytes, 48 bytes in all, hence the spacing from 27
// to 75, 123 and 171.
constexpr std::uint32_t kWordsCOffset = 27;
constexpr std::uint32_t kWordsDOffset = 75;
constexpr std::uint32_t kWordsAOffset = 123;
constexpr std::uint32_t kWordsBOffset = 171;
constexpr std::uint32_t kResistanceOffset = 671;  // + 16 per channel
constexpr std::uint32_t kResistanceStride = 16;
constexpr std::uint32_t kVariantOffset = 719;
// This is the first channel's series resistance field in format 1, at 671 + 4.
constexpr std::uint32_t kFormatProbeOffset = 675;

class ImageReader {
  public:
    ImageReader(const std::uint8_t* image, std::uint32_t size) : image_(image), size_(size) {}
    std::uint64_t little(std::uint32_t offset, std::size_t width) const {
        if (image_ == nullptr || offset + width > size_)
            throw std::out_of_range("EEPROM image too short");
        return ByteOrder::readLittle({image_ + offset, width}, width);
    }
    std::uint8_t byte(std::uint32_t offset) const { return static_cast<std::uint8_t>(little(offset, 1)); }

  private:
    // Borrowed, not copied: the image must outlive the reader.
    const std::uint8_t* image_;
    std::uint32_t size_;
};

void readTable(const ImageReader& read, std::uint32_t offset, FrontEndTableVK1& table) {
    // Channel by channel without a gap: the second channel's words start 24 bytes after the
    // table's offset.
    for (std::size_t ch = 0; ch < kChannelsVK1; ++ch) {
        for (std::size_t i = 0; i < kFrontEndWordsVK1; ++i)
            table[ch][i] = static_cast<std::uint16_t>(
                read.little(static_cast<std::uint32_t>(offset + 2 * (ch * kFrontEndWordsVK1 + i)), 2));
    }
}

// Format 1: series resistance in 0.1 ohm and source in mV, both 16-bit; the reference is R1.
std::array<double, 6> format1(const ImageReader& read, std::uint32_t at) {
    const double r1 = static_cast<double>(read.little(at, 4));
    const double series = static_cast<double>(read.little(at + 4, 2)) / 10.0;
    const double input = static_cast<double>(read.little(at + 8, 4));
    // A stored 2500 gives 2.5 V.
    const double source = static_cast<double>(read.little(at + 12, 2)) / 1000.0;
    return {source, r1, series, input, 0.0, r1};
}

// Format 2: a second reference resistance and the source in 0.1 mV, both 32-bit.
std::array<double, 6> format2(const ImageReader& read, std::uint32_t at) {
    const double r1 = static_cast<double>(read.little(at, 4));
    const double r2 = static_cast<double>(read.little(at + 4, 4));
    const double input = static_cast<double>(read.little(at + 8, 4));
    // A stored 25000 gives 2.5 V.
    const double source = static_cast<double>(read.little(at + 12, 4)) / 10000.0;
    return {source, r1, r2, input, r1, r2};
}

}  // namespace

CalibrationVK1 readCalibrationVK1(const std::uint8_t* image, std::uint32_t size) {
    const ImageReader read(image, size);
    CalibrationVK1 out;
    // The value is dropped; the read is there for its bounds check, since the next call gets the
    // image without its size.
    read.little(kMaxSampleFrequencyOffsetVK1, 4);
    out.maxSampleFrequency = maxSampleFrequencyVK1(image);
    const std::uint8_t variant = read.byte(kVariantOffset);
    // A variant byte of 2 decides alone. Otherwise format 1 holds if the byte is 1 or the probed
    // field is anything but 0xFFFF; failing both, the variant stays 0.
    if (variant == 2)
        out.resistanceVariant = 2;
    else if (read.little(kFormatProbeOffset, 2) != 0xFFFF || variant == 1)
        out.resistanceVariant = 1;
    // Variant 0 ends the loop before its first pass and leaves the resistances at zero.
    for (std::uint32_t ch = 0; ch < kChannelsVK1 && out.resistanceVariant != 0; ++ch) {
        const std::uint32_t at = kResistanceOffset + kResistanceStride * ch;
        out.resistance[ch] = out.resistanceVariant == 2 ? format2(read, at) : format1(read, at);
    }
    readTable(read, kWordsCOffset, out.wordsC);
    readTable(read, kWordsDOffset, out.wordsD);
    readTable(read, kWordsAOffset, out.wordsA);
    readTable(read, kWordsBOffset, out.wordsB);
    return out;
}

}  // namespace Marlix
