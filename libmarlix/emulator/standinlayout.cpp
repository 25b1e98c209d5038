/*
 * Builds firmware and FPGA images and checks them: each make function lays down a tag, version
 * fields and a CRC-32, and its check counterpart looks for the tag, recomputes the CRC over the
 * same bytes and only then returns the version. A refused image yields an empty optional with the
 * cause in why, which stays untouched on success. Writers and checkers share the offsets, so a
 * layout change has to reach both.
 */
#include "emulator/standinlayout.h"

#include <zlib.h>

#include <algorithm>

#include "emulator/byteorder.h"

namespace Marlix::Emulator::StandIn {
namespace {

constexpr std::array<uint8_t, 8> kFpgaTag{'M', 'X', 'F', 'P', 'G', 'A', '0', '1'};
constexpr std::array<uint8_t, 8> kFx2SignatureTag{'M', 'X', 'F', 'X', '2', 'S', 'I', 'G'};
constexpr std::array<uint8_t, 8> kFx3SignatureTag{'M', 'X', 'F', 'X', '3', 'S', 'I', 'G'};
constexpr std::array<uint8_t, 4> kFx3ImageHeader{'M', 'X', '3', 'B'};
constexpr std::size_t kFx3SignatureCrcAt = 16;
constexpr std::array<uint8_t, 4> kBusyBeeTag{'M', 'X', 'B', 'B'};
constexpr std::size_t kBusyBeeCrcAt = 8;

// The stand-in layouts keep every field little-endian.
void put(std::vector<uint8_t>& bytes, std::size_t at, uint64_t value, int width) {
    ByteOrder::writeLittle(std::span(bytes).subspan(at), value, static_cast<std::size_t>(width));
}

uint64_t get(std::span<const uint8_t> bytes, std::size_t at, int width) {
    return ByteOrder::readLittle(bytes.subspan(at), static_cast<std::size_t>(width));
}

uint32_t crcOf(std::span<const uint8_t> bytes, uLong crc = crc32(0, nullptr, 0)) {
    return static_cast<uint32_t>(crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

bool isFx3Signature(const Fx3Section& section) {
    return section.data.size() == kFx3SignatureSize &&
           std::equal(kFx3SignatureTag.begin(), kFx3SignatureTag.end(), section.data.begin());
}

// Over the data of every section but the signature, in the order given.
uint32_t fx3CodeCrc(const std::vector<Fx3Section>& sections) {
    // Chaining gives the CRC of the data laid end to end, so the order of the sections matters,
    // while their addresses do not enter it.
    uLong crc = crc32(0, nullptr, 0);
    for (const Fx3Section& section : sections) {
        // The signature holds this CRC itself, so it cannot be counted in.
        if (!isFx3Signature(section))
            crc = crcOf(section.data, crc);
    }
    return static_cast<uint32_t>(crc);
}

void putVersion(std::vector<uint8_t>& bytes, std::size_t at, uint64_t version) {
    // The lowest 16 bits come first: 0x0004000300020001 is stored as the words 1, 2, 3, 4.
    for (std::size_t i = 0; i < 4; ++i)
        put(bytes, at + 2 * i, version >> (16 * i), 2);
}

uint64_t getVersion(std::span<const uint8_t> bytes, std::size_t at) {
    uint64_t version = 0;
    for (std::size_t i = 0; i < 4; ++i)
        version |= get(bytes, at + 2 * i, 2) << (16 * i);
    return version;
}

template <std::size_t N>
std::optional<std::size_t> find(std::span<const uint8_t> ram, const std::array<uint8_t, N>& tag) {
    const auto at = std::search(ram.begin(), ram.end(), tag.begin(), tag.end());
    if (at == ram.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - ram.begin());
}

}  // namespace

std::vector<uint8_t> makeFpgaBitstream(const FpgaHeader& header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> bytes(kFpgaHeaderSize);
    std::copy(kFpgaTag.begin(), kFpgaTag.end(), bytes.begin());
    // A name longer than 12 bytes is cut; a shorter one keeps as padding the zeros the vector
    // started with.
    std::copy_n(header.model.begin(), std::min(header.model.size(), kFpgaModelLength), bytes.begin() + 8);
    put(bytes, 20, header.version0, 2);
    put(bytes, 22, header.version1, 2);
    put(bytes, 24, payload.size(), 4);
    put(bytes, 28, crcOf(payload), 4);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

std::optional<FpgaHeader> checkFpgaBitstream(std::span<const uint8_t> bitstream, std::string& why) {
    if (bitstream.size() < kFpgaHeaderSize || !std::equal(kFpgaTag.begin(), kFpgaTag.end(), bitstream.begin())) {
        why = "not a stand-in FPGA image";
        return std::nullopt;
    }
    const auto payload = bitstream.subspan(kFpgaHeaderSize);
    // The length must match exactly, so trailing bytes also count as damage: a payload of 100
    // bytes needs an image of 132.
    if (get(bitstream, 24, 4) != payload.size() || get(bitstream, 28, 4) != crcOf(payload)) {
        why = "FPGA image damaged: length or CRC does not match";
        return std::nullopt;
    }
    FpgaHeader header;
    const auto model = bitstream.subspan(8, kFpgaModelLength);
    // A name that fills all 12 bytes has no zero after it; find then returns the end and the whole
    // field is taken.
    header.model.assign(model.begin(), std::find(model.begin(), model.end(), 0));
    header.version0 = static_cast<uint16_t>(get(bitstream, 20, 2));
    header.version1 = static_cast<uint16_t>(get(bitstream, 22, 2));
    return header;
}

std::vector<uint8_t> makeFx2Firmware(std::span<const uint8_t> code, const Fx2Signature& signature) {
    std::vector<uint8_t> bytes(code.begin(), code.end());
    const std::size_t at = bytes.size();
    bytes.resize(at + kFx2SignatureSize);
    std::copy(kFx2SignatureTag.begin(), kFx2SignatureTag.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = 0; i < 4; ++i)
        put(bytes, at + 8 + 2 * i, signature.productIds[i], 2);
    putVersion(bytes, at + 16, signature.version);
    // Comes last, as it covers the code, tag, product ids and version. With 100 bytes of code the
    // record starts at 100 and the CRC, at 126, covers bytes 0 to 125.
    put(bytes, at + kFx2SignatureCrcAt, crcOf(std::span(bytes).first(at + kFx2SignatureCrcAt)), 4);
    return bytes;
}

std::optional<Fx2Signature> checkFx2Firmware(std::span<const uint8_t> ram, std::size_t from, std::string& why) {
    // Clamping the start to the RAM size keeps subspan within its precondition and leaves an empty
    // range to search.
    auto at = find(ram.subspan(std::min(from, ram.size())), kFx2SignatureTag);
    // The search counted from the start of the subspan; the offset is made absolute because the
    // CRC runs from address 0.
    if (at)
        *at += from;
    // A tag too near the end of RAM for a full record is treated as no signature, which also keeps
    // the reads below in bounds.
    if (!at || *at + kFx2SignatureSize > ram.size()) {
        why = "no firmware signature in RAM";
        return std::nullopt;
    }
    if (get(ram, *at + kFx2SignatureCrcAt, 4) != crcOf(ram.first(*at + kFx2SignatureCrcAt))) {
        why = "firmware image damaged: CRC does not match";
        return std::nullopt;
    }
    Fx2Signature signature;
    for (std::size_t i = 0; i < 4; ++i)
        signature.productIds[i] = static_cast<uint16_t>(get(ram, *at + 8 + 2 * i, 2));
    signature.version = getVersion(ram, *at + 16);
    return signature;
}

// Looks for the tag alone, so it can be true for RAM whose CRC checkFx2Firmware refuses.
bool hasFx2SignatureTag(std::span<const uint8_t> ram) {
    return find(ram, kFx2SignatureTag).has_value();
}

bool holdsFx2Loader(std::span<const uint8_t> ram) {
    return find(ram, kFx2LoaderTag).has_value();
}

std::vector<uint8_t> makeFx3Firmware(const std::vector<Fx3Section>& code, uint32_t signatureAddress, uint64_t version,
                                     uint32_t entryPoint) {
    Fx3Section signature{signatureAddress, std::vector<uint8_t>(kFx3SignatureSize, 0)};
    std::copy(kFx3SignatureTag.begin(), kFx3SignatureTag.end(), signature.data.begin());
    putVersion(signature.data, 8, version);
    put(signature.data, kFx3SignatureCrcAt, fx3CodeCrc(code), 4);

    std::vector<uint8_t> image(kFx3ImageHeader.begin(), kFx3ImageHeader.end());
    uint32_t checksum = 0;
    auto word = [&image](uint32_t value) {
        image.resize(image.size() + 4);
        put(image, image.size() - 4, value, 4);
    };
    auto section = [&](const Fx3Section& each) {
        // Lengths count in 32-bit words, so the data must be whole words: of 10 bytes only 8 would
        // be written, though the CRC covers all 10.
        word(static_cast<uint32_t>(each.data.size() / 4));
        word(each.address);
        for (std::size_t at = 0; at + 4 <= each.data.size(); at += 4) {
            const auto value = static_cast<uint32_t>(get(each.data, at, 4));
            word(value);
            // Sums the data words only, modulo 2^32, not the lengths, addresses or entry point.
            checksum += value;
        }
    };
    for (const Fx3Section& each : code)
        section(each);
    section(signature);
    word(0);
    word(entryPoint);
    word(checksum);
    return image;
}

std::optional<uint64_t> checkFx3Firmware(const std::vector<Fx3Section>& writes, std::string& why) {
    const auto signature = std::find_if(writes.begin(), writes.end(), isFx3Signature);
    if (signature == writes.end()) {
        why = "no firmware signature among the memory writes";
        return std::nullopt;
    }
    // The writes have to come in image order, for the CRC is chained; the signature may stand
    // anywhere among them.
    if (get(signature->data, kFx3SignatureCrcAt, 4) != fx3CodeCrc(writes)) {
        why = "firmware image damaged: CRC does not match";
        return std::nullopt;
    }
    return getVersion(signature->data, 8);
}

std::vector<uint8_t> makeBusyBeeFirmware(std::span<const uint8_t> code, const BusyBeeVersion& version) {
    std::vector<uint8_t> bytes(code.begin(), code.end());
    const std::size_t at = bytes.size();
    bytes.insert(bytes.end(), kBusyBeeTag.begin(), kBusyBeeTag.end());
    bytes.insert(bytes.end(), version.begin(), version.end());
    // Tag and version take 8 bytes, so this adds the 4 for the CRC: after 512 bytes of code it
    // lies at 520 and the image ends at 524.
    bytes.resize(at + kBusyBeeVersionRecordSize);
    put(bytes, at + kBusyBeeCrcAt, crcOf(std::span(bytes).first(at + kBusyBeeCrcAt)), 4);
    return bytes;
}

std::optional<BusyBeeVersion> checkBusyBeeFirmware(std::span<const uint8_t> flash, std::string& why) {
    const auto at = find(flash, kBusyBeeTag);
    if (!at || *at + kBusyBeeVersionRecordSize > flash.size()) {
        why = "no version record in the flash";
        return std::nullopt;
    }
    // The code before the record is covered too, so the flash must hold it unchanged from address
    // 0.
    if (get(flash, *at + kBusyBeeCrcAt, 4) != crcOf(flash.first(*at + kBusyBeeCrcAt))) {
        why = "firmware damaged: CRC does not match";
        return std::nullopt;
    }
    BusyBeeVersion version{};
    std::copy_n(flash.begin() + static_cast<std::ptrdiff_t>(*at + kBusyBeeTag.size()), version.size(), version.begin());
    return version;
}

}  // namespace Marlix::Emulator::StandIn
