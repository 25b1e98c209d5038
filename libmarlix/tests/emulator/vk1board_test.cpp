// The emulated VK1's own pieces: the switch words and DAC words its front ends take, the calibrated
// tables that cancel its board's errors, its reading of the set-up packet and its scenario keys.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "emulator/byteorder.h"
#include "emulator/scenario.h"
#include "emulator/vk1/scenariovk1.h"
#include "emulator/vk1/vk1board.h"
#include "emulator/vk1/vk1setupreading.h"

namespace Marlix::Emulator {
namespace {

// The eight accepted words share one pattern: the top nibble 8, 4 or 2 counts 0, 1 or 2 and the
// low nibble 2, 1 or 4 adds 0, 3 or 6. So 0x2224 is 2 + 6 = 8 and 0x4C21 is 1 + 3 = 4.
TEST(Vk1Board, SwitchWordsPickRangeCouplingAndSource) {
    struct Case {
        uint16_t word;
        int range;
        // Follows bit 0x0020, the one difference between 0x8421 and 0x8401.
        bool dc;
        // Empty when neither 0x0800 nor 0x0100 is set; 0x0800 gives 1 (0x4C21) and 0x0100 gives 2
        // (0x4521).
        std::optional<int> reference;
    } cases[] = {
        {0x8421, 3, true, {}},  {0x8401, 3, false, {}}, {0x2224, 8, true, {}}, {0x8832, 0, true, 1},
        {0x4C21, 4, true, 1},   {0x4521, 4, true, 2},   {0x4132, 1, true, 2},  {0x2832, 2, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const std::optional<Vk1Switch> decoded = decodeVk1Switch(c.word);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->range, c.range);
        EXPECT_EQ(decoded->dc, c.dc);
        EXPECT_EQ(decoded->reference, c.reference);
    }
    // These break the one-choice-per-group pattern: 0x0000 chooses nothing, the low nibble 3 of
    // 0x8013 chooses two groups, 0x8932 sets both reference bits, and 0xFFFF sets everything.
    for (const uint16_t word : {0x0000, 0x8013, 0x8932, 0xFFFF})
        EXPECT_FALSE(decodeVk1Switch(word)) << word;
}

// Bits 8 to 11 of a word are its tag. A gain command carries tags 0, 4 and 2, an offset command 1,
// 5 and 3, and the three words are accepted or refused together.
TEST(Vk1Board, DacWordsOfBothKinds) {
    Vk1Trims trims;
    // The first word gives g = 3, the second must repeat it as g - 2 = 1, and the third brings the
    // low byte 0x12. The stored gain word is g in the high byte over that low byte, 0x0312.
    EXPECT_TRUE(applyVk1DacWords(trims, {0x0003, 0x0401, 0x0212}));
    EXPECT_EQ(trims.gainWord, 0x0312);
    EXPECT_FALSE(trims.offsetA);
    // a = 0x7080 sent as a + 1 and a - 1 with the tag bits masked, b = 0x6040.
    EXPECT_TRUE(applyVk1DacWords(trims, {0x7181, 0x757F, 0x6340}));
    // The tag nibble is squeezed out: the top nibble 7 moves down beside the low byte 0x80, giving
    // 0x780. B packs the same way, 0x6040 to 0x640.
    EXPECT_EQ(trims.offsetA, 0x780);
    EXPECT_EQ(trims.offsetB, 0x640);
    EXPECT_FALSE(applyVk1DacWords(trims, {0x0003, 0x0402, 0x0212})) << "g - 2 that does not match";
    // Tag 1 on the first word belongs to an offset command while the other two words are a gain
    // command's, so the mixture is refused.
    EXPECT_FALSE(applyVk1DacWords(trims, {0x0103, 0x0401, 0x0212}));
    EXPECT_EQ(trims.gainWord, 0x0312) << "a refused command changes nothing";
}

// Runs the tables made by calibrate() through the same DAC word decoding a real command takes,
// then asks the board model what error is left. A change to the table layout, the word packing or
// the model's signs therefore shows up here.
TEST(Vk1Board, CalibratedTablesCancelEveryError) {
    const Vk1BoardModel board = Vk1BoardModel::standard(2);
    Vk1EepromContent content;
    board.calibrate(content, 2);
    for (int ch = 0; ch < 2; ++ch) {
        for (int position = 0; position < kVk1Ranges; ++position) {
            SCOPED_TRACE(testing::Message() << ch << "/" << position);
            // Range position 0 sits at entry 3 of the tables, so the first three entries are not
            // looked at here.
            const std::size_t entry = 3 + static_cast<std::size_t>(position);
            // Packs a table word as the decoder does, dropping bits 8 to 11: 0x7080 becomes 0x780.
            const auto offsetOf = [](uint16_t word) {
                return static_cast<uint16_t>((word >> 12) << 8 | (word & 0xFF));
            };
            const uint16_t a = content.offsetWordsA[ch][entry];
            const uint16_t b = content.offsetWordsB[ch][entry];
            Vk1Trims trims;
            // The mask 0xF0FF clears the tag nibble before the tag is put in. A goes out twice, as
            // a + 1 and a - 1, and the decoder recovers a from the pair.
            ASSERT_TRUE(applyVk1DacWords(trims, {static_cast<uint16_t>(((a + 1) & 0xF0FF) | 0x0100),
                                                 static_cast<uint16_t>(((a - 1) & 0xF0FF) | 0x0500),
                                                 static_cast<uint16_t>((b & 0xF0FF) | 0x0300)}));
            EXPECT_EQ(trims.offsetA, offsetOf(a));
            // The trim moves in steps, so what remains may be as large as one step of B but no
            // larger.
            EXPECT_NEAR(board.zeroShift(ch, position, trims), 0.0, kVk1OffsetStepB);
            // Without a real error to cancel, the check above would pass on a board that needs no
            // trimming.
            EXPECT_NE(board.offsetError[ch][position], 0.0);
            // The two paths have separate gain tables, while the offset trims set above serve
            // both.
            for (const Vk1Path path : {Vk1Path::Eight, Vk1Path::Above}) {
                trims.gainWord = path == Vk1Path::Eight ? content.gainWords8[ch][entry] : content.gainWords[ch][entry];
                // The command also sends g - 2, so a high byte below 2 would have no valid partner
                // word.
                EXPECT_GE(*trims.gainWord >> 8, 2) << "the gain step needs no raising";
                EXPECT_NEAR(board.gain(ch, position, path, trims), 1.0, 1e-5);
            }
        }
    }
    EXPECT_EQ(content.format, Vk1ResistanceFormat::Format2);
    EXPECT_EQ(content.variantByte, 2);
    EXPECT_EQ(content.resistance[1].source, 30000u);
}

// The expected values are voltage dividers written out, so the model's own formula is not used to
// check itself.
TEST(Vk1Board, NodeOfEachNetwork) {
    const Vk1BoardModel first = Vk1BoardModel::standard(1);
    // 1.15 V through 1 kOhm into 1 MOhm beside 10 Ohm + 1 kOhm.
    EXPECT_NEAR(vk1NodeVolts(first, 1, 1, 1000.0), 1.15 * 1e6 * 1010 / (1e9 + 1e4 + 1e6 + 1e7 + 1e9), 1e-12);
    // With nothing connected only the 1 MOhm input loads the source: 1.15 V falls to about 1.1489
    // V.
    EXPECT_NEAR(vk1NodeVolts(first, 1, 1, std::nullopt), 1.15 * 1e6 / (1e6 + 1000), 1e-12);
    const Vk1BoardModel second = Vk1BoardModel::standard(2);
    // The divider multiplied through by the input resistance: 3000 / 2001, about 1.499 V. The next
    // case differs in its third argument alone, which exchanges the 1 kOhm source resistor for 100
    // kOhm and leaves about 0.0297 V.
    EXPECT_NEAR(vk1NodeVolts(second, 2, 1, 1000.0), 3.0 * 1000 / (1000 * 1000 / 1e6 + 1000 + 1000), 1e-12);
    EXPECT_NEAR(vk1NodeVolts(second, 2, 2, 1000.0), 3.0 * 1000 / (1e5 * 1000 / 1e6 + 1e5 + 1000), 1e-12);
}

// Bytes 4 to 7 hold the post samples, low byte first (0x2710 = 10000). Byte 9 is clock code 0x42
// with the divider 0x18 after it: 25 MHz / (24 + 1) = 1 MHz for the 12-bit image.
TEST(Vk1SetUp, ReadsTheBlockPacketAndTheClockOfEachImage) {
    const std::vector<uint8_t> packet{0x05, 0x08, 0x01, 0x00, 0x10, 0x27, 0x00, 0x00, 0x00, 0x42, 0x18, 0x00,
                                      0x02, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x33, 0x73,
                                      0x00, 0x80, 0x01, 0x00, 0xFF, 0x01, 0x01, 0x16, 0x00, 0x0A};
    std::string refusal;
    const auto reading = readVk1SetUp(packet, 12, refusal);
    ASSERT_TRUE(reading) << refusal;
    EXPECT_DOUBLE_EQ(reading->sampleFrequency, 1e6);
    EXPECT_EQ(reading->postSamples, 10000u);
    ASSERT_TRUE(reading->timeOutSeconds);
    EXPECT_DOUBLE_EQ(*reading->timeOutSeconds, 0.1);
    EXPECT_FALSE(reading->channels[0].enabled);
    EXPECT_TRUE(reading->channels[1].enabled);
    EXPECT_EQ(reading->channels[1].kind, WordTrigger::Kind::Rising);
    // Bytes 22 and 23, 0x33 and 0x73, are read low byte first.
    EXPECT_EQ(reading->channels[1].levelA, 0x7333);
    // The same packet means another rate under another image: twice the 12-bit one at 8 bits, and
    // a 256th of it, 3906.25 Hz, at 16 bits.
    EXPECT_DOUBLE_EQ(readVk1SetUp(packet, 8, refusal)->sampleFrequency, 2e6);
    EXPECT_DOUBLE_EQ(readVk1SetUp(packet, 16, refusal)->sampleFrequency, 1e6 / 256);

    struct Clock {
        // The divider lies in the upper 16 bits. Code 0x42 divides 25 MHz by divider + 1, so 7
        // gives 3.125 MHz; code 0x46 divides 10 MHz by the divider itself, so 4 gives 2.5 MHz and
        // 0 gives no clock.
        uint32_t code;
        std::optional<double> hertz;
    } clocks[] = {{0, 50e6}, {0x24, 12.5e6}, {0x42 + (7u << 16), 3.125e6}, {0x46 + (4u << 16), 2.5e6},
                  {0x46, std::nullopt}, {0x21, std::nullopt}, {0x60, std::nullopt}};
    for (const Clock& c : clocks)
        EXPECT_EQ(vk1DividedClock(c.code), c.hertz) << c.code;

    std::vector<uint8_t> unknownKind = packet;
    // Byte 26 is the trigger kind of channel 1; the valid packet holds 1 there, which reads as
    // Rising.
    unknownKind[26] = 3;
    EXPECT_FALSE(readVk1SetUp(unknownKind, 12, refusal));
    EXPECT_EQ(refusal, "no trigger kind 3");
}

TEST(Vk1Scenario, KeysAndTheirRefusals) {
    std::string error;
    const auto scenario = parseScenario("[Instrument A]\nProductId=0x09\nModel=VK1\nEepromSerialNumber=13001\n"
                                        "Vk1Type=12\nHighestSampleFrequency=25e6\nResistanceVariant=1\n"
                                        "MaxSignalFrequency=1.5e7\n",
                                        error);
    ASSERT_TRUE(scenario) << error;
    const auto* knobs = scenario->instruments.at(0).keys<Vk1ScenarioKnobs>();
    ASSERT_NE(knobs, nullptr);
    EXPECT_EQ(knobs->type, 12);
    EXPECT_EQ(knobs->highestSampleFrequency, 25e6);
    EXPECT_EQ(knobs->resistanceVariant, 1);
    // The keys must also reach the EEPROM image, since the knobs alone would not show what is read
    // back from the device.
    const std::vector<uint8_t>& image = scenario->instruments.at(0).eeprom->modelImage;
    ASSERT_EQ(image.size(), 4096u);
    EXPECT_EQ(image[10], 12);
    EXPECT_EQ(image[719], 1);
    EXPECT_EQ(readLE32(std::span(image).subspan(713)), 15000000u) << "the generator's highest frequency";
    // One bad line at a time is added to an otherwise acceptable scenario, so the refusal can only
    // come from that line. The type fills one byte of the image, which rules out 256.
    for (const char* bad :
         {"ResistanceVariant=3", "Vk1Type=256", "HighestSampleFrequency=-1", "MaxSignalFrequency=-1"}) {
        error.clear();
        EXPECT_FALSE(parseScenario(std::string("[Instrument A]\nProductId=0x09\nModel=VK1\nEepromSerialNumber=1\n") +
                                       bad + "\n",
                                   error))
            << bad;
        // The message has to name the offending key, the text before the equals sign; clearing the
        // string first keeps an earlier message from satisfying this.
        EXPECT_NE(error.find(std::string(bad).substr(0, std::string(bad).find('='))), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace Marlix::Emulator
