/*
 * Turns a VK1 set-up packet into the clock, trigger and time-out values an emulated measurement
 * runs on. readVk1SetUp checks the packet's shape, has vk1DividedClock decode the clock, scales it
 * for the image and, in block mode, has channelTrigger read the five bytes of each enabled
 * channel. The first thing that cannot be decoded ends the reading with an empty result and a text
 * in refusal. No state is kept between calls.
 */
#include "emulator/vk1/vk1setupreading.h"

#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr std::array<double, 16> kDividers = {1,    2,     4,     5,      10,     20,      40,      80,
                                              160,  640,   2560,  10240,  40960,  163840,  2621440, 41943040};
constexpr double kTimeOutStep = 0.01;
constexpr uint8_t kCombinedModeByte = 3;

double imageScale(int resolutionBits) {
    switch (resolutionBits) {
        case 8:
            return 2.0;
        case 14:
            return 1.0 / 16;
        case 16:
            return 1.0 / 256;
        default:
            return 1.0;
    }
}

// Level B goes third in words for an edge and second for a window, with zero in the slot left
// over; levelA and levelB hold the plain values either way.
std::optional<Vk1ChannelTrigger> channelTrigger(std::span<const uint8_t> field, std::string& refusal) {
    Vk1ChannelTrigger out;
    out.levelA = readLE16(field);
    out.levelB = readLE16(field.subspan(2));
    switch (field[4]) {
        case 1:
            out.kind = WordTrigger::Kind::Rising;
            out.words = {out.levelA, 0, out.levelB};
            break;
        case 2:
            out.kind = WordTrigger::Kind::Falling;
            out.words = {out.levelA, 0, out.levelB};
            break;
        case 9:
            out.kind = WordTrigger::Kind::Inside;
            out.words = {out.levelA, out.levelB, 0};
            break;
        case 5:
            out.kind = WordTrigger::Kind::Outside;
            out.words = {out.levelA, out.levelB, 0};
            break;
        default:
            refusal = "no trigger kind " + std::to_string(field[4]);
            return std::nullopt;
    }
    return out;
}

}  // namespace

std::optional<double> vk1DividedClock(uint32_t code) {
    if (code == 0)
        return kVk1ClockHertz;
    const uint32_t low = code & 0xFFFF;
    if (low >= 0x20 && low < 0x40 && low % 2 == 0 && code >> 16 == 0)
        return kVk1ClockHertz / kDividers[(low - 0x20) / 2];
    // The high word holds a second division, by count + 1 or, after divider 5, by count itself.
    // Code 0x40 with high word 4 gives 50 MHz / 1 / 5 = 10 MHz; 0x46 with 4 gives 50 MHz / 5 / 4 =
    // 2.5 MHz.
    if (low >= 0x40 && low < 0x60 && low % 2 == 0) {
        const double divider = kDividers[(low - 0x40) / 2];
        const uint32_t count = code >> 16;
        const double by = divider == 5 ? count : count + 1.0;
        // Reached with divider 5 and a zero high word; count + 1.0 is at least 1.
        if (by == 0)
            return std::nullopt;
        return kVk1ClockHertz / divider / by;
    }
    return std::nullopt;
}

std::optional<Vk1SetUpReading> readVk1SetUp(std::span<const uint8_t> packet, int resolutionBits, std::string& refusal) {
    if (packet.size() != kVk1SetUpSize || packet[0] != 0x05) {
        refusal = "not a set-up packet of 34 bytes";
        return std::nullopt;
    }
    Vk1SetUpReading out;
    out.stream = (packet[1] & 0x01) != 0;
    const uint32_t code = packet[9] | uint32_t{readLE16(packet.subspan(10))} << 16;
    const std::optional<double> clock = vk1DividedClock(code);
    if (!clock) {
        refusal = "no sample clock of code " + std::to_string(code);
        return std::nullopt;
    }
    out.dividedClock = *clock;
    out.sampleFrequency = *clock * imageScale(resolutionBits);
    // In stream mode the block fields keep their defaults and their bytes go unchecked.
    if (out.stream)
        return out;
    out.postSamples = readLE32(packet.subspan(4));
    out.sources = packet[15];
    out.combined = packet[14] == kCombinedModeByte;
    out.atOnce = (out.sources & 0x80) != 0;
    // A set bit with a count of zero is a time-out of 0 s, unlike the empty optional; a count of
    // 100 makes 1 s.
    if ((packet[1] & 0x08) != 0)
        out.timeOutSeconds = readBE16(packet.subspan(32)) * kTimeOutStep;
    for (std::size_t ch = 0; ch < out.channels.size(); ++ch) {
        if ((out.sources >> ch & 1) == 0)
            continue;
        const std::optional<Vk1ChannelTrigger> trigger = channelTrigger(packet.subspan(17 + 5 * ch, 5), refusal);
        if (!trigger)
            return std::nullopt;
        out.channels[ch] = *trigger;
        out.channels[ch].enabled = true;
    }
    return out;
}

}  // namespace Marlix::Emulator
