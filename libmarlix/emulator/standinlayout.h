#pragma once
// Our stand-in images, as the generator writes them and the emulated instrument checks them. None of
// this is the content of any real instrument image: the tags, layouts and fillers are ours.
//
// FPGA bitstream (the inflated content of an image record), little-endian:
//   0  8 bytes  tag "MXFPGA01"
//   8 12 bytes  model name, zero-padded ("VK7", "VK1f12", ...)
//  20  uint16   FPGA version word 0, then word 1 at 22
//  24  uint32   payload length (the bytes after this header)
//  28  uint32   CRC-32 of the payload
//
// FX2 firmware: RAM from address 0 holds the code, directly followed by the signature record:
//   0  8 bytes  tag "MXFX2SIG"
//   8  4 x uint16 USB product ids served (0: unused)
//  16  4 x uint16 version words w0..w3 the running firmware reports
//  24  uint16   reserved, 0
//  26  uint32   CRC-32 of RAM from address 0 up to this field
// The loader image starts with the tag "MXFX2LDR".
//
// FX3 firmware: a boot image {4-byte header "MX3B", sections {uint32 words, uint32 load address,
// data}, the final section {0, entry point}, the checksum word}. One section holds only the
// signature record:
//   0  8 bytes  tag "MXFX3SIG"
//   8  4 x uint16 version words w0..w3 the running firmware reports
//  16  uint32   CRC-32 of the data of the other sections, in image order
//
// BusyBee firmware (the VK8's board units): the code from flash address 0, directly followed by the
// version record:
//   0  4 bytes  tag "MXBB"
//   4  4 bytes  the version as the unit's register 16 gives it, byte 0 first
//   8  uint32   CRC-32 of the flash from address 0 up to this field
// The library carries it in 22-byte records {length 0-16, 0, uint16 address, type (0 data, 1 end,
// 4 ignored), 17 data bytes of which length are used}.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Marlix::Emulator::StandIn {

inline constexpr std::size_t kFpgaHeaderSize = 32;
inline constexpr std::size_t kFpgaModelLength = 12;
inline constexpr std::size_t kFx2SignatureSize = 30;
inline constexpr std::size_t kFx2SignatureCrcAt = 26;
inline constexpr std::array<uint8_t, 8> kFx2LoaderTag{'M', 'X', 'F', 'X', '2', 'L', 'D', 'R'};

struct FpgaHeader {
    std::string model;
    uint16_t version0 = 0;
    uint16_t version1 = 0;
};

// The whole bitstream: header and payload.
std::vector<uint8_t> makeFpgaBitstream(const FpgaHeader& header, std::span<const uint8_t> payload);
// The header of a bitstream whose tag, length and CRC check out; why says what did not.
std::optional<FpgaHeader> checkFpgaBitstream(std::span<const uint8_t> bitstream, std::string& why);

struct Fx2Signature {
    std::array<uint16_t, 4> productIds{};
    uint64_t version = 0;  // w3.w2.w1.w0, w3 highest
};

// The code followed by its signature record, CRC filled in.
std::vector<uint8_t> makeFx2Firmware(std::span<const uint8_t> code, const Fx2Signature& signature);
// The first signature in the RAM at or after from, when its CRC checks out; why says what did not.
std::optional<Fx2Signature> checkFx2Firmware(std::span<const uint8_t> ram, std::size_t from, std::string& why);
bool hasFx2SignatureTag(std::span<const uint8_t> ram);
bool holdsFx2Loader(std::span<const uint8_t> ram);

inline constexpr std::size_t kFx3SignatureSize = 20;

struct Fx3Section {
    uint32_t address = 0;
    std::vector<uint8_t> data;  // whole words
};

// The code sections, then the signature section at signatureAddress, the final section and the
// checksum.
std::vector<uint8_t> makeFx3Firmware(const std::vector<Fx3Section>& code, uint32_t signatureAddress, uint64_t version,
                                     uint32_t entryPoint);
// The version of the signature among the memory writes as the boot loader received them, when its
// CRC over the data of the other writes checks out; why says what did not.
std::optional<uint64_t> checkFx3Firmware(const std::vector<Fx3Section>& writes, std::string& why);

inline constexpr std::size_t kBusyBeeVersionRecordSize = 12;
inline constexpr std::size_t kBusyBeeRecordSize = 22;
inline constexpr std::size_t kBusyBeeRecordDataMax = 16;
using BusyBeeVersion = std::array<uint8_t, 4>;

// The code followed by its version record, CRC filled in.
std::vector<uint8_t> makeBusyBeeFirmware(std::span<const uint8_t> code, const BusyBeeVersion& version);
// The version of the first record in the flash whose CRC checks out; why says what did not.
std::optional<BusyBeeVersion> checkBusyBeeFirmware(std::span<const uint8_t> flash, std::string& why);

}  // namespace Marlix::Emulator::StandIn
