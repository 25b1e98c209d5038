/*
 * Models the analog board numerically: it derives repeatable offset and gain errors, computes the
 * calibration words that cancel them, and turns DAC words back into trims. A calibrated EEPROM
 * content supplies table words, a command brings them back as three tagged words, applyVk1DacWords
 * stores them in a channel's Vk1Trims, and gain and zeroShift combine those trims with the board's
 * errors. Offset words have two forms, the table's 16-bit word with an empty tag and a packed
 * 12-bit count, and arithmetic is valid only on the count. Switch decoding and the resistance
 * divider stand apart from the trims.
 */
#include "emulator/vk1/vk1board.h"

#include <cmath>

namespace Marlix::Emulator {
namespace {

// The index is the range position, so the order must match kVk1RangeVolts and the position index
// of the error arrays.
constexpr std::array<uint16_t, kVk1Ranges> kRangeWords = {0x8012, 0x4012, 0x2012, 0x8401, 0x4401,
                                                          0x2401, 0x8204, 0x4204, 0x2204};
constexpr uint16_t kVk1DcBit = 0x0020;
constexpr uint16_t kReference1Bit = 0x0800;
constexpr uint16_t kReference2Bit = 0x0100;
constexpr std::size_t kFirstPosition = 3;  // table entry of range position 0

uint16_t tagOf(uint16_t word) {
    return static_cast<uint16_t>(word >> 8 & 0xF);
}

// Closes the gap the tag leaves, so that neighbouring counts differ by one: 0x8580 has tag 5 and
// counts as 0x880.
uint16_t countedBits(uint16_t word) {
    return static_cast<uint16_t>((word >> 12) << 8 | (word & 0xFF));
}

// Inverse of countedBits with the tag left at 0: 0x880 becomes 0x8080. A tag must be put into bits
// 8 to 11 before applyVk1DacWords can recognise the word.
uint16_t wordOfCounted(uint16_t counted) {
    return static_cast<uint16_t>((counted >> 8) << 12 | (counted & 0xFF));
}

// The zero's error at a channel's position and the gain error of each path: a few tenths of a
// percent of their own per channel, range and path.
double spread(int channel, int position, int path, double scale) {
    // A fixed formula rather than random numbers, so the same arguments give the same error on
    // every run. The sine bounds the result to plus or minus scale.
    return scale * std::sin(1.3 * channel + 0.7 * position + 2.1 * path + 0.4);
}

}  // namespace

std::optional<Vk1Switch> decodeVk1Switch(uint16_t word) {
    Vk1Switch out;
    out.dc = (word & kVk1DcBit) != 0;
    // One source cannot drive the input through both references, so a word with both bits is
    // refused before the range is looked at.
    if ((word & kReference1Bit) != 0 && (word & kReference2Bit) != 0)
        return std::nullopt;
    if ((word & kReference1Bit) != 0)
        out.reference = 1;
    else if ((word & kReference2Bit) != 0)
        out.reference = 2;
    // None of the range words uses these three bits, so clearing them leaves an exact table key.
    // 0x4C21 loses 0x0800 and 0x0020, leaving 0x4401: range 4, DC, reference 1. Any other stray
    // bit makes the lookup fail.
    const auto base = static_cast<uint16_t>(word & ~(kVk1DcBit | kReference1Bit | kReference2Bit));
    for (int range = 0; range < kVk1Ranges; ++range) {
        if (kRangeWords[range] == base) {
            out.range = range;
            return out;
        }
    }
    return std::nullopt;
}

// The tags must come in exactly one of two orders. On false the trims are unchanged, and each kind
// of command leaves the other kind's trims alone.
bool applyVk1DacWords(Vk1Trims& trims, const std::array<uint16_t, 3>& words) {
    if (tagOf(words[0]) == 0 && tagOf(words[1]) == 4 && tagOf(words[2]) == 2) {
        const auto step = static_cast<uint16_t>(words[0] & 0xFF);
        // The subtraction wraps within a byte, so step 1 expects 0xFF. The words 0x0003, 0x0401
        // and 0x0200 pass and give the gain word 0x0300.
        if (static_cast<uint16_t>(words[1] & 0xFF) != static_cast<uint16_t>((step - 2) & 0xFF))
            return false;
        trims.gainWord = static_cast<uint16_t>(step << 8 | (words[2] & 0xFF));
        return true;
    }
    if (tagOf(words[0]) == 1 && tagOf(words[1]) == 5 && tagOf(words[2]) == 3) {
        // The mean must be taken on counted bits, since the tags and the gap would distort it:
        // 0x8181 and 0x857F count as 0x881 and 0x87F, giving 0x880.
        trims.offsetA = static_cast<uint16_t>((countedBits(words[0]) + countedBits(words[1])) / 2);
        trims.offsetB = countedBits(words[2]);
        return true;
    }
    return false;
}

// Variants other than 1 and 2 keep the default circuit with 0 V at its source. The front end
// errors do not depend on the variant.
Vk1BoardModel Vk1BoardModel::standard(int resistanceVariant) {
    Vk1BoardModel board;
    for (int ch = 0; ch < 2; ++ch) {
        for (int position = 0; position < kVk1Ranges; ++position) {
            board.offsetError[ch][position] = spread(ch, position, 0, 0.006);
            // Path 0 of spread is taken by the offset error, so the gain paths are shifted by one
            // to get errors of their own.
            for (int path = 0; path < 2; ++path)
                board.gainError[ch][position][path] = spread(ch, position, path + 1, 0.0018);
        }
    }
    if (resistanceVariant == 1) {
        board.sourceVolts = 1.15;
        board.r1 = 1000;
        board.second = 10;
    } else if (resistanceVariant == 2) {
        board.sourceVolts = 3.0;
        board.r1 = 1000;
        board.second = 100000;
    }
    return board;
}

// A channel that has had no gain command behaves as if the middle word were set, leaving just the
// path's own error.
double Vk1BoardModel::gain(int channel, int position, Vk1Path path, const Vk1Trims& trims) const {
    const double word = trims.gainWord.value_or(kVk1GainMiddle);
    return (1.0 + gainError[channel][position][static_cast<int>(path)]) *
           (1.0 + (word - kVk1GainMiddle) * kVk1GainStep);
}

// The result is a fraction of full scale. A missing A or B word counts as its middle and adds
// nothing.
double Vk1BoardModel::zeroShift(int channel, int position, const Vk1Trims& trims) const {
    const double a = trims.offsetA.value_or(kVk1OffsetMiddle);
    const double b = trims.offsetB.value_or(kVk1OffsetMiddle);
    return offsetError[channel][position] + (a - kVk1OffsetMiddle) * kVk1OffsetStepA +
           (b - kVk1OffsetMiddle) * kVk1OffsetStepB;
}

void Vk1BoardModel::calibrate(Vk1EepromContent& content, int resistanceVariant) const {
    for (int ch = 0; ch < 2; ++ch) {
        // Fills all 12 entries with middle words first. The loop below overwrites entries 3 to 11,
        // so entries 0 to 2 stay neutral.
        for (std::size_t entry = 0; entry < kVk1TableWords; ++entry) {
            content.offsetWordsA[ch][entry] = wordOfCounted(kVk1OffsetMiddle);
            content.offsetWordsB[ch][entry] = wordOfCounted(kVk1OffsetMiddle);
            content.gainWords[ch][entry] = kVk1GainMiddle;
            content.gainWords8[ch][entry] = kVk1GainMiddle;
        }
        for (int position = 0; position < kVk1Ranges; ++position) {
            const std::size_t entry = kFirstPosition + static_cast<std::size_t>(position);
            const double error = offsetError[ch][position];
            // The coarse word A takes out the error to its nearest step, then B takes the rest.
            // One A step equals 64 B steps, so B stays within 32 of its middle. An error of 0.005
            // is 20.48 A steps: a becomes 2176 - 20 = 2156, the rest is 30.72 B steps, and b
            // becomes 2176 - 31 = 2145.
            const double a = kVk1OffsetMiddle - std::nearbyint(error / kVk1OffsetStepA);
            const double rest = error + (a - kVk1OffsetMiddle) * kVk1OffsetStepA;
            const double b = kVk1OffsetMiddle - std::nearbyint(rest / kVk1OffsetStepB);
            content.offsetWordsA[ch][entry] = wordOfCounted(static_cast<uint16_t>(a));
            content.offsetWordsB[ch][entry] = wordOfCounted(static_cast<uint16_t>(b));
            const auto gainWord = [&](Vk1Path path) {
                const double g = gainError[ch][position][static_cast<int>(path)];
                // Inverts the product in gain: the trim factor has to be 1 / (1 + g). For g =
                // 0.001 that is about -99.9 steps, so the word is 768 - 100 = 668.
                return static_cast<uint16_t>(kVk1GainMiddle + std::nearbyint((1.0 / (1.0 + g) - 1.0) / kVk1GainStep));
            };
            content.gainWords[ch][entry] = gainWord(Vk1Path::Above);
            content.gainWords8[ch][entry] = gainWord(Vk1Path::Eight);
        }
    }
    content.format = resistanceVariant == 1   ? Vk1ResistanceFormat::Format1
                     : resistanceVariant == 2 ? Vk1ResistanceFormat::Format2
                                              : Vk1ResistanceFormat::None;
    content.variantByte = resistanceVariant == 1 || resistanceVariant == 2 ? static_cast<uint8_t>(resistanceVariant) : 0xFF;
    // Both channels get the same circuit. It is filled in for variant 0 too, but vk1EepromImage
    // does not store it when the format is None.
    for (Vk1ResistanceCircuit& circuit : content.resistance) {
        circuit.r1 = static_cast<uint32_t>(r1);
        circuit.inputOhms = static_cast<uint32_t>(inputOhms);
        if (resistanceVariant == 1) {
            // Scales to the stored units: 10 ohms become 100 and 1.15 V becomes 1150. Rounding
            // comes before the cast because a product just below a whole number would otherwise
            // lose one unit.
            circuit.second = static_cast<uint32_t>(std::nearbyint(second * 10));
            circuit.source = static_cast<uint32_t>(std::nearbyint(sourceVolts * 1000));
        } else {
            circuit.second = static_cast<uint32_t>(second);
            circuit.source = static_cast<uint32_t>(std::nearbyint(sourceVolts * 10000));
        }
    }
}

// A voltage divider: the reference resistance lies in series with the source, and the input
// resistance with any resistor parallel to it forms the load. For variant 1 with 990 ohms, the
// branch is 1000, the load about 999, and the node sits near 1.15 * 999 / 1999 = 0.575 V.
double vk1NodeVolts(const Vk1BoardModel& board, int variant, int reference, std::optional<double> resistor) {
    const double cref = variant == 2 && reference == 2 ? board.second : board.r1;
    double load = board.inputOhms;
    if (resistor) {
        const double branch = variant == 1 ? board.second + *resistor : *resistor;
        load = load * branch / (load + branch);
    }
    return board.sourceVolts * load / (cref + load);
}

}  // namespace Marlix::Emulator
