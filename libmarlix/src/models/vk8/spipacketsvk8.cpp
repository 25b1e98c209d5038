/*
 * Builds byte packets from register entries and leaves sending them to the caller. Clock chip and
 * converter entries become 8-byte SPI packets placed back to back in entry order, while the
 * register-8 sequences are fixed lists of 5-byte FPGA writes. Only the converter packets are
 * padded to a bulk size here.
 */
#include "models/vk8/spipacketsvk8.h"

#include "base/byteorder.h"

namespace Marlix {
namespace {

constexpr std::uint8_t kSpiPacket = 0x70;
constexpr std::size_t kSpiPacketSize = 8;
constexpr std::uint8_t kSpiSequenceRegister = 8;

// Eight writes of 5 bytes fill the 40-byte array exactly. They differ only in the last byte, and
// their order is that of values.
std::array<std::uint8_t, kRegister8SequenceSize> register8Sequence(const std::array<std::uint8_t, 8>& values) {
    std::array<std::uint8_t, kRegister8SequenceSize> out{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint8_t* packet = out.data() + 5 * i;
        packet[0] = kFpgaWritePacketVK8;
        packet[1] = kSpiSequenceRegister;
        packet[2] = 1;
        packet[3] = 0;
        packet[4] = values[i];
    }
    return out;
}

}  // namespace

std::uint32_t alignUp4Min32(std::uint32_t n) {
    // Adding 3 and clearing the low two bits rounds up: 33 becomes 36, while 0 and 24 end at the
    // minimum of 32.
    const std::uint32_t rounded = (n + 3U) & ~3U;
    return rounded < 32 ? 32 : rounded;
}

std::vector<std::uint8_t> clockChipPacketsVK8(std::span<const ClockChipEntryVK8> entries) {
    // No entries give an empty vector, unlike adcPacketsVK8, which then returns 32 zero bytes.
    std::vector<std::uint8_t> out(kSpiPacketSize * entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::span<std::uint8_t> packet(out.data() + kSpiPacketSize * i, kSpiPacketSize);
        packet[0] = kSpiPacket;
        packet[1] = 0x0A;
        packet[2] = 0x03;
        packet[3] = 0x05;
        packet[4] = 0x01;
        // The 16-bit register goes high byte first, so 0x0123 is sent as 0x01, 0x23.
        ByteOrder::writeBig<std::uint16_t>(packet.subspan(5, 2), entries[i].reg);
        packet[7] = entries[i].value;
    }
    return out;
}

std::vector<std::uint8_t> adcPacketsVK8(std::span<const AdcEntryVK8> entries) {
    // Three entries take 24 bytes and leave 8 zeros at the end; five take 40 and need no padding.
    std::vector<std::uint8_t> out(alignUp4Min32(static_cast<std::uint32_t>(kSpiPacketSize * entries.size())));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::span<std::uint8_t> packet(out.data() + kSpiPacketSize * i, kSpiPacketSize);
        packet[0] = kSpiPacket;
        packet[1] = 0x05;
        packet[2] = 0x03;
        packet[3] = 0x05;
        packet[4] = 0x02;
        packet[5] = entries[i].reg;
        // Here the value is the 16-bit field and the register a single byte, the reverse of the
        // clock chip's layout.
        ByteOrder::writeBig<std::uint16_t>(packet.subspan(6, 2), entries[i].value);
    }
    return out;
}

std::array<std::uint8_t, kRegister8SequenceSize> register8SequenceAVK8() {
    return register8Sequence({4, 4, 0, 2, 0, 0, 0, 0});
}

std::array<std::uint8_t, kRegister8SequenceSize> register8SequenceBVK8() {
    return register8Sequence({8, 8, 8, 0, 0, 0, 0, 0});
}

}  // namespace Marlix
