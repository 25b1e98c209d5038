/*
 * Turns a tree of items into bytes and wraps it in a root block that is enciphered and then
 * checksummed. vk2Block serializes its children through serializedVk2Item, pads the body, hands it
 * to encipherVk2Body and only then computes the CRC. The overrides in an item change only what is
 * stated, not the layout, so broken images come from the same path as valid ones.
 */
#include "emulator/vk2/vk2eeprom.h"

#include <cryptopp/blowfish.h>
#include <cryptopp/modes.h>
#include <cryptopp/ripemd.h>

#include <array>

#include "base/checksums.h"
#include "cipher/passphrasecipher.h"
#include "emulator/byteorder.h"

namespace Marlix::Emulator {
namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kCipherBlock = 8;

void put32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value) {
    ByteOrder::writeLittle(std::span(bytes).subspan(at), value, 4);
}

}  // namespace

// Child offsets count from this item's own start, so a serialized child is copied in unchanged.
// With two children and 3 data bytes the head is 10 + 8 = 18 bytes and the first child lies at 21.
std::vector<uint8_t> serializedVk2Item(const Vk2Item& item) {
    const std::size_t n = item.children.size();
    const std::size_t head = kHeaderSize + 4 * n;
    std::vector<uint8_t> bytes(head);
    bytes.insert(bytes.end(), item.data.begin(), item.data.end());
    std::vector<uint32_t> offsets;
    for (const Vk2Item& child : item.children) {
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        const std::vector<uint8_t> serialized = serializedVk2Item(child);
        bytes.insert(bytes.end(), serialized.begin(), serialized.end());
    }
    // Written last, since the total is known only once the children are in.
    put32(bytes, 0, item.sizeOverride.value_or(static_cast<uint32_t>(bytes.size())));
    put32(bytes, 4, item.id);
    bytes[8] = item.flag;
    bytes[9] = static_cast<uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        put32(bytes, kHeaderSize + 4 * i, i == 0 && item.firstChildOverride ? *item.firstChildOverride : offsets[i]);
    return bytes;
}

void encipherVk2Body(std::span<uint8_t> body, std::string_view passphrase) {
    const std::size_t whole = body.size() - body.size() % kCipherBlock;
    if (whole == 0)
        return;
    std::array<uint8_t, 32> key{};
    CryptoPP::RIPEMD256().CalculateDigest(key.data(), reinterpret_cast<const CryptoPP::byte*>(passphrase.data()),
                                          passphrase.size());
    std::array<uint8_t, kCipherBlock> iv{};
    // The initial vector depends on the passphrase alone, so equal bodies give equal images.
    CryptoPP::BlowfishEncryption(key.data(), key.size()).ProcessBlock(kPassphraseCipherBlock.data(), iv.data());
    CryptoPP::CBC_Mode<CryptoPP::Blowfish>::Encryption mode(key.data(), key.size(), iv.data());
    mode.ProcessData(body.data(), body.data(), whole);
}

std::vector<uint8_t> vk2Block(const Vk2Block& block, std::string_view passphrase) {
    const std::size_t n = block.children.size();
    const std::size_t bodyAt = kHeaderSize + 4 * n + 8;
    std::vector<uint8_t> bytes(bodyAt);
    std::vector<uint32_t> offsets;
    for (const Vk2Item& child : block.children) {
        offsets.push_back(static_cast<uint32_t>(bytes.size()));
        const std::vector<uint8_t> serialized = serializedVk2Item(child);
        bytes.insert(bytes.end(), serialized.begin(), serialized.end());
    }
    // A stated size must reach at least bodyAt for the subspan below; one shorter than the content
    // cuts it off. Without one, a body of 21 bytes is padded to 24.
    if (block.blockSize)
        bytes.resize(*block.blockSize, 0);
    else
        bytes.resize(bodyAt + (bytes.size() - bodyAt + kCipherBlock - 1) / kCipherBlock * kCipherBlock, 0);
    put32(bytes, 0, static_cast<uint32_t>(bytes.size()));
    put32(bytes, 4, kVk2RootId);
    bytes[8] = block.flag;
    bytes[9] = static_cast<uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        put32(bytes, kHeaderSize + 4 * i, offsets[i]);
    const std::span<uint8_t> body = std::span(bytes).subspan(bodyAt);
    encipherVk2Body(body, passphrase);
    // Must follow the encipherment, since the CRC covers the stored bytes, including a tail left
    // plain.
    uint32_t check = Common::crc32(body.data(), static_cast<uint32_t>(body.size()));
    if (block.wrongCheckValue)
        check ^= 1;
    put32(bytes, kHeaderSize + 4 * n, check);
    return bytes;
}

}  // namespace Marlix::Emulator
