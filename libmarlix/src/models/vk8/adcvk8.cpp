/*
 * Turns a converter mode and a channel mask into register writes, as plain data that the caller
 * has to send. The mode picks a row of a constant table, and the mask decides which input codes go
 * into the two select words. The mode list merges both into one ordered sequence, so a bad mode
 * throws before a list exists. Fine-gain bytes are packed separately and depend on neither.
 */
#include "models/vk8/adcvk8.h"

#include <stdexcept>

namespace Marlix {
namespace {

constexpr std::array<AdcModeVK8, kAdcModesVK8> kModes{{
    {1, 0, 0x0F00, 0},
    {2, 0, 0x0F00, 0},
    {4, 0, 0x0F00, 0},
    {1, 3, 0x00FF, 1},
    {2, 3, 0x00FF, 1},
    {8, 4, 0x0F0F, 0},
}};

constexpr std::array<std::uint16_t, 4> kInputCodes{16, 8, 4, 2};

// Multiplying by 0x101 puts the same code into both bytes: channel 1 gives 8 * 0x101 = 0x0808. The
// channel must be below 4, as the table is indexed unchecked.
std::uint16_t selectOf(std::uint32_t channel) {
    return static_cast<std::uint16_t>(kInputCodes[channel] * 0x101);
}

// The result fits in seven bits. Values from 128 up keep the low six bits of x - 1 and get bit 6
// set: 200 gives (199 & 0x3F) | 0x40 = 71.
std::uint8_t fineGainCode(std::uint8_t x) {
    return x < 128 ? x : static_cast<std::uint8_t>(((x - 1) & 0x3F) | 0x40);
}

}  // namespace

const AdcModeVK8& adcModeVK8(std::uint32_t mode) {
    return kModes.at(mode);
}

const std::vector<AdcEntryVK8>& adcInitialSequenceVK8() {
    static const std::vector<AdcEntryVK8> sequence{
        {0x00, 0x0001}, {0x31, 0x0001}, {0x3A, 0x1010}, {0x3B, 0x1010}, {0x46, 0x0000},
        {0x53, 0x0000}, {0x25, 0x0000}, {0x26, 0xFFD0}, {0x27, 0x0000}, {0x55, 0x0000},
        {0x33, 0x0002}, {0x2A, 0x0000}, {0x2B, 0x0000}, {0x34, 0x0000}, {0x35, 0x0000},
        {0x36, 0x0000}, {0x37, 0x0000}, {0x12, 0x4666}, {0x0F, 0x0200}, {0x0F, 0x0000},
    };
    return sequence;
}

std::array<std::uint16_t, 2> adcInputSelectsVK8(std::uint32_t mode, std::uint32_t channelMask) {
    std::vector<std::uint32_t> channels;
    // Channels are gathered in ascending order, and mask bits above bit 3 are ignored.
    for (std::uint32_t c = 0; c < kInputCodes.size(); ++c)
        if ((channelMask & (1U << c)) != 0)
            channels.push_back(c);
    switch (mode) {
        // One-input modes use the lowest channel of the mask and drop the others; an empty mask
        // gives 0.
        case 0:
        case 3: {
            const std::uint16_t x = channels.empty() ? 0 : selectOf(channels[0]);
            return {x, x};
        }
        case 1:
        case 4:
            if (channels.empty())
                return {0, 0};
            // Mask 0b0110 gives 0x0808 and 0x0404; a single channel fills both selects.
            return {selectOf(channels[0]), selectOf(channels.size() > 1 ? channels[1] : channels[0])};
        default:
            // The mask plays no part here: read from low byte to high, the two words hold the
            // codes of channels 0, 1, 2 and 3.
            return {0x0810, 0x0204};
    }
}

std::vector<AdcEntryVK8> adcModeListVK8(std::uint32_t mode, std::uint32_t channelMask) {
    const AdcModeVK8& m = adcModeVK8(mode);
    const auto [x, y] = adcInputSelectsVK8(mode, channelMask);
    return {
        {0x00, 0x0001},   {0x31, m.channelMode}, {0x3A, x},      {0x3B, y},      {0x46, 0},         {0x53, m.resolution},
        {0x26, m.clockPhase}, {0x25, 0x0010},    {0x33, 0x0002}, {0x0F, 0x0200}, {0x0F, 0x0000},
    };
}

// The even byte goes low and the odd one high: bytes 5 and 200 give 0x4705.
std::array<std::uint16_t, 4> adcFineGainWordsVK8(const std::array<std::uint8_t, 8>& bytes) {
    std::array<std::uint16_t, 4> words{};
    for (std::size_t k = 0; k < words.size(); ++k)
        words[k] = static_cast<std::uint16_t>(fineGainCode(bytes[2 * k]) | fineGainCode(bytes[2 * k + 1]) << 8);
    return words;
}

}  // namespace Marlix
