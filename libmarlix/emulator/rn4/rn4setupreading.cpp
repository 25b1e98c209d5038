/*
 * Decodes a set-up packet field by field and checks each value where later steps depend on it. The
 * first check that fails puts its reason in refusal and returns nothing, so a returned reading has
 * passed them all. The size check comes first because every later access relies on it.
 */
#include "emulator/rn4/rn4setupreading.h"

#include "base/byteorder.h"

#include <algorithm>

namespace Marlix::Emulator {
namespace {

constexpr uint8_t kStreamBit = 0x01;
constexpr uint8_t kIgnoreHoldOffBit = 0x02;
constexpr uint8_t kTimeOutBit = 0x08;

}  // namespace

std::optional<Rn4SetUpReading> readRn4SetUp(std::span<const uint8_t> packet, std::string& refusal) {
    if (packet.size() != kRn4SetUpSize) {
        refusal = "a set-up packet of " + std::to_string(packet.size()) + " bytes, not " +
                  std::to_string(kRn4SetUpSize);
        return std::nullopt;
    }
    Rn4SetUpReading reading;
    reading.stream = (packet[1] & kStreamBit) != 0;
    reading.ignoreHoldOff = (packet[1] & kIgnoreHoldOffBit) != 0;
    reading.divider = readLE32(packet.subspan(2));
    // Divider 0 gives 100 MHz and 99 gives 1 MHz. The 1 is added as a double, since in 32 bits the
    // largest divider would wrap to 0.
    reading.sampleFrequency = kRn4ClockHertz / (static_cast<double>(reading.divider) + 1.0);
    const uint32_t armAt = readLE32(packet.subspan(6));
    if (armAt < kRn4FirstValid) {
        refusal = "the trigger may fire at memory position " + std::to_string(armAt) +
                  ", before the first valid one";
        return std::nullopt;
    }
    // Cannot go below zero after the check above; position 4 means no hold-off.
    reading.holdOff = armAt - kRn4FirstValid;
    const uint32_t encoded = readLE32(packet.subspan(10));
    // Widened to 64 bits so that the largest encoded value does not wrap when 1 is added.
    const uint64_t n = encoded >= 2 ? uint64_t{encoded} + 1 : encoded;
    const uint64_t extra = reading.divider != 0 ? 1 : 0;
    // Encoded 100 gives n = 101, which is 100 samples with a divider of 1 but 101 with divider 0.
    // An n of 0 stays 0 instead of wrapping.
    reading.postSamples = n >= extra ? n - extra : 0;
    // The samples after the trigger are all new: they may fill the memory round to the trigger.
    if (!reading.stream && reading.postSamples > kRn4MemorySamples) {
        refusal = std::to_string(reading.postSamples) + " post-trigger samples do not fit the memory of " +
                  std::to_string(kRn4MemorySamples);
        return std::nullopt;
    }
    if (reading.stream && reading.postSamples == 0) {
        refusal = "a stream of records of no sample";
        return std::nullopt;
    }
    // In a stream the bit is ignored and the time-out stays empty.
    if ((packet[1] & kTimeOutBit) != 0 && !reading.stream)
        reading.timeOut = readLE32(packet.subspan(14));
    reading.levelA = readLE16(packet.subspan(22));
    reading.levelB = readLE16(packet.subspan(24));
    switch (packet[21]) {
        case 0:
            reading.kind = WordTrigger::Kind::Rising;
            reading.words = {reading.levelA, 0, reading.levelB};
            break;
        case 1:
            reading.kind = WordTrigger::Kind::Falling;
            reading.words = {reading.levelA, 0, reading.levelB};
            break;
        case 2:
        case 3:
            reading.kind = packet[21] == 2 ? WordTrigger::Kind::Inside : WordTrigger::Kind::Outside;
            // The levels may come in either order: 0x9000 and 0x7000 give a window from 0x7000 to
            // 0x9000.
            reading.words = {std::min(reading.levelA, reading.levelB),
                             std::max(reading.levelA, reading.levelB), 0};
            break;
        default:
            refusal = "trigger kind " + std::to_string(packet[21]) + " is not one of 0 to 3";
            return std::nullopt;
    }
    return reading;
}

}  // namespace Marlix::Emulator
