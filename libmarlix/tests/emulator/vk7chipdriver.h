/*
 * Turns lists of register values into the controller transfers that bring the clock chip to lock
 * and set up the converter. For the clock chip, programClock sends its lists through
 * writeClockList, which selects pages and hands each entry to writeClockRegister, and then judges
 * the result by the status register alone. For the converter, initAdc and setAdcGain build records
 * that adcBytes encodes and writePeripheral sends in one transfer. The helpers keep no state of
 * their own, but the chip remembers its selected page between calls, so single register writes
 * rely on the page chosen before them.
 */
#pragma once
// The VK7's chips driven through the bench as the library drives them. The clock chip: masked writes
// read the register first, the register lists go out page by page, then the two status polls and
// the copy of the chip's calibration. The converter: records bit-reversed, value high byte first.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vk7bench.h"

namespace Marlix::Testing {

// The high byte of reg is the page and the low byte the register on it; mask marks the bits that
// value replaces.
struct ClockEntry {
    uint16_t reg;
    uint8_t value;
    uint8_t mask;
};

enum class ClockInput { Internal, External10MHz, External16MHz };

// Acts on whichever page is selected. A mask of 0 succeeds without any transfer, and 0xFF writes
// without reading. Any other mask merges with the old content: value 86 (0x56) under mask 0x7F
// over an old 0x80 gives 0xD6. False means that the read or the write was not acknowledged.
inline bool writeClockRegister(Vk7Bench& bench, uint8_t reg, uint8_t value, uint8_t mask) {
    if (mask == 0)
        return true;
    if (mask != 0xFF) {
        const auto old = bench.i2cRead(Emulator::kVk7ClockChipAddress, reg);
        if (!old)
            return false;
        value = static_cast<uint8_t>((value & mask) | (old->at(0) & ~mask));
    }
    return bench.i2cWrite(Emulator::kVk7ClockChipAddress, {reg, value}) == 0;
}

// Page 0 is selected first so that the local page agrees with the chip whatever ran before. An
// entry 0x0140 would select page 1 and write register 0x40 there. A failed write ends the list
// without a report, so programClock notices it only through the status polls.
inline void writeClockList(Vk7Bench& bench, const std::vector<ClockEntry>& list) {
    bench.i2cWrite(Emulator::kVk7ClockChipAddress, {255, 0});
    int page = 0;
    for (const ClockEntry& entry : list) {
        if ((entry.reg >> 8) != page) {
            page = entry.reg >> 8;
            bench.i2cWrite(Emulator::kVk7ClockChipAddress, {255, static_cast<uint8_t>(page)});
        }
        if (!writeClockRegister(bench, static_cast<uint8_t>(entry.reg), entry.value, entry.mask))
            return;
    }
}

// The first six values, for 28 to 30 and 48 to 50, are shared by the two external inputs; the last
// ten, for 97 to 106, are shared by the internal and the 16 MHz input. The masks leave the top bit
// of 48 and 49 and the top two bits of 50 as the chip has them.
inline std::vector<ClockEntry> inputList(ClockInput input) {
    constexpr std::array<uint16_t, 16> registers{28, 29, 30, 48, 49, 50, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106};
    constexpr std::array<uint8_t, 16> masks{0xFF, 0xFF, 0xFF, 0x7F, 0x7F, 0x3F, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::array<uint8_t, 16> values{21, 144, 160, 86, 16, 198, 23, 59, 100, 81, 0, 0, 241, 63, 0, 128};
    if (input == ClockInput::External10MHz)
        values = {10, 8, 160, 60, 21, 199, 0, 98, 0, 0, 0, 0, 1, 0, 0, 128};
    if (input == ClockInput::External16MHz)
        values = {10, 8, 160, 60, 21, 199, 23, 59, 100, 81, 0, 0, 241, 63, 0, 128};
    std::vector<ClockEntry> list;
    for (std::size_t i = 0; i < registers.size(); ++i)
        list.push_back({registers[i], values[i], masks[i]});
    return list;
}

// The register-54 value of a mode list; 54 = 3 and 51 bit 4 clear is mode 1.
inline std::vector<ClockEntry> modeList(uint8_t bit4, uint8_t reg54) {
    std::vector<ClockEntry> list{{51, bit4, 0x10}};
    for (uint16_t reg = 53; reg <= 62; ++reg)
        list.push_back({reg, static_cast<uint8_t>(reg == 54 ? reg54 : reg == 59 ? 1 : 0), 0xFF});
    return list;
}

// Any mode besides 0 and 1 gets 54 = 8, which is mode 3's list. A list with another value, such as
// 54 = 4, is built with the two-argument overload and passed to programClock as modeEntries.
inline std::vector<ClockEntry> modeList(int mode) {
    return mode == 0 ? modeList(0x10, 0) : modeList(0, mode == 1 ? 3 : 8);
}

// Fills 64 to 73 and 75 to 84; register 74 lies between the two runs and is not written.
inline std::vector<ClockEntry> commonLists() {
    std::vector<ClockEntry> list;
    const std::array<uint8_t, 10> first{42, 2, 8, 0, 0, 0, 3, 0, 0, 0};
    const std::array<uint8_t, 10> second{0, 8, 0, 0, 0, 0, 1, 0, 0, 0};
    for (uint16_t i = 0; i < 10; ++i)
        list.push_back({static_cast<uint16_t>(64 + i), first[i], 0xFF});
    for (uint16_t i = 0; i < 10; ++i)
        list.push_back({static_cast<uint16_t>(75 + i), second[i], 0xFF});
    return list;
}

// The status register polled up to 1000 times until done(value); false when it never was.
template <typename Done>
bool pollStatus(Vk7Bench& bench, Done done) {
    // A read that is not acknowledged uses up one of the 1000 attempts. There is no pause between
    // them, so a status that is bad for 999 reads still succeeds on the last.
    for (int i = 0; i < 1000; ++i) {
        const auto status = bench.i2cRead(Emulator::kVk7ClockChipAddress, 218);
        if (status && done(status->at(0)))
            return true;
    }
    return false;
}

// Empty when the chip locked and its outputs are on again, else the error the library raises.
inline std::string programClock(Vk7Bench& bench, int mode, ClockInput input = ClockInput::Internal,
                                std::vector<ClockEntry> modeEntries = {}) {
    const auto chip = Emulator::kVk7ClockChipAddress;
    // The outputs go off here, through 230, and come on again only in the last write, so either
    // early return leaves them disabled.
    bench.i2cWrite(chip, {255, 0});
    bench.i2cWrite(chip, {230, 0x10});
    bench.i2cWrite(chip, {241, 0xE5});
    writeClockList(bench, inputList(input));
    writeClockList(bench, modeEntries.empty() ? modeList(mode) : modeEntries);
    writeClockList(bench, commonLists());
    // The output list of the clock output's frequency index 0.
    writeClockList(bench, {{86, 0, 0xFF}, {87, 98, 0xFF}, {88, 0, 0xFF}, {89, 0, 0xFF}, {90, 0, 0xFF},
                           {91, 0, 0xFF}, {92, 1, 0xFF}, {93, 0, 0xFF}, {94, 0, 0xFF}, {95, 0, 0xFF}});
    // The polls and single writes below carry no page, so page 0 is selected again whatever page
    // the last list ended on.
    bench.i2cWrite(chip, {255, 0});
    // Passes as soon as one of the two bits in 0x0C is clear: 0x10 passes, 0x1C does not.
    if (!pollStatus(bench, [](uint8_t v) { return (v & 0x0C) != 0x0C; }))
        return "Loss of signal!";
    // Bit 7 of 49 stays clear from here until the calibration has been copied, then is set again.
    writeClockRegister(bench, 49, 0, 0x80);
    bench.i2cWrite(chip, {246, 2});
    bench.i2cWrite(chip, {241, 0x65});
    // One clear group is enough. 0x10 is in both masks, so a status of 0x10 keeps polling until
    // the attempts run out, while 0 passes at once.
    if (!pollStatus(bench, [](uint8_t v) { return (v & 0x15) == 0 || (v & 0x19) == 0; }))
        return "PLL loss of lock (LOL)!";
    const auto copy = bench.i2cRead(chip, 235, 3);
    bench.i2cWrite(chip, {45, copy->at(0)});
    bench.i2cWrite(chip, {46, copy->at(1)});
    // Only the low two bits are copied: 0xA6 from register 237 contributes 2, and the other six
    // bits of 47 stay.
    writeClockRegister(bench, 47, copy->at(2), 0x03);
    writeClockRegister(bench, 49, 0x80, 0x80);
    bench.i2cWrite(chip, {230, 0});
    return {};
}

struct AdcRecord {
    uint8_t reg;
    uint16_t value;
};

// Bit 0 moves to bit 7 and so on: 0x31 becomes 0x8C, and 0x02 becomes 0x40.
inline uint8_t bitReversed(uint8_t byte) {
    uint8_t out = 0;
    for (int bit = 0; bit < 8; ++bit)
        if ((byte & (1 << bit)) != 0)
            out = static_cast<uint8_t>(out | (0x80 >> bit));
    return out;
}

inline Vk7Bench::Bytes adcBytes(const std::vector<AdcRecord>& records) {
    Vk7Bench::Bytes bytes;
    for (const AdcRecord& record : records)
        for (const uint8_t byte : {record.reg, static_cast<uint8_t>(record.value >> 8), static_cast<uint8_t>(record.value)})
            bytes.push_back(bitReversed(byte));
    return bytes;
}

// The status of the peripheral write: true when 0.
inline bool writePeripheral(Vk7Bench& bench, uint8_t target, const Vk7Bench::Bytes& data) {
    // The length travels in one byte, so data must stay within 255 bytes, which is 85 converter
    // records of three bytes.
    Vk7Bench::Bytes in{0x24, target, static_cast<uint8_t>(data.size())};
    in.insert(in.end(), data.begin(), data.end());
    Vk7Bench::Bytes out(3, 0xFF);
    const auto replied = bench.fx2->handle({Emulator::ControllerPipe::Fx2Command, {}, in, out});
    return replied && out[1] == 0;
}

inline bool writeAdc(Vk7Bench& bench, const std::vector<AdcRecord>& records) {
    return writePeripheral(bench, 2, adcBytes(records));
}

// Clock mode 0, 1, 2 or 3.
inline bool initAdc(Vk7Bench& bench, int mode) {
    // The tables are indexed by mode through at(), so a mode outside 0 to 3 throws before anything
    // is sent. The 0x0F pair must stay last: the emulated converter judges the mode in 0x31 on it,
    // and writing 0x31 alone logs no initialisation.
    const std::array<uint16_t, 4> modeCode{1, 2, 4, 8};
    const std::array<uint16_t, 4> reg3A{0x1010, 0x1010, 0x1010, 0x0810};
    const std::array<uint16_t, 4> reg3B{0x1010, 0x0202, 0x0202, 0x0402};
    const std::array<uint16_t, 4> reg53{1, 1, 1, 4};
    return writeAdc(bench, {{0x00, 0x0001},
                            {0x31, modeCode.at(mode)},
                            {0x3A, reg3A.at(mode)},
                            {0x3B, reg3B.at(mode)},
                            {0x46, 0},
                            {0x53, reg53.at(mode)},
                            {0x25, 0},
                            {0x33, 0x0002},
                            {0x0F, 0x0200},
                            {0x0F, 0}});
}

// The coarse byte and the eight fine bytes, each a value -63..63.
inline bool setAdcGain(Vk7Bench& bench, uint8_t coarse, const std::array<int, 8>& fine) {
    std::array<uint8_t, 8> bytes{};
    for (std::size_t core = 0; core < bytes.size(); ++core) {
        const int v = fine[core];
        // Negative values are stored one lower in six bits with 0x40 set: -1 gives 0x7E and -63
        // gives 0x40. Values beyond the range would change meaning, as 64 also gives 0x40.
        bytes[core] = static_cast<uint8_t>(v >= 0 ? v : (((v - 1) & 0x3F) | 0x40));
    }
    // The lower core goes in the low byte: trims 1 and -1 for cores 0 and 1 make 0x7E01 in
    // register 0x34.
    const auto pair = [&](std::size_t low) { return static_cast<uint16_t>(bytes[low + 1] << 8 | bytes[low]); };
    return writeAdc(bench, {{0x55, coarse}, {0x34, pair(0)}, {0x35, pair(2)}, {0x36, pair(4)}, {0x37, pair(6)}});
}

}  // namespace Marlix::Testing
