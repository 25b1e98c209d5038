/*
 * Checks how an instrument's EEPROM tree is read back: accepted when check value and signature
 * hold, turned away otherwise, and without a crash on random damage. An EepromContent becomes a
 * signed image, which an emulated FX2 bench or an in-memory double serves to readEepromIff and
 * readEepromText. The two controllers use different check values, so images for the double get
 * theirs rewritten before reading. Images carry the test key's signature unless their variant says
 * otherwise, so tests that expect a tree need the key variable unset.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#include <cryptopp/integer.h>

#include "cipher/instrumentkey.h"
#include "cipher/rsa.h"
#include "emulator/eepromimage.h"
#include "emulator/scenario.h"
#include "usb/eepromblock.h"
#include "usb/eepromtext.h"
#include "usb/fx2bench.h"
#include "usb/memoryeeprom.h"

using namespace Marlix;
using namespace Marlix::Emulator;
using namespace Marlix::Testing;

namespace {

uint32_t secondWord(const IffChunk& chunk) {
    // The caller must know that the chunk holds at least 8 bytes. memcpy allows for unaligned data
    // and takes the bytes in the host's order.
    uint32_t value = 0;
    std::memcpy(&value, chunk.data() + 4, 4);
    return value;
}

EepromContent content(uint32_t serial, EepromVariant variant = EepromVariant::Valid) {
    EepromContent made;
    made.serialNumber = serial;
    made.text = "Bench 3";
    made.variant = variant;
    return made;
}

// The serial number of the tree read back, 0 when nothing was accepted.
uint32_t acceptedSerial(AbstractFX& controller) {
    const ObjectRef<EepromIFF> tree = readEepromIff(controller);
    if (!tree || tree->root() == nullptr)
        return 0;
    const IffChunk* identity = tree->root()->findChunk(chunkId("EIDT"));
    // The size check guards secondWord's read of bytes 4 to 7. A missing or short chunk also gives
    // 0, so a test's own serial numbers must not be 0.
    return identity != nullptr && identity->size() >= 8 ? secondWord(*identity) : 0;
}

TEST(SigningKeys, TestKeyHalvesBelongTogether) {
    // The other tests rest on this: the library's built-in key is the public half of the key that
    // signs the images.
    EXPECT_EQ(kTestSigningKey.modulus, kBuiltInKeyModulus);
    EXPECT_EQ(kTestSigningKey.publicExponent, kBuiltInKeyExponent);
    for (const SigningKey* key : {&kTestSigningKey, &kOtherSigningKey}) {
        // Crypto++ reads a string as hexadecimal when it ends in 'h'.
        const CryptoPP::Integer n((std::string(key->modulus) + 'h').c_str());
        const CryptoPP::Integer e((std::string(key->publicExponent) + 'h').c_str());
        const CryptoPP::Integer d((std::string(key->privateExponent) + 'h').c_str());
        EXPECT_EQ(n.BitCount(), 256u);
        // Raising to d and then to e gives m back only for an m below the modulus; these lie far
        // below its 256 bits.
        for (const char* text : {"2", "12345678901234567890", "0x7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}) {
            const CryptoPP::Integer m(text);
            EXPECT_EQ(a_exp_b_mod_c(a_exp_b_mod_c(m, d, n), e, n), m) << text;
        }
    }
}

TEST(SignedEeprom, TreeOfTheEmulatedInstrumentReadsBack) {
    Fx2Bench bench(kVk7Firmware, "VK7", fx2EepromImage(content(27001)));
    FX2& fx2 = bench.controllerObject();
    const ObjectRef<EepromIFF> tree = readEepromIff(fx2);
    ASSERT_TRUE(tree);
    const IffChunk* root = tree->root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->type(), kRiffTag);
    EXPECT_EQ(root->id(), chunkId("EINS"));
    const IffChunk* identity = root->findChunk(chunkId("EIDT"));
    ASSERT_NE(identity, nullptr);
    EXPECT_GE(identity->size(), 34u);
    EXPECT_EQ(secondWord(*identity), 27001u);
    std::string text;
    ASSERT_TRUE(readEepromText(fx2, text));
    EXPECT_EQ(text, "Bench 3");
}

TEST(SignedEeprom, SpoiltImagesGiveNothing) {
    for (const EepromVariant variant : {EepromVariant::WrongCheckValue, EepromVariant::OtherKey,
                                        EepromVariant::BlockType, EepromVariant::TotalOutOfRange}) {
        Fx2Bench bench(kVk7Firmware, "VK7", fx2EepromImage(content(27001, variant)));
        FX2& fx2 = bench.controllerObject();
        ObjectRef<EepromIFF> tree;
        // Read inside the macro, so that an exception fails this variant and the loop still goes
        // on to the next. Spoilt blocks must end in a null tree, not in the parser's exception.
        EXPECT_NO_THROW(tree = readEepromIff(fx2)) << static_cast<int>(variant);
        EXPECT_FALSE(tree) << static_cast<int>(variant);
    }
    // A missing text is no damage: the text read fails, yet the tree is still accepted with its
    // serial number.
    Fx2Bench bench(kVk7Firmware, "VK7", fx2EepromImage(content(27002, EepromVariant::NoText)));
    FX2& fx2 = bench.controllerObject();
    std::string text;
    EXPECT_FALSE(readEepromText(fx2, text));
    EXPECT_EQ(acceptedSerial(fx2), 27002u);
}

// Run three times by CTest: with the variable unset, set to the other key, and malformed. The value
// is read once per process.
TEST(SignedEeprom, KeySettingDecidesWhichSignaturePasses) {
    const char* setting = std::getenv(std::string(kInstrumentKeyVariable).c_str());
    const std::string other = std::string(kOtherSigningKey.modulus) + ":" + std::string(kOtherSigningKey.publicExponent);
    ObjectRef<MemoryEepromFX> testSigned(new MemoryEepromFX(fx2EepromImage(content(1))));
    ObjectRef<MemoryEepromFX> otherSigned(new MemoryEepromFX(fx2EepromImage(content(2, EepromVariant::OtherKey))));
    // The double is no FX2: its blocks carry zlib's check value.
    for (MemoryEepromFX* fx : {testSigned.get(), otherSigned.get()}) {
        // The block starts at 9 with a four-byte check value, followed at 13 by its total length,
        // low byte first. The total counts the check value too, so the check covers total - 4
        // bytes from 13: a total of 200 covers 13 to 208.
        const uint32_t total = fx->eeprom[13] | fx->eeprom[14] << 8;
        const uint32_t check = eepromCheckValue(*fx, fx->eeprom.data() + 13, total - 4);
        for (int i = 0; i < 4; ++i)
            fx->eeprom[9 + i] = static_cast<uint8_t>(check >> (8 * i));
    }
    if (setting == nullptr) {
        EXPECT_EQ(acceptedSerial(*testSigned), 1u);
        EXPECT_EQ(acceptedSerial(*otherSigned), 0u);
    } else if (setting == other) {
        // A key given in the variable replaces the built-in one instead of being added to it, so
        // the test key's image is now refused.
        EXPECT_EQ(acceptedSerial(*testSigned), 0u);
        EXPECT_EQ(acceptedSerial(*otherSigned), 2u);
    } else {
        // A malformed setting does not fall back to the built-in key: neither signature passes.
        EXPECT_EQ(acceptedSerial(*testSigned), 0u) << setting;
        EXPECT_EQ(acceptedSerial(*otherSigned), 0u) << setting;
    }
}

TEST(SignedEeprom, KeySettingTexts) {
    EXPECT_TRUE(parseInstrumentKey(nullptr).usable);
    EXPECT_EQ(parseInstrumentKey(nullptr).modulus, kBuiltInKeyModulus);
    const InstrumentKey given = parseInstrumentKey("00AB:3");
    EXPECT_TRUE(given.usable);
    // The digits are kept as given, leading zeros included.
    EXPECT_EQ(given.modulus, "00AB");
    EXPECT_EQ(given.exponent, "3");
    // The form is two hexadecimal numbers with one colon between them: a missing or third part, a
    // G, a space or a 0x prefix makes the text unusable.
    for (const char* malformed : {"", ":", "00AB", "00AB:", ":3", "00AB:3:5", "00AG:3", "00AB: 3", "0x00AB:3"})
        EXPECT_FALSE(parseInstrumentKey(malformed).usable) << malformed;
}

// Random damage must end in nothing, a tree or the parser's own exception; asan watches the rest.
TEST(SignedEeprom, DamagedImagesNeverCrash) {
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(20240601);
    const EepromContent base = content(27001);
    const std::vector<uint8_t> tree = identityTree(base);
    int trees = 0, empty = 0, thrown = 0;
    for (int round = 0; round < 600; ++round) {
        ObjectRef<MemoryEepromFX> fx(new MemoryEepromFX(fx2EepromImage(base)));
        std::vector<uint8_t>& eeprom = fx->eeprom;
        // Kind 0 changes bytes, kind 1 also cuts the image short, kind 2 corrects the check value
        // after the change so that the damage gets past it, and kind 3 signs a changed tree. Each
        // gets 150 rounds.
        const int kind = round % 4;
        if (kind == 3) {
            // A changed tree signed again, so the change reaches the parser.
            std::vector<uint8_t> changed = tree;
            for (int i = 0; i < 3; ++i)
                changed[random() % changed.size()] = static_cast<uint8_t>(random());
            // The new length runs from 0 to the old size plus 7, so the tree is cut short, left
            // whole or padded with zeros.
            changed.resize(random() % (changed.size() + 8));
            const auto block = checksummedBlock(signMessage(changed, kTestSigningKey, random()));
            // Wipes the old block first, as a shorter new one would leave the old one's tail
            // behind it.
            std::fill(eeprom.begin() + 9, eeprom.begin() + 0xFE0, 0xFF);
            std::copy(block.begin(), block.end(), eeprom.begin() + 9);
        } else {
            for (int i = 0; i < 4; ++i)
                eeprom[9 + random() % 120] = static_cast<uint8_t>(random());
            // Leaves 9 to 128 bytes; at 9 nothing of the block remains.
            if (kind == 1)
                eeprom.resize(9 + random() % 120);
        }
        if (kind >= 2 && eeprom.size() >= 17) {
            // The top byte is widened before its shift, because as an int a value of 0x80 or more
            // would reach the sign bit.
            const uint32_t total = eeprom[13] | eeprom[14] << 8 | eeprom[15] << 16 | uint32_t{eeprom[16]} << 24;
            // A block of 4087 bytes from offset 9 ends at 4096. A damaged total outside these
            // bounds keeps its check value, which also stops total - 4 from wrapping below zero or
            // reaching far past the image.
            if (total >= 8 && total <= 4087) {
                const uint32_t check = eepromCheckValue(*fx, eeprom.data() + 13, total - 4);
                for (int i = 0; i < 4; ++i)
                    eeprom[9 + i] = static_cast<uint8_t>(check >> (8 * i));
            }
        }
        try {
            // The conditional picks the counter to raise. If the read throws, neither is raised
            // and the handler counts the round instead; an exception of another type fails the
            // test.
            ++(readEepromIff(*fx) ? trees : empty);
        } catch (const std::runtime_error&) {
            ++thrown;
        }
    }
    // Every outcome was reached, so the damage got through to each step.
    EXPECT_GT(trees, 0);
    EXPECT_GT(empty, 0);
    EXPECT_GT(thrown, 0);
    const RSA rsa(kTestSigningKey.modulus, kTestSigningKey.publicExponent);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> message(random() % 130);
        for (uint8_t& byte : message)
            byte = static_cast<uint8_t>(random());
        // At least one byte, up to 70. The length passed to decode goes in as the room available
        // and comes back as the length produced, which must stay within that room whatever the
        // random message holds.
        std::vector<uint8_t> output(random() % 70 + 1);
        uint32_t length = static_cast<uint32_t>(output.size());
        rsa.decode(message.data(), static_cast<uint32_t>(message.size()), output.data(), &length);
        EXPECT_LE(length, output.size());
    }
}

std::string bytesOf(const std::string& path) {
    // A file that cannot be opened gives an empty string, which the search below takes as not
    // built.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(SignedEeprom, PrivateHalfIsNotInTheLibrary) {
    const std::string d(kTestSigningKey.privateExponent);
    std::string lower = d;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Two hexadecimal digits make one byte, so the binary form needs half the text's length. The
    // exponent is looked for in three forms: its text as written, in lower case, and as bytes with
    // the highest first.
    std::string bigEndian(d.size() / 2, '\0');
    CryptoPP::Integer((d + 'h').c_str()).Encode(reinterpret_cast<uint8_t*>(bigEndian.data()), bigEndian.size());
    int searched = 0;
    const std::string archive = MARLIX_IMPL_ARCHIVE;
    for (const std::string& path : {archive, std::string(MARLIX_SHARED_LIBRARY)}) {
        const std::string built = bytesOf(path);
        if (built.empty())
            continue;
        ++searched;
        // The search reads the key's own code: its name stands in the symbol table in every preset,
        // where an optimiser may spread the public key's text over immediate stores.
        EXPECT_NE(built.find("parseInstrumentKey"), std::string::npos) << path;
        EXPECT_EQ(built.find(d), std::string::npos) << path;
        EXPECT_EQ(built.find(lower), std::string::npos) << path;
        EXPECT_EQ(built.find(bigEndian), std::string::npos) << path;
    }
    // Files that were not built are skipped, so without this the test would pass having searched
    // nothing.
    EXPECT_GE(searched, 1);
}

TEST(SignedEeprom, ScenarioFillsTheEmulatedEeprom) {
    std::string error;
    const auto scenario = loadScenario(std::string(MARLIX_SCENARIO_DIR) + "/signed-eeprom.ini", error);
    ASSERT_TRUE(scenario) << error;
    ASSERT_EQ(scenario->instruments.size(), 1u);
    ASSERT_TRUE(scenario->instruments[0].eeprom);
    EXPECT_EQ(scenario->instruments[0].eeprom->serialNumber, 27001u);

    auto bus = std::make_shared<Bus>();
    driverUseTable(driverTableFor(bus));
    applyScenario(*bus, *scenario);
    {
        // The block ends the life of the controller and its transport while the driver table still
        // leads to the emulated bus; the table is replaced only afterwards.
        const auto devices = bus->devices();
        ASSERT_EQ(devices.size(), 1u);
        ObjectRef<AbstractUSBIO> transport = createUSBIOSimpleDriverFX2(driverOpen(bus->pathOf(*devices[0])));
        ASSERT_TRUE(transport);
        ObjectRef<FX2> fx2(new FX2(ObjectRef<AbstractUSBIOFX2>(dynamic_cast<AbstractUSBIOFX2*>(transport.get()))));
        EXPECT_EQ(acceptedSerial(*fx2), 27001u);
        std::string text;
        ASSERT_TRUE(readEepromText(*fx2, text));
        EXPECT_EQ(text, "Bench 3");
    }
    driverUseTable(MarlixDriverTable{});

    const char* const bad[] = {"EepromVariant=Sideways", "EepromSerialNumber=x"};
    for (const char* line : bad) {
        const std::string path = ::testing::TempDir() + "/bad-eeprom.ini";
        // The temporary stream closes at the end of the statement, so the text is in the file
        // before loadScenario opens it. Opening it again for the next line empties it first.
        std::ofstream(path) << "[Instrument A]\nProductId=0x1B\nEepromSerialNumber=1\n" << line << "\n";
        EXPECT_FALSE(loadScenario(path, error)) << line;
    }
}

}  // namespace
