/*
 * Decodes a set-up packet into a Measurement, serves the register map byte by byte and turns
 * source values into 16-bit codes. A packet comes in through setUp, which hands it to the base
 * class unless a refusal is pending; measurementOf checks its size and ranges. The bench's knobs
 * and the counter are atomics, so they may be set or read while another thread uses the
 * instrument.
 */
#include "emulator/genericinstrument.h"

#include <algorithm>
#include <cmath>

namespace Marlix::Emulator {

void GenericInstrument::setStandInFamily(uint8_t family, uint32_t granularity) {
    family_ = family;
    granularity_ = granularity;
}

void GenericInstrument::refuseNextSetUp() {
    refuseNextSetUp_ = true;
}

bool GenericInstrument::setUp(std::span<const uint8_t> packet) {
    // The exchange uses up the refusal, so exactly one packet is turned away, and the base class
    // never sees it.
    if (refuseNextSetUp_.exchange(false) || !MeasuringInstrument::setUp(packet))
        return false;
    // Only accepted packets count.
    ++setUpCount_;
    return true;
}

bool GenericInstrument::readRegisters(uint16_t address, std::span<uint8_t> out) {
    // Each value is fetched once before the loop, so that all bytes of a register in one read
    // belong to the same number.
    const uint64_t trigger = lastTriggerPosition();
    const uint32_t firstValid = firstValidPosition();
    const uint16_t stamp = lastTriggerStamp();
    const uint32_t granularity = granularity_;
    const auto byteOf = [](uint64_t value, std::size_t index) { return static_cast<uint8_t>(value >> (8 * index)); };
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Computed as std::size_t, so a read running past 0xFFFF yields zeros instead of wrapping
        // to register 0.
        const std::size_t at = address + i;
        if (at < Generic::kFirstValidRegister)
            out[i] = byteOf(trigger, at - Generic::kTriggerPositionRegister);
        else if (at < Generic::kFirstValidRegister + 4)
            out[i] = byteOf(firstValid, at - Generic::kFirstValidRegister);
        else if (at == Generic::kCombiTriggeredRegister)
            out[i] = isCombiTriggered() ? 1 : 0;
        else if (at == Generic::kFamilyRegister)
            out[i] = family_;
        else if (at >= Generic::kTriggerStampRegister && at < Generic::kTriggerStampRegister + 2)
            out[i] = byteOf(stamp, at - Generic::kTriggerStampRegister);
        else if (at >= Generic::kGranularityRegister && at < Generic::kGranularityRegister + 4)
            out[i] = byteOf(granularity, at - Generic::kGranularityRegister);
        else
            out[i] = 0;
    }
    return true;
}

// Only the combination mode and the sync signal are programmed; the other registers are read-only.
bool GenericInstrument::writeRegisters(uint16_t address, std::span<const uint8_t> data) {
    if (data.size() != 1)
        return false;
    if (address == Generic::kCombinationModeRegister) {
        setCombination((data[0] & 1) != 0);
        return true;
    }
    if (address == Generic::kCombiSyncRegister) {
        setSyncSignal((data[0] & 1) != 0);
        return true;
    }
    return false;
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
    // The field carries a signed number in its 64 bits; each negative one becomes -1.0, and
    // 2500000 becomes 2.5 seconds.
    const auto microseconds = static_cast<int64_t>(readBE64(packet.subspan(Generic::kTimeOutAt)));
    measurement.triggerTimeOut = microseconds < 0 ? -1.0 : static_cast<double>(microseconds) / 1e6;
    measurement.chainDistance = readBE16(packet.subspan(Generic::kDistanceAt));
    // Pre-samples may fill the whole record but not exceed it.
    if (measurement.recordLength == 0 || measurement.recordLength > Generic::kMemorySamples ||
        measurement.preSamples > measurement.recordLength || measurement.sampleFrequency <= 0.0)
        return std::nullopt;
    return measurement;
}

uint16_t GenericInstrument::codeOf(uint8_t, double value) const {
    // Halves round away from zero: 2.5 gives 3, while -3.2 gives 0 and 70000 gives 65535.
    return static_cast<uint16_t>(std::clamp(std::lround(value), 0L, 65535L));
}

}  // namespace Marlix::Emulator
