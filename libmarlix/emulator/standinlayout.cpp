#include "emulator/standinlayout.h"

#include <zlib.h>

#include <algorithm>

namespace Marlix::Emulator::StandIn {
namespace {

constexpr std::array<uint8_t, 8> kFpgaTag{'M', 'X', 'F', 'P', 'G', 'A', '0', '1'};
constexpr std::array<uint8_t, 8> kFx2SignatureTag{'M', 'X', 'F', 'X', '2', 'S', 'I', 'G'};

void put(std::vector<uint8_t>& bytes, std::size_t at, uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t get(std::span<const uint8_t> bytes, std::size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

uint32_t crcOf(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::optional<std::size_t> find(std::span<const uint8_t> ram, const std::array<uint8_t, 8>& tag) {
    const auto at = std::search(ram.begin(), ram.end(), tag.begin(), tag.end());
    if (at == ram.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - ram.begin());
}

}  // namespace

std::vector<uint8_t> makeFpgaBitstream(const FpgaHeader& header, std::span<const uint8_t> payload) {
    std::vector<uint8_t> bytes(kFpgaHeaderSize);
    std::copy(kFpgaTag.begin(), kFpgaTag.end(), bytes.begin());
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
    if (get(bitstream, 24, 4) != payload.size() || get(bitstream, 28, 4) != crcOf(payload)) {
        why = "FPGA image damaged: length or CRC does not match";
        return std::nullopt;
    }
    FpgaHeader header;
    const auto model = bitstream.subspan(8, kFpgaModelLength);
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
    for (std::size_t i = 0; i < 4; ++i) {
        put(bytes, at + 8 + 2 * i, signature.productIds[i], 2);
        put(bytes, at + 16 + 2 * i, signature.version >> (16 * i), 2);
    }
    put(bytes, at + kFx2SignatureCrcAt, crcOf(std::span(bytes).first(at + kFx2SignatureCrcAt)), 4);
    return bytes;
}

std::optional<Fx2Signature> checkFx2Firmware(std::span<const uint8_t> ram, std::size_t from, std::string& why) {
    auto at = find(ram.subspan(std::min(from, ram.size())), kFx2SignatureTag);
    if (at)
        *at += from;
    if (!at || *at + kFx2SignatureSize > ram.size()) {
        why = "no firmware signature in RAM";
        return std::nullopt;
    }
    if (get(ram, *at + kFx2SignatureCrcAt, 4) != crcOf(ram.first(*at + kFx2SignatureCrcAt))) {
        why = "firmware image damaged: CRC does not match";
        return std::nullopt;
    }
    Fx2Signature signature;
    for (std::size_t i = 0; i < 4; ++i) {
        signature.productIds[i] = static_cast<uint16_t>(get(ram, *at + 8 + 2 * i, 2));
        signature.version |= get(ram, *at + 16 + 2 * i, 2) << (16 * i);
    }
    return signature;
}

bool hasFx2SignatureTag(std::span<const uint8_t> ram) {
    return find(ram, kFx2SignatureTag).has_value();
}

bool holdsFx2Loader(std::span<const uint8_t> ram) {
    return find(ram, kFx2LoaderTag).has_value();
}

}  // namespace Marlix::Emulator::StandIn
