#pragma once
// The generic instrument's own set-up packet and register map, which the test oscilloscope writes and
// reads. Packet fields are big-endian, as in every FX2 command packet; registers are little-endian.
//
//   byte 0       command code (the controller writes it)
//   byte 1       bit 0: stream mode
//   byte 2       enabled channels, bit per channel
//   bytes 3..10  record length
//   bytes 11..18 pre-samples
//   bytes 19..26 sample frequency in millihertz
//   bytes 27..34 trigger time-out in microseconds, signed: 0 at once, below 0 never
//   bytes 35..36 distance from the master in a combination, 0 for the master
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "emulator/byteorder.h"

namespace Marlix::Emulator::Generic {

inline constexpr std::size_t kChannelCount = 4;
inline constexpr uint32_t kMemorySamples = uint32_t{1} << 18;

inline constexpr std::size_t kSetUpSize = 37;
inline constexpr std::size_t kModeByte = 1;
inline constexpr std::size_t kChannelByte = 2;
inline constexpr std::size_t kRecordLengthAt = 3;
inline constexpr std::size_t kPreSamplesAt = 11;
inline constexpr std::size_t kMilliHertzAt = 19;
inline constexpr std::size_t kTimeOutAt = 27;
inline constexpr std::size_t kDistanceAt = 35;

inline constexpr uint16_t kTriggerPositionRegister = 0x00;  // 8 bytes
inline constexpr uint16_t kFirstValidRegister = 0x08;       // 4 bytes
inline constexpr uint16_t kCombinationModeRegister = 0x0C;  // written: bit 0 on in a combination
inline constexpr uint16_t kCombiTriggeredRegister = 0x0D;   // read: 1 when triggered through it
inline constexpr uint16_t kCombiSyncRegister = 0x0E;        // written: bit 0 shows the sync edge
inline constexpr uint16_t kFamilyRegister = 0x0F;           // read: stand-in family, 7, 8 or 0 for neither
inline constexpr uint16_t kTriggerStampRegister = 0x10;     // 2 bytes: the stamp counter at the last trigger
inline constexpr uint16_t kGranularityRegister = 0x12;      // 4 bytes: the unit of its trigger points
inline constexpr uint8_t kFamilyVK7 = 7;
inline constexpr uint8_t kFamilyVK8 = 8;

inline std::vector<uint8_t> setUpPacket(bool stream, uint8_t channels, uint64_t recordLength,
                                        uint64_t preSamples, double sampleFrequency, double triggerTimeOut = -1.0,
                                        uint16_t distance = 0) {
    std::vector<uint8_t> packet(kSetUpSize, 0);
    packet[kModeByte] = stream ? 1 : 0;
    packet[kChannelByte] = channels;
    writeBE64(std::span(packet).subspan(kRecordLengthAt), recordLength);
    writeBE64(std::span(packet).subspan(kPreSamplesAt), preSamples);
    writeBE64(std::span(packet).subspan(kMilliHertzAt), static_cast<uint64_t>(std::llround(sampleFrequency * 1000.0)));
    // Longer than anyone waits, and NaN, is for ever.
    const int64_t microseconds = triggerTimeOut < 0.0 || !(triggerTimeOut < 1e9)
                                     ? -1
                                     : static_cast<int64_t>(std::llround(triggerTimeOut * 1e6));
    writeBE64(std::span(packet).subspan(kTimeOutAt), static_cast<uint64_t>(microseconds));
    writeBE16(std::span(packet).subspan(kDistanceAt), distance);
    return packet;
}

}  // namespace Marlix::Emulator::Generic
