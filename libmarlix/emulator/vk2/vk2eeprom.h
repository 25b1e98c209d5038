#pragma once
// The emulated VK2's EEPROM: a tree of numbered items in one block whose body (everything after the
// root's header, child table, check value and spare word) is enciphered, the check value being the
// CRC-32/MPEG-2 of the body as stored. Each item: u32 size (header, data and children), u32 id, u8
// flag (0 valid), u8 child count n, n u32 child offsets from the item's start, its data, then its
// children one after another. The body is Blowfish in CBC mode under the RIPEMD-256 digest of a
// passphrase, with the encipherment of the shared fixed block as the initial vector.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Marlix::Emulator {

inline constexpr std::string_view kVk2Passphrase = "Qd7";
inline constexpr uint32_t kVk2RootId = 1;
inline constexpr std::size_t kVk2EepromSize = 4096;
inline constexpr std::array<uint16_t, 8> kVk2Candidates = {9, 2048, 1024, 3072, 512, 2560, 1536, 3584};

struct Vk2Item {
    uint32_t id = 0;
    uint8_t flag = 0;
    std::vector<uint8_t> data;
    std::vector<Vk2Item> children;
    // Stated in place of the real ones: a size and a first-child offset that lie.
    std::optional<uint32_t> sizeOverride;
    std::optional<uint32_t> firstChildOverride;
};

std::vector<uint8_t> serializedVk2Item(const Vk2Item& item);

// The root item with its check value over the enciphered body; the body is padded to whole 8-byte
// blocks unless padTo says how long the block is to be.
struct Vk2Block {
    std::vector<Vk2Item> children;
    uint8_t flag = 0;
    std::optional<uint32_t> blockSize;  // the root's size, the body filled up with zeros to it
    bool wrongCheckValue = false;
};
std::vector<uint8_t> vk2Block(const Vk2Block& block, std::string_view passphrase = kVk2Passphrase);

// Enciphers whole 8-byte blocks in place; a shorter tail stays as it is.
void encipherVk2Body(std::span<uint8_t> body, std::string_view passphrase = kVk2Passphrase);

}  // namespace Marlix::Emulator
