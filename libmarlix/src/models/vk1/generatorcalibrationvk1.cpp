/*
 * Picks the generator's calibration out of fixed little-endian positions in the EEPROM image. The
 * two ladder tables come first, then the signed gains and offsets, the first-step words and the
 * frequency limit, which is taken only when plausible.
 */
#include "models/vk1/generatorcalibrationvk1.h"

#include <span>

#include "base/byteorder.h"
#include "models/vk1/eepromvk1.h"

namespace Marlix {

namespace {

constexpr std::size_t kOffsetStepsAt = 219;
constexpr std::size_t kAmplitudeStepsAt = 429;
constexpr std::size_t kGainsAt = 639;
constexpr std::size_t kOffsetsAt = 645;
constexpr std::size_t kFirstStepAt = 651;
constexpr std::size_t kFirstFineStepAt = 653;
constexpr std::size_t kFirstFineBaseAt = 655;
constexpr std::size_t kMaxSignalFrequencyAt = 713;
constexpr double kSignalFrequencyMaxHighest = 1e7;

LadderTableVK1 readTable(std::span<const std::uint8_t> image, std::size_t at) {
    LadderTableVK1 table{};
    for (std::size_t row = 0; row < kLadderRowsVK1; ++row) {
        // A row is 15 words of 2 bytes, hence the 30; row 2, column 3 of the amplitude table lies
        // at 429 + 60 + 6 = 495.
        for (std::size_t column = 0; column < kLadderColumnsVK1; ++column)
            table[row][column] = readLE16(image.subspan(at + 30 * row + 2 * column));
    }
    return table;
}

}  // namespace

GeneratorCalibrationVK1 readGeneratorCalibrationVK1(const std::uint8_t* image) {
    // The span takes the full 4096 bytes for granted, so the caller must check the image's size
    // first.
    const std::span<const std::uint8_t> bytes(image, kEepromSizeVK1);
    GeneratorCalibrationVK1 c;
    c.offsetSteps = readTable(bytes, kOffsetStepsAt);
    c.amplitudeSteps = readTable(bytes, kAmplitudeStepsAt);
    for (std::size_t i = 0; i < 3; ++i) {
        // The cast makes the word signed: 0xFFFE is -2.
        c.gains[i] = static_cast<std::int16_t>(readLE16(bytes.subspan(kGainsAt + 2 * i)));
        c.offsets[i] = static_cast<std::int16_t>(readLE16(bytes.subspan(kOffsetsAt + 2 * i)));
    }
    c.firstStep = readLE16(bytes.subspan(kFirstStepAt));
    c.firstFineStep = readLE16(bytes.subspan(kFirstFineStepAt));
    c.firstFineBase = readLE16(bytes.subspan(kFirstFineBaseAt));
    const double stored = readLE32(bytes.subspan(kMaxSignalFrequencyAt));
    // An erased field of 0xFFFFFFFF is above 10 MHz and leaves the default of 2 MHz.
    if (stored >= kSignalFrequencyMaxDefaultVK1 && stored <= kSignalFrequencyMaxHighest)
        c.maxSignalFrequency = stored;
    return c;
}

}  // namespace Marlix
