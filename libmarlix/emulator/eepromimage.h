#pragma once
// The EEPROM of an emulated FX2 instrument: 4096 erased bytes, the signed identity tree in the
// checksummed block at address 9 and the user's text record at 0xFE0. Variants spoil one thing each,
// so that the library's refusals can be seen.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/iffchunk.h"
#include "emulator/instrument.h"
#include "emulator/signingkeys.h"

namespace Marlix::Emulator {

enum class EepromVariant {
    Valid,
    WrongCheckValue,   // the header's check value does not match
    OtherKey,          // signed with kOtherSigningKey
    BlockType,         // a block whose byte 1 is 1, not 2
    TotalOutOfRange,   // a total above the 4096-byte limit
    NoText,            // no text record
};

// "Valid", "WrongCheckValue", ... as in the enumeration; nothing for another text.
std::optional<EepromVariant> eepromVariantFromName(std::string_view name);

inline constexpr std::size_t kIdentityRecordSize = 34;

struct EepromContent {
    uint32_t serialNumber = 0;
    uint16_t vendorId = kEmulatedVendorId;
    uint16_t calibrationYear = 2024;
    uint8_t calibrationMonth = 1;
    uint8_t calibrationDay = 1;
    std::string text;
    EepromVariant variant = EepromVariant::Valid;
    uint32_t paddingSeed = 1;
    // Bytes of the "EIDT" record the tree holds (a shorter one is cut); 0: none.
    std::size_t identityLength = kIdentityRecordSize;
    // Serialised chunks the root holds after "EIDT": a model's calibration.
    std::vector<uint8_t> modelChunks;
    // Another root id makes a tree that the model's calibration reader refuses.
    uint32_t rootId = chunkId("EINS");
    // A model whose EEPROM has a layout of its own: the whole image, which takes the place of the
    // signed block. The text record goes in only where the image left its place erased.
    std::vector<uint8_t> modelImage;
};

// The identity record: u16 vendor id at 2, u32 serial number at 4, u16 year at 14, u16 month at 16,
// day at 18; little-endian, the rest 0.
std::vector<uint8_t> identityRecord(const EepromContent& content);
// The container "EINS" holding "EIDT" and the model's chunks, serialised. Throws std::runtime_error
// when the model's chunks do not parse.
std::vector<uint8_t> identityTree(const EepromContent& content);
// PKCS #1 type-2 blocks of the key's length: a short first payload, k - 11 bytes in every further
// one, non-zero padding from the seeded generator, each block raised to the private exponent.
std::vector<uint8_t> signMessage(std::span<const uint8_t> payload, const SigningKey& key, uint32_t seed,
                                 uint8_t blockType = 2);
// Header {CRC-32/MPEG-2 over bytes 4 to total - 1, total} and the message.
std::vector<uint8_t> checksummedBlock(std::span<const uint8_t> message);
// The raw image when the content has one. Throws std::length_error when the block would reach the
// text record.
std::vector<uint8_t> fx2EepromImage(const EepromContent& content);

// The EEPROM of an emulated FX3 instrument: 65536 erased bytes, the header at 128 naming the text
// record at 0x200 and the identity tree at 0x400, with the tree's SHA-256 signed as two blocks of 11
// and 21 payload bytes. The content's variant is not used; each of these spoils one thing.
enum class Fx3EepromVariant {
    Valid,
    NoHeader,                 // first header word 0xFFFF
    DataChangedAfterSigning,  // a byte of the tree differs from what was signed
    AreaBeyondEnd,            // the data area ends beyond 65536 bytes
    EmptyArea,                // the data area has length 0
    OverlongSignature,        // two blocks of 21 payload bytes each
};

inline constexpr uint16_t kFx3HeaderAddress = 128;
inline constexpr uint16_t kFx3TextAddress = 0x200;
inline constexpr uint16_t kFx3DataAddress = 0x400;

std::vector<uint8_t> fx3EepromImage(const EepromContent& content, Fx3EepromVariant variant = Fx3EepromVariant::Valid);

}  // namespace Marlix::Emulator
