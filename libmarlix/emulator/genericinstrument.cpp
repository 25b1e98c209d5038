#include "emulator/genericinstrument.h"

#include <algorithm>
#include <cmath>

namespace Marlix::Emulator {

bool GenericInstrument::readRegisters(uint16_t address, std::span<uint8_t> out) {
    const uint64_t trigger = lastTriggerPosition();
    const uint32_t firstValid = firstValidPosition();
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::size_t at = address + i;
        if (at < Generic::kFirstValidRegister)
            out[i] = static_cast<uint8_t>(trigger >> (8 * (at - Generic::kTriggerPositionRegister)));
        else if (at < Generic::kFirstValidRegister + 4)
            out[i] = static_cast<uint8_t>(firstValid >> (8 * (at - Generic::kFirstValidRegister)));
        else if (at == Generic::kCombiTriggeredRegister)
            out[i] = isCombiTriggered() ? 1 : 0;
        else
            out[i] = 0;
    }
    return true;
}

// Only the combination mode is programmed; the other registers are read-only.
bool GenericInstrument::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    if (address != Generic::kCombinationModeRegister || data.size() != 1)
        return false;
    setCombination((data[0] & 1) != 0);
    return true;
}

std::optional<Measurement> GenericInstrument::measurementOf(std::span<const uint8_t> packet) const {
    if (packet.size() != Generic::kSetUpSize)
        return std::nullopt;
    Measurement measurement;
    measurement.stream = (packet[Generic::kModeByte] & 1) != 0;
    for (std::size_t channel = 0; channel < Generic::kChannelCount; ++channel)
        measurement.channels.push_back(((packet[Generic::kChannelByte] >> channel) & 1) != 0);
    measurement.recordLength = readBE64(packet.subspan(Generic::kRecordLengthAt));
    measurement.preSamples = readBE64(packet.subspan(Generic::kPreSamplesAt));
    measurement.sampleFrequency =
        static_cast<double>(readBE64(packet.subspan(Generic::kMilliHertzAt))) / 1000.0;
    const auto microseconds = static_cast<int64_t>(readBE64(packet.subspan(Generic::kTimeOutAt)));
    measurement.triggerTimeOut = microseconds < 0 ? -1.0 : static_cast<double>(microseconds) / 1e6;
    measurement.chainDistance = readBE16(packet.subspan(Generic::kDistanceAt));
    if (measurement.recordLength == 0 || measurement.recordLength > Generic::kMemorySamples ||
        measurement.preSamples > measurement.recordLength || measurement.sampleFrequency <= 0.0)
        return std::nullopt;
    return measurement;
}

uint16_t GenericInstrument::codeOf(uint8_t, double value) const {
    return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

}  // namespace Marlix::Emulator
