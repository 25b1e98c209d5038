#pragma once
// Our model of the emulated VK1 generator's output stage, from which its EEPROM fields are written:
// a 14-bit converter behind an amplitude ladder and an offset ladder of digital potentiometers, one
// set per amplitude range, and 50 Ohm at the terminal. Each ladder is a string of coarse steps
// whose sizes come in groups of sixteen codes, with a fine potentiometer that divides the step the
// coarse code stopped in; each range has a gain error and a zero error of its own. Nothing here is
// taken from any real instrument.
//
// Potentiometer registers of a set (command 0xF4 {register, value, set}): 0 and 4 the amplitude's
// coarse pair (c + 1, c - 1), 2 its fine value; 3 and 1 the offset's coarse pair, 5 its fine
// value counted down from 255. Sets 0, 6 and 5 serve the ranges up to 0.125 V, 1.25 V and 12.5 V;
// other set bytes switch between them and hold no level.
#include <array>
#include <cstdint>
#include <optional>

#include "emulator/vk1/vk1eeprom.h"

namespace Marlix::Emulator {

inline constexpr double kVk1GeneratorOhms = 50.0;
inline constexpr double kVk1GeneratorLimit = 12.0;  // volts either way
inline constexpr std::array<uint8_t, 3> kVk1PotSets = {0, 6, 5};

// What the potentiometers of one set hold; a register never written holds 0.
struct Vk1PotRegisters {
    std::array<uint8_t, 6> values{};
};

struct Vk1GeneratorModel {
    // Per set, in the order of kVk1PotSets: volts of a full amplitude ladder (value 1) at the
    // converter's full scale, and the offset's zero error in volts.
    std::array<double, 3> fullScale{};
    std::array<double, 3> zeroError{};
    // Step sizes: the amplitude's in units of 1/400000 of the ladder, the offset's in 1e-5 V;
    // rows 0 to 3 the coarse steps, rows 4 to 6 the fine spans, a column per group of codes.
    std::array<std::array<double, kVk1LadderColumns>, kVk1LadderRows> amplitudeSteps{};
    std::array<std::array<double, kVk1LadderColumns>, kVk1LadderRows> offsetSteps{};
    double firstStep = 0.0;      // amplitude code 1
    double firstFineSpan = 0.0;  // of code 1
    uint16_t firstFineBase = 0;  // fine values of code 1 below it add nothing
    uint32_t maxSignalFrequency = 5000000;

    static Vk1GeneratorModel standard();
    // The open-circuit output of a set's registers for a converter value v in [-1, 1].
    double amplitude(std::size_t set, const Vk1PotRegisters& pots) const;
    double offset(std::size_t set, const Vk1PotRegisters& pots) const;
    // The EEPROM's generator fields of this model.
    Vk1GeneratorFields fields() const;
};

// The index of a set byte in kVk1PotSets; nothing for a byte that is no set.
std::optional<std::size_t> vk1PotSetIndex(uint8_t set);

}  // namespace Marlix::Emulator
