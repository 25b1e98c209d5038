#pragma once
// The packets that reach the VK8's chips through its FX3: SPI writes to the clock chip and the
// converter, and the FPGA's register-8 sequences. The firmware takes them on the bulk pipe.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Marlix {

struct ClockChipEntryVK8 {
    std::uint16_t reg = 0;
    std::uint8_t value = 0;
};

struct AdcEntryVK8 {
    std::uint8_t reg = 0;
    std::uint16_t value = 0;
};

// The size of a bulk packet for n bytes: a multiple of 4, at least 32.
std::uint32_t alignUp4Min32(std::uint32_t n);

// Exactly 8 bytes per entry.
std::vector<std::uint8_t> clockChipPacketsVK8(std::span<const ClockChipEntryVK8> entries);
// 8 bytes per entry, zero-filled up to alignUp4Min32.
std::vector<std::uint8_t> adcPacketsVK8(std::span<const AdcEntryVK8> entries);

// The first byte of an FPGA register write packet.
constexpr std::uint8_t kFpgaWritePacketVK8 = 0x77;

constexpr std::size_t kRegister8SequenceSize = 40;
// Eight FPGA writes to register 8 in one packet: A before the converter is set up, B to take a
// new converter mode.
std::array<std::uint8_t, kRegister8SequenceSize> register8SequenceAVK8();
std::array<std::uint8_t, kRegister8SequenceSize> register8SequenceBVK8();

}  // namespace Marlix
