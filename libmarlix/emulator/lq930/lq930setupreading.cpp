/*
 * Turns the raw set-up packet into typed stream settings: size, command byte and stream bit are
 * checked before the fields are read, then the fields themselves. The first check that fails
 * writes its reason into the caller's string and yields nothing; on success that string is left
 * untouched.
 */
#include "emulator/lq930/lq930setupreading.h"

#include <string>

#include "emulator/byteorder.h"
#include "emulator/lq930/lq930board.h"

namespace Marlix::Emulator {

std::optional<Lq930SetUpReading> readLq930SetUp(std::span<const uint8_t> packet, std::string& refusal) {
    if (packet.size() != kLq930SetUpSize) {
        refusal = "a set-up packet of " + std::to_string(packet.size()) + " bytes";
        return std::nullopt;
    }
    if (packet[0] != 0x05) {
        refusal = "command byte " + std::to_string(packet[0]);
        return std::nullopt;
    }
    if ((packet[1] & 1) == 0) {
        refusal = "the instrument only streams";
        return std::nullopt;
    }
    Lq930SetUpReading reading;
    reading.packetBytes = readLE16(packet.subspan(2));
    reading.clockSelect = packet[4];
    // Widened to 64 bits before the addition, so that a word of 0xFFFFFFFF gives 4294967296 and
    // not a divider of 0.
    reading.divider = uint64_t{readLE32(packet.subspan(5))} + 1;
    reading.rangeSet = packet[9];
    // Whole samples per USB packet, or the stream would split a sample between two.
    if (reading.packetBytes == 0 || reading.packetBytes % 2 != 0) {
        refusal = "USB packets of " + std::to_string(reading.packetBytes) + " bytes";
        return std::nullopt;
    }
    if (reading.clockSelect > 1) {
        refusal = "no base clock " + std::to_string(reading.clockSelect);
        return std::nullopt;
    }
    if (reading.rangeSet > 1) {
        refusal = "no range set " + std::to_string(reading.rangeSet);
        return std::nullopt;
    }
    // The checks above keep the clock index within 0 and 1. A divider word of 4 on the 250 kHz
    // clock divides by 5 and gives 50 kHz.
    reading.sampleFrequency = kLq930ClockHertz[reading.clockSelect] / static_cast<double>(reading.divider);
    return reading;
}

}  // namespace Marlix::Emulator
