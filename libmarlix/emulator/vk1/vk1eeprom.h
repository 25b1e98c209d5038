#pragma once
// The raw 4096-byte EEPROM image of an emulated VK1, written from our own model of the instrument:
// its type and identity, its highest sample frequency, the four word tables that trim its two
// front ends, and its resistance circuit in one of the two stored formats or none. Nothing in it is
// taken from any real instrument.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace Marlix::Emulator {

inline constexpr std::size_t kVk1EepromSize = 4096;
inline constexpr std::size_t kVk1TableWords = 12;  // per channel
using Vk1WordTable = std::array<std::array<uint16_t, kVk1TableWords>, 2>;

// Format 1: series resistance in 0.1 Ohm and source in mV, 16-bit; format 2: a second reference
// resistance and the source in 0.1 mV, 32-bit. None leaves the fields erased (0xFF).
enum class Vk1ResistanceFormat { None, Format1, Format2 };

// "None", "Format1", "Format2"; nothing for another text.
std::optional<Vk1ResistanceFormat> vk1ResistanceFormatFromName(std::string_view name);

struct Vk1ResistanceCircuit {
    uint32_t r1 = 0;         // ohms
    uint32_t second = 0;     // format 1: series in 0.1 Ohm; format 2: R2 in ohms
    uint32_t inputOhms = 0;  // ohms
    uint32_t source = 0;     // format 1: mV; format 2: 0.1 mV
};

inline constexpr std::size_t kVk1LadderRows = 7;
inline constexpr std::size_t kVk1LadderColumns = 15;
using Vk1LadderTable = std::array<std::array<uint16_t, kVk1LadderColumns>, kVk1LadderRows>;

// The generator's calibration: its potentiometer ladders' step tables (offset steps in 1e-5 V,
// amplitude steps in 1/400000 of the ladder), a gain word G and an offset word O per range (index 0
// from 1.2 V up, 1 from 0.12 V, 2 below), the first amplitude step S1 with the fine span F1 and
// fine base V1 of code 1, and the highest signal frequency in Hz.
struct Vk1GeneratorFields {
    Vk1LadderTable offsetSteps{};
    Vk1LadderTable amplitudeSteps{};
    std::array<int16_t, 3> gains{};
    std::array<int16_t, 3> offsets{};
    uint16_t firstStep = 0;
    uint16_t firstFineSpan = 0;
    uint16_t firstFineBase = 0;
    uint32_t maxSignalFrequency = 0;
};

struct Vk1EepromContent {
    uint8_t type = 8;
    uint32_t serialNumber = 0;
    uint8_t pcbMinor = 0;
    uint16_t calibrationYear = 2024;
    uint16_t calibrationMonth = 1;  // its low byte is the month
    uint8_t calibrationDay = 1;
    float maxSampleFrequency = 50e6f;
    Vk1WordTable gainWords{};       // above 8 bits
    Vk1WordTable gainWords8{};      // at 8 bits
    Vk1WordTable offsetWordsA{};
    Vk1WordTable offsetWordsB{};
    Vk1ResistanceFormat format = Vk1ResistanceFormat::None;
    std::array<Vk1ResistanceCircuit, 2> resistance{};
    // Stored as the circuit variant byte: 1 or 2 with a format, else 0xFF.
    uint8_t variantByte = 0xFF;
    // None leaves the generator's fields erased (0xFF).
    std::optional<Vk1GeneratorFields> generator;
};

std::vector<uint8_t> vk1EepromImage(const Vk1EepromContent& content);

}  // namespace Marlix::Emulator
