/*
 * Serialises a Vk1EepromContent into a 4096-byte image at fixed byte offsets, with multi-byte
 * fields stored little-endian. The image starts fully erased, as 0xFF, and each field is then
 * written over it, so whatever is skipped reads as erased. Identity, word tables and the variant
 * byte are always written, while the resistance circuits and the generator block depend on the
 * content's format and optional generator.
 */
#include "emulator/vk1/vk1eeprom.h"

#include <bit>

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr std::size_t kTypeAt = 10;
constexpr std::size_t kSerialAt = 11;
constexpr std::size_t kPcbMinorAt = 16;
constexpr std::size_t kYearAt = 17;
constexpr std::size_t kMonthAt = 19;
constexpr std::size_t kDayAt = 21;
// The four word tables follow each other without gaps, each taking 2 channels * 12 words * 2 bytes
// = 48 bytes: 27, 75, 123, 171, ending at 219, where the ladder tables begin. A larger
// kVk1TableWords would make them overlap.
constexpr std::size_t kGainAt = 27;
constexpr std::size_t kGain8At = 75;
constexpr std::size_t kOffsetAAt = 123;
constexpr std::size_t kOffsetBAt = 171;
constexpr std::size_t kMaxFrequencyAt = 663;
constexpr std::size_t kResistanceAt = 671;
constexpr std::size_t kResistanceStride = 16;
constexpr std::size_t kVariantAt = 719;
// Each ladder table takes 7 rows * 15 columns * 2 bytes = 210 bytes, so 219, 429 and 639 also
// adjoin.
constexpr std::size_t kOffsetStepsAt = 219;
constexpr std::size_t kAmplitudeStepsAt = 429;
constexpr std::size_t kGainWordsAt = 639;
constexpr std::size_t kOffsetWordsAt = 645;
constexpr std::size_t kFirstStepAt = 651;
constexpr std::size_t kFirstFineSpanAt = 653;
constexpr std::size_t kFirstFineBaseAt = 655;
constexpr std::size_t kMaxSignalFrequencyAt = 713;

// Channel 0's 12 words come first, then channel 1's. Entry 3 of channel 1 in the gain table lands
// at 27 + 2 * (12 + 3) = 57.
void writeTable(std::vector<uint8_t>& image, std::size_t at, const Vk1WordTable& table) {
    for (std::size_t ch = 0; ch < table.size(); ++ch) {
        for (std::size_t i = 0; i < kVk1TableWords; ++i)
            writeLE16(std::span(image).subspan(at + 2 * (ch * kVk1TableWords + i)), table[ch][i]);
    }
}

// The stride of 30 bytes is one row of 15 words and must follow kVk1LadderColumns. Row 1, column 2
// of the offset steps lies at 219 + 30 + 4 = 253.
void writeLadder(std::span<uint8_t> image, std::size_t at, const Vk1LadderTable& table) {
    for (std::size_t row = 0; row < kVk1LadderRows; ++row) {
        for (std::size_t column = 0; column < kVk1LadderColumns; ++column)
            writeLE16(image.subspan(at + 30 * row + 2 * column), table[row][column]);
    }
}

void writeGenerator(std::span<uint8_t> image, const Vk1GeneratorFields& g) {
    writeLadder(image, kOffsetStepsAt, g.offsetSteps);
    writeLadder(image, kAmplitudeStepsAt, g.amplitudeSteps);
    for (std::size_t i = 0; i < 3; ++i) {
        // The cast keeps the two's complement bits of a negative word, so -1 is stored as 0xFFFF.
        writeLE16(image.subspan(kGainWordsAt + 2 * i), static_cast<uint16_t>(g.gains[i]));
        writeLE16(image.subspan(kOffsetWordsAt + 2 * i), static_cast<uint16_t>(g.offsets[i]));
    }
    writeLE16(image.subspan(kFirstStepAt), g.firstStep);
    writeLE16(image.subspan(kFirstFineSpanAt), g.firstFineSpan);
    writeLE16(image.subspan(kFirstFineBaseAt), g.firstFineBase);
    writeLE32(image.subspan(kMaxSignalFrequencyAt), g.maxSignalFrequency);
}

}  // namespace

// The match is exact, including upper and lower case.
std::optional<Vk1ResistanceFormat> vk1ResistanceFormatFromName(std::string_view name) {
    if (name == "None")
        return Vk1ResistanceFormat::None;
    if (name == "Format1")
        return Vk1ResistanceFormat::Format1;
    if (name == "Format2")
        return Vk1ResistanceFormat::Format2;
    return std::nullopt;
}

std::vector<uint8_t> vk1EepromImage(const Vk1EepromContent& c) {
    std::vector<uint8_t> image(kVk1EepromSize, 0xFF);
    // A view of the vector's own bytes, so the vector must not be resized while it is in use.
    const std::span<uint8_t> out(image);
    image[kTypeAt] = c.type;
    writeLE32(out.subspan(kSerialAt), c.serialNumber);
    image[kPcbMinorAt] = c.pcbMinor;
    writeLE16(out.subspan(kYearAt), c.calibrationYear);
    // Takes two bytes, 19 and 20, which is why the day follows at 21.
    writeLE16(out.subspan(kMonthAt), c.calibrationMonth);
    image[kDayAt] = c.calibrationDay;
    writeTable(image, kGainAt, c.gainWords);
    writeTable(image, kGain8At, c.gainWords8);
    writeTable(image, kOffsetAAt, c.offsetWordsA);
    writeTable(image, kOffsetBAt, c.offsetWordsB);
    // Stores the float's bit pattern, not a whole number of hertz.
    writeLE32(out.subspan(kMaxFrequencyAt), std::bit_cast<uint32_t>(c.maxSampleFrequency));
    // With format None the condition fails before the first pass, and both circuits' bytes stay
    // 0xFF.
    for (std::size_t ch = 0; ch < c.resistance.size() && c.format != Vk1ResistanceFormat::None; ++ch) {
        const Vk1ResistanceCircuit& r = c.resistance[ch];
        const std::span<uint8_t> at = out.subspan(kResistanceAt + kResistanceStride * ch);
        writeLE32(at, r.r1);
        writeLE32(at.subspan(8), r.inputOhms);
        // Both formats share the field starts 0, 4, 8 and 12. Format 1 fills just the low two
        // bytes at 4 and 12, so the upper two stay 0xFF and its values must not exceed 65535.
        if (c.format == Vk1ResistanceFormat::Format1) {
            writeLE16(at.subspan(4), static_cast<uint16_t>(r.second));
            writeLE16(at.subspan(12), static_cast<uint16_t>(r.source));
        } else {
            writeLE32(at.subspan(4), r.second);
            writeLE32(at.subspan(12), r.source);
        }
    }
    image[kVariantAt] = c.variantByte;
    if (c.generator)
        writeGenerator(out, *c.generator);
    return image;
}

}  // namespace Marlix::Emulator
