/*
 * Reads, writes and compares a length-prefixed block in the controller's EEPROM and decodes the
 * signed tree stored in it. Reading starts with the 8-byte header, since its total says how much
 * follows. compareEepromBlock and writeEepromBlock both go through buildEepromBlock, so a
 * comparison uses exactly the header a write would store. Only the signed path recomputes the
 * check value over the bytes it read; it then hands what follows the header to decodeSignedIff.
 */
#include "usb/eepromblock.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <zlib.h>

#include "base/byteorder.h"
#include "base/checksums.h"
#include "cipher/instrumentkey.h"
#include "cipher/rsa.h"
#include "usb/fx2.h"

namespace Marlix {
namespace {

constexpr std::uint32_t kCheckedFrom = 4;

// False when the header cannot be read.
bool readTotal(AbstractFX& controller, std::uint16_t address, std::array<std::uint8_t, kEepromBlockHeaderSize>& header,
               std::uint32_t& total) {
    if (!controller.readEeprom(address, header.data(), kEepromBlockHeaderSize))
        return false;
    total = readLE32(std::span(header).subspan(4));
    return true;
}

}  // namespace

std::uint32_t eepromCheckValue(const AbstractFX& controller, const std::uint8_t* bytes, std::uint32_t length) {
    if (dynamic_cast<const FX2*>(&controller) != nullptr)
        return Common::crc32(bytes, length);
    return static_cast<std::uint32_t>(::crc32(0, bytes, length));
}

std::vector<std::uint8_t> buildEepromBlock(const AbstractFX& controller, const std::uint8_t* data,
                                           std::uint32_t length) {
    // Summed in 64 bits: a length of 0xFFFFFFFF would wrap to 7 in 32 bits and pass the limit.
    const std::uint64_t total = std::uint64_t{length} + kEepromBlockHeaderSize;
    // Zero data bytes still give an 8-byte block, so an empty vector means refusal and nothing
    // else.
    if (total > kEepromBlockTotalMaximum || (length > 0 && data == nullptr))
        return {};
    std::vector<std::uint8_t> block(total);
    writeLE32(std::span(block).subspan(4), static_cast<std::uint32_t>(total));
    if (length > 0)
        std::memcpy(block.data() + kEepromBlockHeaderSize, data, length);
    // Comes last because it covers the total and the data written above.
    writeLE32(block, eepromCheckValue(controller, block.data() + kCheckedFrom,
                                      static_cast<std::uint32_t>(total) - kCheckedFrom));
    return block;
}

bool readEepromBlock(AbstractFX& controller, std::uint8_t* destination, std::uint32_t& length) {
    std::array<std::uint8_t, kEepromBlockHeaderSize> header{};
    std::uint32_t total = 0;
    if (!readTotal(controller, kEepromBlockAddress, header, total))
        return false;
    // A total below the header's own size holds no data.
    const std::uint32_t stored = total >= kEepromBlockHeaderSize ? total - kEepromBlockHeaderSize : 0;
    // With a stored total of 108, a request for 200 becomes 100 and one for 40 stays 40. The
    // caller's length is changed even when the data read then fails.
    length = std::min(length, stored);
    if (length == 0)
        return true;
    return destination != nullptr &&
           controller.readEeprom(kEepromBlockAddress + kEepromBlockHeaderSize, destination, length);
}

bool compareEepromBlock(AbstractFX& controller, const std::uint8_t* data, std::uint32_t length) {
    const std::vector<std::uint8_t> block = buildEepromBlock(controller, data, length);
    if (block.empty())
        return false;
    std::array<std::uint8_t, kEepromBlockHeaderSize> stored{};
    // The check value covers total and data, so comparing 8 bytes stands in for comparing the
    // data, as far as a CRC can tell them apart; the stored data are not read.
    return controller.readEeprom(kEepromBlockAddress, stored.data(), kEepromBlockHeaderSize) &&
           std::equal(stored.begin(), stored.end(), block.begin());
}

bool writeEepromBlock(AbstractFX& controller, const std::uint8_t* data, std::uint32_t length) {
    const std::vector<std::uint8_t> block = buildEepromBlock(controller, data, length);
    return !block.empty() &&
           controller.writeEeprom(kEepromBlockAddress, block.data(), static_cast<std::uint32_t>(block.size()));
}

bool eepromBlockReaches(AbstractFX& controller, std::uint32_t address, bool& reaches) {
    std::array<std::uint8_t, kEepromBlockHeaderSize> header{};
    std::uint32_t total = 0;
    // On failure reaches keeps its old value. A block at address 9 with total 4055 ends just
    // before address 4064 and does not reach it; total 4056 does.
    if (!readTotal(controller, kEepromBlockAddress, header, total))
        return false;
    // Only a total the block writer could have stored counts; an erased EEPROM reads all ones.
    reaches = total >= kEepromBlockHeaderSize && total <= kEepromBlockTotalMaximum &&
              kEepromBlockAddress + total > address;
    return true;
}

ObjectRef<EepromIFF> readSignedIffBlock(AbstractFX& controller, std::uint16_t address, std::uint32_t limit) {
    std::array<std::uint8_t, kEepromBlockHeaderSize> header{};
    std::uint32_t total = 0;
    // A total of at least 8 keeps the subtractions below from wrapping, and the limit bounds the
    // allocation.
    if (!readTotal(controller, address, header, total) || total < kEepromBlockHeaderSize || total > limit)
        return {};
    std::vector<std::uint8_t> block(total);
    if (!controller.readEeprom(address, block.data(), total))
        return {};
    if (readLE32(block) != eepromCheckValue(controller, block.data() + kCheckedFrom, total - kCheckedFrom))
        return {};
    return decodeSignedIff(block.data() + kEepromBlockHeaderSize, total - kEepromBlockHeaderSize);
}

ObjectRef<EepromIFF> readEepromIff(AbstractFX& controller) {
    return readSignedIffBlock(controller, kEepromBlockAddress, kEepromSignedBlockLimit);
}

ObjectRef<EepromIFF> decodeSignedIff(const std::uint8_t* data, std::uint32_t length) {
    const InstrumentKey& key = instrumentKey();
    if (!key.usable || data == nullptr || length == 0)
        return {};
    const RSA rsa(key.modulus, key.exponent);
    std::vector<std::uint8_t> payload(length);
    // Goes in as the buffer's size; what decode leaves here is the length given to the tree.
    std::uint32_t payloadLength = length;
    if (!rsa.decode(data, length, payload.data(), &payloadLength))
        return {};
    ObjectRef<EepromIFF> eeprom(new EepromIFF());
    eeprom->setData(payload.data(), payloadLength);
    return eeprom;
}

}  // namespace Marlix
