/*
 * Builds complete EEPROM images in memory for emulated FX2 and FX3 instruments. Both start from
 * the serialised identity tree. For FX2 the tree itself is signed, wrapped in a checksummed block
 * and placed before the text record; for FX3 the tree is stored in clear and its SHA-256 is signed
 * into the header. A variant spoils its part at a fixed point in that sequence, so the order of
 * the steps decides which check sees the damage. The padding seed makes the signed bytes
 * repeatable.
 */
#include "emulator/eepromimage.h"

#include <algorithm>
#include <array>
#include <random>
#include <stdexcept>
#include <string>

#include <cryptopp/integer.h>

#include "base/checksums.h"
#include "base/iffchunk.h"
#include "emulator/byteorder.h"
#include "emulator/emulatedfx2.h"
#include "emulator/emulatedfx3.h"
#include "usb/eepromblock.h"
#include "usb/eepromtext.h"

namespace Marlix::Emulator {
namespace {

// A zero byte, the block type, at least eight padding bytes and the zero that ends the padding.
constexpr std::size_t kPkcs1Overhead = 11;
constexpr uint32_t kTotalOutOfRange = kEepromSignedBlockLimit + 1;

constexpr std::array<std::pair<std::string_view, EepromVariant>, 6> kVariantNames{{
    {"Valid", EepromVariant::Valid},
    {"WrongCheckValue", EepromVariant::WrongCheckValue},
    {"OtherKey", EepromVariant::OtherKey},
    {"BlockType", EepromVariant::BlockType},
    {"TotalOutOfRange", EepromVariant::TotalOutOfRange},
    {"NoText", EepromVariant::NoText},
}};

void putLittle(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value, int width) {
    ByteOrder::writeLittle(std::span(bytes).subspan(at), value, static_cast<std::size_t>(width));
}

// Crypto++ reads a string as hexadecimal when it ends in 'h'.
CryptoPP::Integer number(std::string_view hex) { return CryptoPP::Integer((std::string(hex) + 'h').c_str()); }

}  // namespace

std::optional<EepromVariant> eepromVariantFromName(std::string_view name) {
    for (const auto& [text, variant] : kVariantNames) {
        if (text == name)
            return variant;
    }
    return std::nullopt;
}

std::vector<uint8_t> identityRecord(const EepromContent& content) {
    std::vector<uint8_t> record(kIdentityRecordSize, 0);
    putLittle(record, 2, content.vendorId, 2);
    putLittle(record, 4, content.serialNumber, 4);
    putLittle(record, 14, content.calibrationYear, 2);
    putLittle(record, 16, content.calibrationMonth, 2);
    record[18] = content.calibrationDay;
    return record;
}

std::vector<uint8_t> identityTree(const EepromContent& content) {
    IffChunk root(kRiffTag, content.rootId);
    const std::vector<uint8_t> identity = identityRecord(content);
    // A length above the record's size is limited to it, so the copy stays inside the record.
    if (content.identityLength > 0)
        root.setChunkData(chunkId("EIDT"), identity.data(),
                          static_cast<uint32_t>(std::min(content.identityLength, identity.size())));
    const auto& chunks = content.modelChunks;
    // The chunks lie back to back. Each parse is offered everything that remains, and the parsed
    // chunk's own size moves on to the next; that size is read before the chunk is moved into the
    // root.
    for (std::size_t at = 0; at < chunks.size();) {
        auto chunk = IffChunk::parse(chunks.data() + at, static_cast<uint32_t>(chunks.size() - at));
        at += chunk->serializedSize();
        root.addChild(std::move(chunk));
    }
    std::vector<uint8_t> bytes(root.serializedSize());
    IffChunk::serialize(&root, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

std::vector<uint8_t> signMessage(std::span<const uint8_t> payload, const SigningKey& key, uint32_t seed,
                                 uint8_t blockType) {
    const CryptoPP::Integer modulus = number(key.modulus);
    const CryptoPP::Integer exponent = number(key.privateExponent);
    const std::size_t k = modulus.ByteCount();
    const std::size_t perBlock = k - kPkcs1Overhead;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> nonZero(1, 255);

    std::vector<uint8_t> message;
    std::size_t offset = 0;
    // The short block comes first so that the others are full. With a 32-byte key a block holds 21
    // bytes, and a 32-byte payload splits into 31 % 21 + 1 = 11 and then 21. A payload of exact
    // multiples starts with a full block.
    std::size_t length = payload.empty() ? 0 : (payload.size() - 1) % perBlock + 1;
    // Runs at least once, so an empty payload still gives one block, made of padding only.
    do {
        std::vector<uint8_t> block(k, 0);
        block[1] = blockType;
        // Three bytes are not padding: the leading zero, the type and the zero before the payload.
        // That last zero is never written here, as the block starts zeroed. The padding must hold
        // no zero, or a reader would take the payload to start too early.
        const std::size_t padding = k - 3 - length;
        for (std::size_t i = 0; i < padding; ++i)
            block[2 + i] = static_cast<uint8_t>(nonZero(random));
        std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(offset), length, block.end() - static_cast<std::ptrdiff_t>(length));
        // The leading zero byte keeps the block's number below the modulus, which the
        // exponentiation needs to be reversible.
        const CryptoPP::Integer signature = a_exp_b_mod_c(CryptoPP::Integer(block.data(), k), exponent, modulus);
        message.resize(message.size() + k);
        // Encoding to exactly k bytes keeps leading zeros, so the blocks stay aligned in the
        // message.
        signature.Encode(message.data() + message.size() - k, k);
        offset += length;
        length = perBlock;
    } while (offset < payload.size());
    return message;
}

std::vector<uint8_t> checksummedBlock(std::span<const uint8_t> message) {
    std::vector<uint8_t> block(kEepromBlockHeaderSize + message.size());
    // The total counts the header too and must be in place before the check value is computed,
    // which covers it.
    putLittle(block, 4, static_cast<uint32_t>(block.size()), 4);
    std::copy(message.begin(), message.end(), block.begin() + kEepromBlockHeaderSize);
    putLittle(block, 0, Common::crc32(block.data() + 4, static_cast<uint32_t>(block.size() - 4)), 4);
    return block;
}

std::vector<uint8_t> fx2EepromImage(const EepromContent& content) {
    // A model's own image skips signing, so only the NoText variant has an effect here. The image
    // is cut or filled with 0xFF to the full EEPROM size.
    if (!content.modelImage.empty()) {
        std::vector<uint8_t> image = content.modelImage;
        image.resize(kFx2EepromSize, 0xFF);
        const auto text = image.begin() + kFx2EepromTextAddress;
        const bool erased = std::all_of(text, text + kEepromTextRecordSize, [](uint8_t b) { return b == 0xFF; });
        if (erased && content.variant != EepromVariant::NoText)
            buildEepromTextRecord(EepromTextRecord(image.data() + kFx2EepromTextAddress, kEepromTextRecordSize),
                                  content.text);
        return image;
    }
    const std::vector<uint8_t> tree = identityTree(content);
    const SigningKey& key = content.variant == EepromVariant::OtherKey ? kOtherSigningKey : kTestSigningKey;
    const uint8_t blockType = content.variant == EepromVariant::BlockType ? 1 : 2;
    std::vector<uint8_t> block = checksummedBlock(signMessage(tree, key, content.paddingSeed, blockType));
    // The block may end right at the text record but not enter it: from address 9 to 0xFE0 there
    // is room for 4055 bytes.
    if (kEepromBlockAddress + block.size() > kFx2EepromTextAddress)
        throw std::length_error("EEPROM block reaches the text record");
    // One flipped bit in the stored check value; the bytes it covers stay as they were.
    if (content.variant == EepromVariant::WrongCheckValue)
        block[0] ^= 0x01;
    if (content.variant == EepromVariant::TotalOutOfRange)
        putLittle(block, 4, kTotalOutOfRange, 4);

    std::vector<uint8_t> image(kFx2EepromSize, 0xFF);
    std::copy(block.begin(), block.end(), image.begin() + kEepromBlockAddress);
    if (content.variant != EepromVariant::NoText) {
        buildEepromTextRecord(EepromTextRecord(image.data() + kFx2EepromTextAddress, kEepromTextRecordSize),
                              content.text);
    }
    return image;
}

std::vector<uint8_t> fx3EepromImage(const EepromContent& content, Fx3EepromVariant variant) {
    std::vector<uint8_t> tree = identityTree(content);
    std::vector<uint8_t> signedBytes(Common::kSha256Size);
    // The digest is taken before a variant may change the tree.
    Common::sha256(tree.data(), static_cast<uint32_t>(tree.size()), std::span<uint8_t, Common::kSha256Size>(signedBytes));
    if (variant == Fx3EepromVariant::OverlongSignature) {
        const std::size_t perBlock = number(kTestSigningKey.modulus).ByteCount() - kPkcs1Overhead;
        // Keeps the digest at the front and fills up with 0x5A to two full blocks. With a 32-byte
        // key that is 42 bytes, 10 of them filler, and the signature is still two blocks long, so
        // it fits the same header field.
        signedBytes.resize(2 * perBlock, 0x5A);
    }
    const std::vector<uint8_t> signature = signMessage(signedBytes, kTestSigningKey, content.paddingSeed);
    // Flipped after signing, so the signed digest no longer belongs to the stored tree.
    if (variant == Fx3EepromVariant::DataChangedAfterSigning)
        tree.back() ^= 0x01;

    std::vector<uint8_t> image(kFx3EepromSize, 0xFF);
    const std::size_t header = kFx3HeaderAddress;
    putLittle(image, header, variant == Fx3EepromVariant::NoHeader ? 0xFFFF : 0x0001, 2);
    // Only the address in the header changes; the tree itself is still written at its usual place.
    // From 0xFFF0 just 16 bytes remain, so a longer tree is declared to run past the end.
    const uint16_t dataAddress = variant == Fx3EepromVariant::AreaBeyondEnd ? 0xFFF0 : kFx3DataAddress;
    putLittle(image, header + 8, dataAddress, 2);
    putLittle(image, header + 10, variant == Fx3EepromVariant::EmptyArea ? 0 : static_cast<uint32_t>(tree.size()), 2);
    // Two 32-byte blocks fill header bytes 12 to 75, right up to the text record's address at 76.
    std::copy(signature.begin(), signature.end(), image.begin() + static_cast<std::ptrdiff_t>(header + 12));
    putLittle(image, header + 76, kFx3TextAddress, 2);
    putLittle(image, header + 78, kEepromTextRecordSize, 2);
    std::copy(tree.begin(), tree.end(), image.begin() + kFx3DataAddress);
    buildEepromTextRecord(EepromTextRecord(image.data() + kFx3TextAddress, kEepromTextRecordSize), content.text);
    return image;
}

}  // namespace Marlix::Emulator
