#pragma once
// The VK1's front-end commands: the switch word that picks coupling, range and resistance source,
// the range position whose DAC words trim it, and the bytes of the two raw controller commands.
#include <array>
#include <cstdint>

namespace Marlix {

constexpr std::uint8_t kFrontEndSwitchCommandVK1 = 0xF0;
constexpr std::uint8_t kFrontEndDacCommandVK1 = 0xF1;
constexpr std::size_t kFrontEndReplySizeVK1 = 2;

struct FrontEndChoiceVK1 {
    std::uint16_t switchWord = 0;
    std::uint32_t position = 0;  // range position of the DAC words
    friend bool operator==(const FrontEndChoiceVK1&, const FrontEndChoiceVK1&) = default;
};

// A voltage range (couplings 0 and 1) or a resistance range of the circuit variant; throws
// std::out_of_range for a range index the coupling does not have.
FrontEndChoiceVK1 frontEndChoiceVK1(std::uint32_t coupling, std::uint32_t rangeIndex, std::uint32_t variant);
FrontEndChoiceVK1 connectionTestChoiceVK1(std::uint32_t variant);

std::array<std::uint8_t, 4> switchCommandVK1(std::uint8_t channel, std::uint16_t word);
// The offset pair a and b as the three DAC words that carry them.
std::array<std::uint8_t, 8> offsetCommandVK1(std::uint8_t channel, std::uint16_t a, std::uint16_t b);
// The gain step of a gain word: its high byte, at least 2.
std::uint8_t gainStepVK1(std::uint16_t word);
std::array<std::uint8_t, 8> gainCommandVK1(std::uint8_t channel, std::uint16_t word);

}  // namespace Marlix
