// The emulated VK2 on its own: its switch bytes and offset converter as command 0x24 sets them, its
// registers, its reading of the set-up packet and its scenario keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/scenario.h"
#include "emulator/standinlayout.h"
#include "emulator/vk2/scenariovk2.h"
#include "emulator/vk2/vk2instrument.h"
#include "emulator/vk2/vk2setupreading.h"

namespace Marlix::Emulator {
namespace {

// A 16-bit word as the offset converter takes it: its bits reversed, low byte first.
std::vector<uint8_t> sent(uint16_t word) {
    // Taking the lowest bit of the word first and shifting left puts it at the top: 0x0141 becomes
    // 0x8280 and goes out as 0x80, 0x82.
    uint16_t reversed = 0;
    for (int bit = 0; bit < 16; ++bit)
        reversed = static_cast<uint16_t>(reversed << 1 | (word >> bit & 1));
    return {static_cast<uint8_t>(reversed), static_cast<uint8_t>(reversed >> 8)};
}

// Builds a set-up packet that is zero apart from its first three bytes, the resolution code, the
// clock code, the post samples and a time-out of 100. Zeros elsewhere let a test change single
// bytes to provoke one refusal.
std::vector<uint8_t> packet(uint8_t resolutionCode, uint32_t clockCode, uint32_t post) {
    std::vector<uint8_t> p(kVk2SetUpSize, 0);
    p[0] = 0x05;
    p[1] = 0x0A;
    p[2] = 0x20;
    p[3] = resolutionCode;
    // Both 32-bit numbers go low byte first, the clock code in bytes 4 to 7 and the post samples
    // in bytes 8 to 11.
    for (int i = 0; i < 4; ++i) {
        p[4 + i] = static_cast<uint8_t>(clockCode >> (8 * i));
        p[8 + i] = static_cast<uint8_t>(post >> (8 * i));
    }
    p[16] = 100;
    return p;
}

// In the accepted bytes the low nibble 2, 4 or 8 counts 0, 3 or 6, and bits 4 and 5 add 0 for
// 0x10, 1 for 0x20 and 2 for neither. So 0x48 is 6 + 2 = 8 and 0xE4 is 3 + 1 = 4. Bit 0x40 is DC
// and bit 0x80 the resistance network.
TEST(Vk2Instrument, SwitchBytesSelectRangeCouplingAndNetwork) {
    struct Case {
        uint8_t value;
        int position;
        bool dc;
        bool resistance;
    };
    for (const Case& c : {Case{0x48, 8, true, false}, Case{0x54, 3, true, false}, Case{0x12, 0, false, false},
                          Case{0xE4, 4, true, true}, Case{0xD2, 0, true, true}}) {
        const auto decoded = decodeVk2Switch(c.value);
        ASSERT_TRUE(decoded) << int{c.value};
        EXPECT_EQ(decoded->position, c.position) << int{c.value};
        EXPECT_EQ(decoded->dc, c.dc) << int{c.value};
        EXPECT_EQ(decoded->resistance, c.resistance) << int{c.value};
    }
    // 0x00 selects no range group, 0x13 selects two, and 0x84 asks for the resistance network
    // without the DC bit that the accepted resistance bytes carry.
    for (const uint8_t bad : {uint8_t{0x00}, uint8_t{0x84}, uint8_t{0x13}})
        EXPECT_FALSE(decodeVk2Switch(bad)) << int{bad};
}

// The second constructor argument decides how offsets are sent: type 2 builds one from three
// parts, type 1 takes a single byte per channel at another target.
TEST(Vk2Instrument, OffsetConverterPartsPerType) {
    EmulatedVk2 words([] { return 0.0; }, 2, Vk2BoardModel::standard(2));
    // Channel 3: coarse low at target 4 with high byte 1, fine with 3, coarse high with 5.
    EXPECT_TRUE(words.writePeripheral(0x04, sent(0x0141)));
    EXPECT_TRUE(words.writePeripheral(0x04, sent(0x0322)));
    EXPECT_TRUE(words.writePeripheral(0x04, sent(0x0543)));
    const Vk2OffsetParts parts = words.offsetParts(3);
    EXPECT_EQ(parts.coarseLow, 0x41);
    EXPECT_EQ(parts.fine, 0x22);
    EXPECT_EQ(parts.coarseHigh, 0x43);
    // The two coarse halves average to (0x41 + 0x43) / 2 = 0x42. With the fine part that makes 256
    // * 66 + 34 = 16930, which is 15838 below the middle, so the shift is +989.875 codes.
    EXPECT_EQ(parts.shiftCodes(2), -(256.0 * 0x42 + 0x22 - 32768.0) / 16.0);
    EXPECT_EQ(words.offsetParts(1).coarseLow, 128) << "the other channels keep the middle";
    // The high byte picks the part to set, and 6 picks none; the next write is refused for holding
    // one byte instead of two.
    EXPECT_FALSE(words.writePeripheral(0x04, sent(0x0600)));
    EXPECT_FALSE(words.writePeripheral(0x04, std::vector<uint8_t>{0x00}));

    EmulatedVk2 bytes([] { return 0.0; }, 1, Vk2BoardModel::standard(1));
    // For type 1 the high byte 2 names the channel and the low byte 0x5A is its whole offset.
    EXPECT_TRUE(bytes.writePeripheral(0x08, sent(0x025A)));
    EXPECT_EQ(bytes.offsetParts(2).byte, 0x5A);
    EXPECT_FALSE(bytes.writePeripheral(0x04, sent(0x0010))) << "one target for the bytes";
    // Target 0x20 takes the switch byte of channel 2, whereas 0x30 is no target here.
    EXPECT_TRUE(bytes.writePeripheral(0x20, std::vector<uint8_t>{0x14}));
    EXPECT_EQ(bytes.switchByte(2), 0x14);
    EXPECT_FALSE(bytes.writePeripheral(0x30, std::vector<uint8_t>{0x14}));
}

TEST(Vk2Instrument, RegistersOfTheConfiguredImage) {
    EmulatedVk2 vk2([] { return 0.0; }, 2, Vk2BoardModel::standard(2));
    // Starts at 0xFF so that the expected 0 must have been written by the read.
    uint8_t value = 0xFF;
    ASSERT_TRUE(vk2.readRegisters(12, std::span(&value, 1)));
    EXPECT_EQ(value, 0) << "no image runs";
    // Set before the image is configured: the next two reads of register 12 then give 0 and later
    // ones the ready value 0x5A.
    vk2.setReadyAfterReads(2);
    vk2.fpgaConfigured(StandIn::FpgaHeader{"VK2i", 0x1234, 0});
    std::vector<uint8_t> reads;
    for (int i = 0; i < 4; ++i) {
        vk2.readRegisters(12, std::span(&value, 1));
        reads.push_back(value);
    }
    EXPECT_EQ(reads, (std::vector<uint8_t>{0, 0, 0x5A, 0x5A}));
    uint8_t version[2] = {};
    vk2.readRegisters(10, version);
    // Registers 10 and 11 hold the version from the image header, low byte first.
    EXPECT_EQ(version[0] | version[1] << 8, 0x1234);
    EXPECT_TRUE(vk2.writeRegisters(1, std::vector<uint8_t>{0xC0}));
    vk2.readRegisters(1, std::span(&value, 1));
    EXPECT_EQ(value, 0xC0);
    // An empty count means the image does not become ready, and a hundred reads stand in for
    // waiting without end.
    vk2.setReadyAfterReads(std::nullopt);
    vk2.fpgaConfigured(StandIn::FpgaHeader{"VK2e", 0x1235, 0});
    for (int i = 0; i < 100; ++i) {
        vk2.readRegisters(12, std::span(&value, 1));
        ASSERT_EQ(value, 0);
    }
}

// The divider is the clock code plus one, times 16 for resolution code 1 and 256 for code 2. With
// clock code 1 and resolution code 2, 100 MHz / (2 * 256) = 195312.5 Hz.
TEST(Vk2SetUpReading, ClockResolutionAndRefusals) {
    std::string refusal;
    auto reading = readVk2SetUp(packet(2, 1, 12500), 100e6, refusal);
    ASSERT_TRUE(reading) << refusal;
    EXPECT_EQ(reading->sampleFrequency, 195312.5);
    EXPECT_EQ(reading->resolutionBits, 16);
    EXPECT_EQ(reading->timeOut, 100u);
    reading = readVk2SetUp(packet(1, 4, 10), 100e6, refusal);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->sampleFrequency, 100e6 / (5 * 16));
    // A reference of 0 Hz is no refusal: the packet reads normally and its rate comes out as 0.
    reading = readVk2SetUp(packet(0, 1, 10), 0.0, refusal);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->sampleFrequency, 0.0) << "an external image without a reference";

    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> kind = packet(0, 1, 10);
    kind[23] = 0x04;
    // Byte 38 carries a trigger kind, here 5, in a packet that is otherwise acceptable.
    kind[24 + 10 + 4] = 5;
    // The values sit just past their limits: resolution codes 0 to 2 are read above, and 131073 is
    // one more than 2^17.
    const Bad bad[] = {{"short", std::vector<uint8_t>(49, 0)},
                       {"resolution code 3", packet(3, 1, 10)},
                       {"post beyond the memory", packet(0, 1, 131073)},
                       {"trigger kind 5", kind}};
    for (const Bad& b : bad) {
        // Cleared for each packet, so an earlier reason cannot pass for this one.
        refusal.clear();
        EXPECT_FALSE(readVk2SetUp(b.bytes, 100e6, refusal)) << b.what;
        EXPECT_FALSE(refusal.empty()) << b.what;
    }
}

TEST(Vk2Scenario, KeysSetTheItemTreeAndTheBoard) {
    std::string error;
    const auto scenario = parseScenario(
        "[Instrument VK2]\nProductId=0x0B\nModel=VK2D\nEepromSerialNumber=20001\nVendorId=1\nOffsetType=1\n"
        "MaxSampleFrequency=25e6\nResistanceItems=0\nItemTreeVariant=NoIdentity\nReadyAfterReads=never\n"
        "ExternalReference=10e6\nResistor2=470\n",
        error);
    ASSERT_TRUE(scenario) << error;
    const auto* knobs = scenario->instruments.at(0).keys<Vk2ScenarioKnobs>();
    ASSERT_NE(knobs, nullptr);
    EXPECT_EQ(knobs->eeprom.vendorId, 1);
    EXPECT_EQ(knobs->eeprom.offsetType, 1);
    EXPECT_EQ(knobs->eeprom.maxSampleFrequency, 25e6);
    // ResistanceItems=0 turns the networks off in the EEPROM settings.
    EXPECT_FALSE(knobs->eeprom.networks);
    EXPECT_EQ(knobs->eeprom.variant, Vk2EepromVariant::NoIdentity);
    // The word "never" is stored as an empty count, the same form setReadyAfterReads() takes.
    EXPECT_FALSE(knobs->readyAfterReads);
    EXPECT_EQ(knobs->externalReference, 10e6);
    // Keys count resistors from 1 and the vector from 0, so Resistor2 lands at index 1. With four
    // entries, Resistor5 below has no place to go.
    ASSERT_EQ(knobs->resistors.size(), 4u);
    EXPECT_EQ(knobs->resistors[1], 470.0);
    EXPECT_EQ(scenario->instruments.at(0).eeprom->modelImage.size(), 4096u);

    // Each line is appended to a minimal VK2 section, so the refusal belongs to that line.
    // OffsetType is refused on both sides of 1 and 2, and an external reference of 0 is refused
    // although the packet reader accepts one.
    for (const char* refused : {"OffsetType=3\n", "OffsetType=0\n", "ItemTreeVariant=Sideways\n", "Resistor5=100\n",
                                "ReadyAfterReads=soon\n", "ExternalReference=0\n"}) {
        error.clear();
        EXPECT_FALSE(parseScenario(std::string("[Instrument VK2]\nProductId=0x0B\nModel=VK2\nEepromSerialNumber=1\n") +
                                       refused,
                                   error))
            << refused;
        EXPECT_FALSE(error.empty()) << refused;
    }
}

}  // namespace
}  // namespace Marlix::Emulator
