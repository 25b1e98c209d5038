/*
 * Drives the clock chip over I2C in three layers: single masked register writes, register lists
 * that switch pages as they go, and the full start-up sequence in program(). That sequence turns
 * the outputs off, loads the lists for input, mode and output, waits for the input signal and then
 * for lock, copies calibration values and turns the outputs back on. The chip remembers its
 * selected page between calls, so single writes land on whichever page was chosen last.
 */
#include "models/vk7/clockchipvk7.h"

#include <array>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "models/vk7/dacclockvk7.h"

namespace Marlix {
namespace {

// Writing this register selects the page that the 8-bit register numbers of later transfers refer
// to.
constexpr std::uint8_t kPage = 255;
constexpr std::uint8_t kStatus = 218;
constexpr std::uint8_t kOutputs = 230;
constexpr std::uint8_t kLossOfLock = 241;
constexpr int kStatusReads = 1000;

using List = std::array<ClockRegisterVK7, 16>;

// The masks on 48, 49 and 50 leave the upper bits as the chip has them; bit 7 of register 49 in
// particular is handled separately by program().
constexpr List kInternalInput{{{28, 21, 0xFF},  {29, 144, 0xFF}, {30, 160, 0xFF}, {48, 86, 0x7F},
                               {49, 16, 0x7F},  {50, 198, 0x3F}, {97, 23, 0xFF},  {98, 59, 0xFF},
                               {99, 100, 0xFF}, {100, 81, 0xFF}, {101, 0, 0xFF},  {102, 0, 0xFF},
                               {103, 241, 0xFF}, {104, 63, 0xFF}, {105, 0, 0xFF}, {106, 128, 0xFF}}};
constexpr List kExternal10MHz{{{28, 10, 0xFF},  {29, 8, 0xFF},   {30, 160, 0xFF}, {48, 60, 0x7F},
                               {49, 21, 0x7F},  {50, 199, 0x3F}, {97, 0, 0xFF},   {98, 98, 0xFF},
                               {99, 0, 0xFF},   {100, 0, 0xFF},  {101, 0, 0xFF},  {102, 0, 0xFF},
                               {103, 1, 0xFF},  {104, 0, 0xFF},  {105, 0, 0xFF},  {106, 128, 0xFF}}};
// Registers 28 to 50 match the 10 MHz list and 97 to 106 match the internal one, so a change to
// either group probably concerns two lists.
constexpr List kExternal16MHz{{{28, 10, 0xFF},  {29, 8, 0xFF},   {30, 160, 0xFF}, {48, 60, 0x7F},
                               {49, 21, 0x7F},  {50, 199, 0x3F}, {97, 23, 0xFF},  {98, 59, 0xFF},
                               {99, 100, 0xFF}, {100, 81, 0xFF}, {101, 0, 0xFF},  {102, 0, 0xFF},
                               {103, 241, 0xFF}, {104, 63, 0xFF}, {105, 0, 0xFF}, {106, 128, 0xFF}}};

const List& inputList(std::uint32_t clockSource, std::uint32_t externalIndex) {
    if (clockSource != 0)
        return kInternalInput;
    // An index other than 1 falls back to the 10 MHz list.
    return externalIndex == 1 ? kExternal16MHz : kExternal10MHz;
}

// Register 51 bit 4 and registers 53..62, of which only 54 depends on the mode.
std::array<ClockRegisterVK7, 11> clockModeList(std::uint32_t clockMode) {
    std::array<ClockRegisterVK7, 11> list{};
    list[0] = {51, static_cast<std::uint8_t>(clockMode == 0 ? 16 : 0), 0x10};
    for (std::uint8_t i = 0; i < 10; ++i)
        list[i + 1u] = {static_cast<std::uint16_t>(53 + i), 0, 0xFF};
    // Entry i + 1 holds register 53 + i, so entry 2 is register 54. It gets 0 in mode 0, 3 in mode
    // 1 and 8 in mode 3, the remaining mode that program() lets through to this list.
    list[2].value = clockMode == 0 ? 0 : clockMode == 1 ? 3 : 8;
    list[7].value = 1;  // register 59
    return list;
}

// Ten consecutive registers written whole: first = 64 covers 64 to 73, without reading old bits.
std::array<ClockRegisterVK7, 10> fullList(std::uint16_t first, const std::array<std::uint8_t, 10>& values) {
    std::array<ClockRegisterVK7, 10> list{};
    for (std::uint16_t i = 0; i < 10; ++i)
        list[i] = {static_cast<std::uint16_t>(first + i), values[i], 0xFF};
    return list;
}

}  // namespace

bool ClockChipVK7::writeRegister(std::uint8_t reg, std::uint8_t value, std::uint8_t mask) {
    // Succeeds without touching the bus, so a list may carry entries that do nothing.
    if (mask == 0)
        return true;
    if (mask != 0xFF) {
        std::uint8_t old = 0;
        // Without the old bits a masked write would clear them.
        if (controller_.i2cReadRegister8(kClockChipAddressVK7, reg, &old) != 0)
            return false;
        // With mask 0x03, value 3 and old content 0x10 the chip receives 0x13.
        value = static_cast<std::uint8_t>((value & mask) | (old & ~mask));
    }
    return controller_.i2cWriteRegister8(kClockChipAddressVK7, reg, value) == 0;
}

bool ClockChipVK7::writeRegisterList(std::span<const ClockRegisterVK7> entries) {
    // An earlier call may have left page 1 selected, so the list starts from a known page. The
    // page of the last entry stays selected on return.
    if (!writeRegister(kPage, 0, 0xFF))
        return false;
    std::uint16_t page = 0;
    for (const auto& entry : entries) {
        // Bit 8 is the page and the low byte the register on it: 287 (0x11F) becomes register 31
        // on page 1. The page is written only when it changes, so entries sorted by page cost
        // fewer transfers.
        const auto entryPage = static_cast<std::uint16_t>(entry.reg & 0x100);
        if (entryPage != page) {
            if (!writeRegister(kPage, static_cast<std::uint8_t>(entryPage >> 8), 0xFF))
                return false;
            page = entryPage;
        }
        if (!writeRegister(static_cast<std::uint8_t>(entry.reg & 0xFF), entry.value, entry.mask))
            return false;
    }
    return true;
}

template <typename Test>
bool ClockChipVK7::pollStatus(Test test) {
    // The reads follow one another without a pause, and failed reads use up tries as well, so the
    // time limit is set by the bus speed.
    for (int i = 0; i < kStatusReads; ++i) {
        std::uint8_t status = 0;
        // A failed read shows nothing about the chip.
        if (controller_.i2cReadRegister8(kClockChipAddressVK7, kStatus, &status) == 0 && test(status))
            return true;
    }
    return false;
}

void ClockChipVK7::program(std::uint32_t clockMode, std::uint32_t clockSource, std::uint32_t externalIndex,
                           std::uint32_t outputIndex) {
    // Refused before the chip's outputs go off.
    if (clockMode == 2 || clockMode == 4)
        throw std::runtime_error("Should not happen!");

    // The direct writes that follow need page 0.
    writeRegister(kPage, 0, 0xFF);
    writeRegister(kOutputs, 0x10, 0xFF);
    writeRegister(kLossOfLock, 0xE5, 0xFF);

    writeRegisterList(inputList(clockSource, externalIndex));
    // Modes 2 and 4 were refused above, so this admits 0, 1 and 3.
    if (clockMode <= 3)
        writeRegisterList(clockModeList(clockMode));
    writeRegisterList(fullList(64, {42, 2, 8, 0, 0, 0, 3, 0, 0, 0}));
    writeRegisterList(fullList(75, {0, 8, 0, 0, 0, 0, 1, 0, 0, 0}));
    // The first eight values repeat those of registers 97 to 104: the 16 MHz list's for output
    // index 1, the 10 MHz list's otherwise.
    writeRegisterList(outputIndex == 1 ? fullList(86, {23, 59, 100, 81, 0, 0, 241, 63, 0, 0})
                                       : fullList(86, {0, 98, 0, 0, 0, 0, 1, 0, 0, 0}));
    writeRegister(kPage, 0, 0xFF);

    // Passes once bit 2 or bit 3 is clear: 0x04 is accepted, 0x0C is not.
    if (!pollStatus([](std::uint8_t status) { return (status & 0x0C) != 0x0C; }))
        throw std::runtime_error("Loss of signal!");

    // Clears only bit 7, keeping what the input list put into the other bits; it is set again
    // after the calibration copy.
    writeRegister(49, 0, 0x80);
    writeRegister(246, 2, 0xFF);
    // Differs from the value written at the start only in bit 7, which is now released.
    writeRegister(kLossOfLock, 0x65, 0xFF);
    std::this_thread::sleep_for(std::chrono::milliseconds(25));

    // Bits 0 and 4 must both be clear, and at least one of bits 2 and 3: 0x08 passes, 0x0C and
    // 0x01 fail.
    if (!pollStatus([](std::uint8_t status) { return (status & 0x15) == 0 || (status & 0x19) == 0; }))
        throw std::runtime_error("PLL loss of lock (LOL)!");

    std::array<std::uint8_t, 3> calibration{};
    // Registers 235 to 237 are read only after lock and go to 45 to 47; of the last one just the
    // low two bits are taken over.
    for (std::uint8_t i = 0; i < 3; ++i)
        controller_.i2cReadRegister8(kClockChipAddressVK7, static_cast<std::uint8_t>(235 + i), &calibration[i]);
    writeRegister(45, calibration[0], 0xFF);
    writeRegister(46, calibration[1], 0xFF);
    writeRegister(47, calibration[2], 0x03);
    writeRegister(49, 0x80, 0x80);
    // Must stay last: an exception from either poll then leaves the outputs off.
    writeRegister(kOutputs, 0, 0xFF);
}

// Both low bits clear means on, both set means off. Register 34 is meant on page 0, which
// program() leaves selected.
bool ClockChipVK7::setClockOutput(bool enabled) {
    return writeRegister(34, enabled ? 0 : 3, 0x03);
}

}  // namespace Marlix
