/*
 * Turns a coupling, a range and a circuit variant into a switch word and a trim position, and
 * packs switch, offset and gain values into controller commands. The functions keep no state: a
 * caller takes the choice first, sends its word through switchCommandVK1 and uses its position to
 * find the DAC words. The two commands differ in byte order, low byte first for the switch word
 * and high byte first for the DAC words.
 */
#include "models/vk1/frontendvk1.h"

#include <algorithm>
#include <stdexcept>

#include "base/byteorder.h"
#include "hardware/oscilloscopeinfo.h"

namespace Marlix {
namespace {

constexpr std::array<std::uint16_t, 9> kVoltageWords{0x8012, 0x4012, 0x2012, 0x8401, 0x4401,
                                                     0x2401, 0x8204, 0x4204, 0x2204};
constexpr std::uint16_t kDcBit = 0x20;
constexpr std::array<std::uint16_t, 8> kVariant1Words{0x8832, 0x8832, 0x4832, 0x2832,
                                                      0x8C21, 0x8C21, 0x4C21, 0x4C21};
// The voltage positions of the ranges whose full scale the variant-1 conversion uses.
constexpr std::array<std::uint32_t, 8> kVariant1Positions{0, 0, 1, 2, 3, 3, 4, 4};
constexpr std::array<std::uint16_t, 8> kVariant2Words{0x4832, 0x2832, 0x8C21, 0x4C21,
                                                      0x4132, 0x2132, 0x8521, 0x4521};
constexpr std::array<std::uint32_t, 8> kVariant2Positions{1, 2, 3, 4, 1, 2, 3, 4};

std::array<std::uint8_t, 8> dacCommand(std::uint8_t channel, const std::array<std::uint16_t, 3>& words) {
    std::array<std::uint8_t, 8> out{kFrontEndDacCommandVK1, channel};
    for (std::size_t i = 0; i < words.size(); ++i)
        writeBE16(std::span(out).subspan(2 + 2 * i), words[i]);
    return out;
}

}  // namespace

FrontEndChoiceVK1 frontEndChoiceVK1(std::uint32_t coupling, std::uint32_t rangeIndex, std::uint32_t variant) {
    if (coupling != kCouplingResistance) {
        // Coupling 0 adds the bit to the range's word: range 0 gives 0x8012 | 0x20 = 0x8032.
        const std::uint16_t dc = coupling == 0 ? kDcBit : 0;
        return {static_cast<std::uint16_t>(kVoltageWords.at(rangeIndex) | dc), rangeIndex};
    }
    switch (variant) {
        case 1:
            // Neighbouring ranges may share a setting: ranges 0 and 1 both give word 0x8832 and
            // position 0.
            return {kVariant1Words.at(rangeIndex), kVariant1Positions.at(rangeIndex)};
        case 2:
            return {kVariant2Words.at(rangeIndex), kVariant2Positions.at(rangeIndex)};
        default:
            return {0, rangeIndex};
    }
}

// Gives the same word and position as resistance range 7 of the variant.
FrontEndChoiceVK1 connectionTestChoiceVK1(std::uint32_t variant) {
    switch (variant) {
        case 1:
            return {0x4C21, 4};
        case 2:
            return {0x4521, 4};
        default:
            return {0, 7};
    }
}

std::array<std::uint8_t, 4> switchCommandVK1(std::uint8_t channel, std::uint16_t word) {
    // Word 0x8032 goes out as 0x32, 0x80.
    return {kFrontEndSwitchCommandVK1, channel, static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
}

std::array<std::uint8_t, 8> offsetCommandVK1(std::uint8_t channel, std::uint16_t a, std::uint16_t b) {
    // Bits 8 to 11 of each word are replaced by a fixed 1, 5 or 3, so those bits of a and b are
    // lost. With a and b both 0x2080 the words are 0x2181, 0x257F and 0x2380.
    return dacCommand(channel, {static_cast<std::uint16_t>(((a + 1) & 0xF0FF) | 0x0100),
                                static_cast<std::uint16_t>(((a - 1) & 0xF0FF) | 0x0500),
                                static_cast<std::uint16_t>((b & 0xF0FF) | 0x0300)});
}

std::uint8_t gainStepVK1(std::uint16_t word) {
    // The floor of 2 keeps g - 2 in gainCommandVK1 from going below zero.
    return static_cast<std::uint8_t>(std::max(word >> 8, 2));
}

std::array<std::uint8_t, 8> gainCommandVK1(std::uint8_t channel, std::uint16_t word) {
    const std::uint8_t g = gainStepVK1(word);
    // Word 0x0580 gives g = 5 and the DAC words 0x0005, 0x0403 and 0x0280.
    return {kFrontEndDacCommandVK1, channel, 0x00, g, 0x04, static_cast<std::uint8_t>(g - 2),
            0x02, static_cast<std::uint8_t>(word)};
}

}  // namespace Marlix
