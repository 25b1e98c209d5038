#pragma once
// Our model of the emulated RN4's board: twelve input ranges picked by the port expander's range
// code, and a front end with an offset and a gain error of its own per range that two trims shift.
// The calibration in its EEPROM holds the trim words that cancel the errors, so that a calibrated
// input puts 0 V on code 512 and a 512th of the range on each code. Nothing here is taken from any
// real instrument: the errors and trim steps are ours.
//
// Trims, as the six groups of command 0x24 set them (a register number and a value each): the
// offset word is 256 x the mean of registers 1 and 5 (the coarse pair) + the inverse of register 3
// (fine); the gain word 256 x the mean of registers 0 and 4 + register 2. Each step of the offset
// word moves the zero by kRn4OffsetStepCodes, each step of the gain word the gain by
// kRn4GainStep, both from the middle word 0x8000.
#include <array>
#include <cstdint>
#include <optional>

#include "emulator/eepromimage.h"

namespace Marlix::Emulator {

inline constexpr int kRn4Ranges = 12;
inline constexpr std::array<double, kRn4Ranges> kRn4RangeVolts = {0.2, 0.4, 0.8, 2,   4,   8,
                                                                  20,  40,  80,  200, 400, 800};
// Register 2 of the expander per range, AC coupled; bit 0 set: DC.
inline constexpr std::array<uint8_t, kRn4Ranges> kRn4RangeCodes = {0x36, 0x76, 0xB6, 0xC6, 0xD6, 0xE6,
                                                                   0xCA, 0xDA, 0xEA, 0xCC, 0xDC, 0xEC};
inline constexpr uint16_t kRn4ExpanderAddress = 0x20;
inline constexpr uint8_t kRn4RangeRegister = 2;
inline constexpr double kRn4OffsetStepCodes = 1.0 / 128.0;
inline constexpr double kRn4GainStep = 2e-6;
inline constexpr double kRn4TrimMiddle = 32768.0;

struct Rn4RangeCode {
    int range = 0;
    bool dc = false;
};
// Nothing for a code no range has.
std::optional<Rn4RangeCode> decodeRn4RangeCode(uint8_t code);

// The trim registers 0 to 5 as the peripheral writes left them.
struct Rn4Trims {
    std::array<uint8_t, 6> registers{};
    double offsetWord() const;
    double gainWord() const;
};

struct Rn4BoardModel {
    // Per range: the zero's error in codes and the gain's relative error, before the trims.
    std::array<double, kRn4Ranges> offsetErrorCodes{};
    std::array<double, kRn4Ranges> gainError{};

    static Rn4BoardModel standard();
    // What the trims make of a range: the gain factor and the zero's shift as a fraction of full
    // scale at that gain (InputStageSettings).
    double gain(int range, const Rn4Trims& trims) const;
    double zeroShift(int range, const Rn4Trims& trims) const;
    // The words that cancel the range's errors.
    uint16_t calibratedOffsetWord(int range) const;
    uint16_t calibratedGainWord(int range) const;
};

// The EEPROM's identity record and instrument data as the variants spoil them.
enum class Rn4EepromVariant {
    Valid,
    NoIdentity,         // no "EIDT"
    NoScope,            // no "ESCP"
    ShortBlockMaximum,  // an "ESFB" of 4 bytes
    ShortIdentity,      // an "EIDT" of 10 bytes
};

inline constexpr double kRn4BlockMaximumHertz = 50e6;
inline constexpr double kRn4StreamMaximumHertz = 5e6;

// The board's "ESCP" (maxima, and "ECHN" of channel 0 with "NUM ", "EGAI" and "EOFF") into the
// content's model chunks, and its identity record as the variant has it.
void addRn4Calibration(EepromContent& content, const Rn4BoardModel& model,
                       Rn4EepromVariant variant = Rn4EepromVariant::Valid);

}  // namespace Marlix::Emulator
