#pragma once
// Our model of the emulated VK1's board, from which its EEPROM is written: two front ends whose
// switch word picks the coupling, the voltage range and a resistance source, each with an offset
// error per range position and a gain error of its own per range position and per converter path
// (the 8-bit path and the one above 8 bits, as the EEPROM holds a gain table for each and one pair
// of offset tables), which the DAC words trim. The calibrated word tables cancel the errors, so
// that 0 V lands on the zero code and full scale one code above the top code. The resistance
// circuits and their values are ours too. Nothing here is taken from any real instrument.
//
// Switch word: bit 5 DC; bit 11 the source through reference R1, bit 8 through R2 (either makes
// the input the source's node); the rest, 0x8012, 0x4012, 0x2012, 0x8401, 0x4401, 0x2401, 0x8204,
// 0x4204 or 0x2204, the voltage range 0.2 V to 80 V.
//
// DAC words (three per command, each a tag in bits 8 to 11): tag 0 the gain step g, tag 4 g - 2
// and tag 2 the gain's low byte make the gain word; tags 1, 5 and 3 carry the offset words a + 1,
// a - 1 and b, of which the 12 bits outside the tag count (a is the mean of the first two). Each
// step of a moves the zero by kVk1OffsetStepA of full scale, each step of b by kVk1OffsetStepB;
// each step of the gain word moves the gain by kVk1GainStep, all from the middle words.
#include <array>
#include <cstdint>
#include <optional>

#include "emulator/vk1/vk1eeprom.h"

namespace Marlix::Emulator {

inline constexpr int kVk1Ranges = 9;
inline constexpr std::array<double, kVk1Ranges> kVk1RangeVolts = {0.2, 0.4, 0.8, 2, 4, 8, 20, 40, 80};
inline constexpr double kVk1OffsetStepA = 1.0 / 4096.0;
inline constexpr double kVk1OffsetStepB = 1.0 / 262144.0;
inline constexpr double kVk1GainStep = 1e-5;
inline constexpr uint16_t kVk1GainMiddle = 0x0300;
inline constexpr uint16_t kVk1OffsetMiddle = 0x880;  // of the 12 counted bits

struct Vk1Switch {
    int range = 0;
    bool dc = false;
    // The reference the source drives the input through: 1 for R1, 2 for R2; none: the input
    // pin itself.
    std::optional<int> reference;
};
// Nothing for a word no setting has.
std::optional<Vk1Switch> decodeVk1Switch(uint16_t word);

// What the DAC commands left on one channel; nothing until each kind came once.
struct Vk1Trims {
    std::optional<uint16_t> gainWord;
    std::optional<uint16_t> offsetA;  // the 12 counted bits
    std::optional<uint16_t> offsetB;
};
// Applies one command's three words; false for words that are not one of the two kinds.
bool applyVk1DacWords(Vk1Trims& trims, const std::array<uint16_t, 3>& words);

enum class Vk1Path { Eight = 0, Above = 1 };

struct Vk1BoardModel {
    // Per channel and range position 0 to 8, and per path for the gain: the zero's error as a
    // fraction of full scale and the gain's relative error, before the trims.
    std::array<std::array<double, kVk1Ranges>, 2> offsetError{};
    std::array<std::array<std::array<double, 2>, kVk1Ranges>, 2> gainError{};
    // The resistance circuit of both channels: source volts, R1, series (variant 1) or R2
    // (variant 2), input ohms.
    double sourceVolts = 0.0;
    double r1 = 1000;
    double second = 0.0;
    double inputOhms = 1e6;

    static Vk1BoardModel standard(int resistanceVariant);
    double gain(int channel, int position, Vk1Path path, const Vk1Trims& trims) const;
    double zeroShift(int channel, int position, const Vk1Trims& trims) const;
    // The EEPROM's content of this board: the calibrated tables and the circuit in the variant's
    // format (none for 0).
    void calibrate(Vk1EepromContent& content, int resistanceVariant) const;
};

// The volts at the source's node with a resistor (none: open) on the input.
double vk1NodeVolts(const Vk1BoardModel& board, int variant, int reference, std::optional<double> resistor);

}  // namespace Marlix::Emulator
