/*
 * Builds FX3 EEPROM images, intact or spoiled in a chosen way, and checks what the controller
 * makes of them. One set of content feeds both the image and the expected digest, so the two can
 * be compared directly. Some spoiled images still let the controller open but yield no identity
 * tree, while others already make its construction throw.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "base/checksums.h"
#include "base/exceptions.h"
#include "emulator/eepromimage.h"
#include "usb/fx3bench.h"

namespace Marlix::Testing {
namespace {

using Emulator::Fx3EepromVariant;

Emulator::EepromContent content() {
    Emulator::EepromContent made;
    made.serialNumber = 83001;
    made.text = "Bench 8";
    return made;
}

// Computes the expected token independently of the controller: SHA-256 over the tree built from
// the same content, written as hex digits.
std::string digestOfTree() {
    const Bytes tree = Emulator::identityTree(content());
    std::array<uint8_t, Common::kSha256Size> digest{};
    EXPECT_TRUE(Common::sha256(tree.data(), static_cast<uint32_t>(tree.size()), digest));
    return Common::toHex(digest);
}

// The serial number of the identity record in the tree, 0 when there is none.
uint32_t serialOf(const ObjectRef<EepromIFF>& tree) {
    if (!tree || tree->root() == nullptr)
        return 0;
    const IffChunk* identity = tree->root()->findChunk(chunkId("EIDT"));
    uint32_t serial = 0;
    // The serial number takes bytes 4 to 7, so a chunk needs at least eight bytes. It is copied
    // out because the chunk data need not be aligned for a 32-bit read.
    if (identity != nullptr && identity->size() >= 8)
        std::memcpy(&serial, identity->data() + 4, 4);
    return serial;
}

TEST(Fx3SignedArea, TreeAndTokenOfASignedEeprom) {
    Fx3Bench bench(Emulator::fx3EepromImage(content()));
    FX3& fx3 = bench.controllerObject();
    EXPECT_EQ(serialOf(fx3.readSignedEepromIff()), 83001U);
    const std::string token = fx3.readCalibrationToken();
    ASSERT_EQ(token.size(), 64U);
    // The cast matters because std::isdigit is undefined for negative char values. Lower case hex
    // digits would fail here.
    for (const char digit : token)
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(digit)) || (digit >= 'A' && digit <= 'F')) << token;
    EXPECT_EQ(token, digestOfTree());
    std::string text;
    ASSERT_TRUE(fx3.readTextRecord(text));
    EXPECT_EQ(text, "Bench 8");
}

TEST(Fx3SignedArea, SpoiledAreasGiveNoTree) {
    struct Case {
        Fx3EepromVariant variant;
        // Whether the token can still be read although the tree is refused; where it cannot, an
        // empty string is expected.
        bool tokenKept;
    };
    for (const auto& c : {Case{Fx3EepromVariant::DataChangedAfterSigning, true},
                          Case{Fx3EepromVariant::OverlongSignature, false}}) {
        Fx3Bench bench(Emulator::fx3EepromImage(content(), c.variant));
        FX3& fx3 = bench.controllerObject();
        EXPECT_FALSE(fx3.readSignedEepromIff());
        // The token is the signed digest itself, so a changed data area leaves it as it was.
        EXPECT_EQ(fx3.readCalibrationToken(), c.tokenKept ? digestOfTree() : std::string());
    }
}

TEST(Fx3SignedArea, SpoiledHeadersFailConstruction) {
    struct Case {
        Fx3EepromVariant variant;
        const char* message;
    };
    for (const auto& c : {Case{Fx3EepromVariant::NoHeader, "Invalid EEPROM header!"},
                          Case{Fx3EepromVariant::AreaBeyondEnd, "Failed to read EEPROM!"},
                          Case{Fx3EepromVariant::EmptyArea, "Failed to read EEPROM!"}}) {
        Fx3Bench bench(Emulator::fx3EepromImage(content(), c.variant));
        try {
            // The controller is built within this call, so a refused EEPROM throws here, and
            // reaching the next line is itself the failure.
            bench.controllerObject();
            ADD_FAILURE() << c.message;
        } catch (const EInvalidEeprom& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(bench.controller->messages().empty()) << "no request went beyond the EEPROM";
    }
}

}  // namespace
}  // namespace Marlix::Testing
