// The VK1's raw EEPROM image as the library reads it: the type its serial number forces, the names,
// vendors and suffixes of the type table, the calibration date, the calibration of each resistance
// format, and the bytes of the front-end commands.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "emulator/vk1/vk1eeprom.h"
#include "models/vk1/calibrationvk1.h"
#include "models/vk1/eepromvk1.h"
#include "models/vk1/frontendvk1.h"
#include "models/vk1/identityvk1.h"
#include "models/vk1/resistancevk1.h"
#include "models/vk1bench.h"

namespace Marlix::Testing {
namespace {

using Emulator::Vk1EepromContent;
using Emulator::Vk1ResistanceFormat;

// Encodes the content as a raw image and passes it through setData, so the tests see what the
// library makes of the bytes. The vector ends with this function, so a later image() call works
// only if the object does not point into it.
ObjectRef<EepromVK1> parsed(const Vk1EepromContent& content) {
    const std::vector<uint8_t> image = Emulator::vk1EepromImage(content);
    ObjectRef<EepromVK1> eeprom(new EepromVK1);
    eeprom->setData(image.data(), static_cast<uint32_t>(image.size()));
    return eeprom;
}

// Serials 13238 to 13248 read as type 11 whatever type is stored: 8, 12 and 9 all turn into 11.
// 13237 and 13249 lie just outside the run and keep their 8, while 13001 shows that a stored 11
// stands without it.
TEST(Vk1Eeprom, SerialNumbersOfOneRunReadAsTypeElevenWithoutGenerator) {
    struct Case {
        uint32_t serial;
        uint8_t stored;
        uint8_t read;
    } cases[] = {{13237, 8, 8}, {13238, 8, 11}, {13243, 12, 11}, {13248, 9, 11}, {13249, 8, 8}, {13001, 11, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Vk1EepromContent content = vk1Content();
        content.serialNumber = c.serial;
        content.type = c.stored;
        const ObjectRef<EepromVK1> eeprom = parsed(content);
        ASSERT_NE(eeprom->image(), nullptr);
        EXPECT_EQ(eeprom->image()[kTypeOffsetVK1], c.read);
        // The generator follows the type as read, not as stored: serial 13238 stores 8, reads 11
        // and so has none.
        EXPECT_EQ(eeprom->hasGenerator(), c.read != 11);
    }
    // Without setData there is no type byte to look at, so the answer has to be false and not a
    // read through null.
    const ObjectRef<EepromVK1> empty(new EepromVK1);
    EXPECT_EQ(empty->image(), nullptr);
    EXPECT_FALSE(empty->hasGenerator());
}

// Types 12 and 15 take the suffix from the frequency in MHz, so 25e6 gives -25. Type 8 has one at
// 50 and 100 MHz but not at 40. Types 7 and 200 fall back to type 8's names and vendor, yet get no
// suffix even at 50 and 100 MHz.
TEST(Vk1Eeprom, TypeTableGivesNameVendorAndSuffix) {
    struct Case {
        uint8_t type;
        float frequency;
        const char* name;
        const char* shortName;
        uint32_t vendor;
        const char* suffix;
    } cases[] = {
        {8, 50e6f, "Corvane VK1", "VK1", 2, "-50"},      {8, 40e6f, "Corvane VK1", "VK1", 2, ""},
        {8, 100e6f, "Corvane VK1", "VK1", 2, "-100"},    {9, 50e6f, "NTR2100", "NTR2100", 1, ""},
        {10, 50e6f, "NTR210", "NTR210", 1, ""},          {11, 50e6f, "PLK2200", "PLK2200", 4, ""},
        {12, 50e6f, "GV-310", "GV-310", 16, "-50"},      {12, 10e6f, "GV-310", "GV-310", 16, "-10"},
        {13, 50e6f, "Corvane VK1", "VK1", 128, ""},      {14, 50e6f, "Corvane VK1", "VK1", 256, ""},
        {15, 25e6f, "Trekmeter 3", "TM3", 32, "-25"},    {15, 5e6f, "Trekmeter 3", "TM3", 32, "-5"},
        {7, 50e6f, "Corvane VK1", "VK1", 2, ""},         {200, 100e6f, "Corvane VK1", "VK1", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.type} << " at " << c.frequency);
        Vk1EepromContent content = vk1Content();
        content.type = c.type;
        content.maxSampleFrequency = c.frequency;
        const ObjectRef<EepromVK1> eeprom = parsed(content);
        // A new object for each row, because a type without a suffix leaves the field alone and
        // would show the previous row's.
        DeviceInfo info;
        fillDeviceInfoVK1(eeprom->image(), info);
        EXPECT_EQ(info.name, c.name);
        EXPECT_EQ(info.nameShort, c.shortName);
        EXPECT_EQ(info.vendorId, c.vendor);
        EXPECT_EQ(info.nameSuffix, c.suffix);
        EXPECT_EQ(info.serialNumber, kVk1Serial);
        EXPECT_EQ(info.pcbVersionMajor, 1u);
        EXPECT_EQ(info.pcbVersionMinor, 3u);
    }
}

TEST(Vk1Eeprom, SuffixlessTypeKeepsTheSuffixItHad) {
    Vk1EepromContent content = vk1Content();
    content.type = 9;
    DeviceInfo info;
    info.nameSuffix = "-kept";
    // The temporary object lives until the end of the full expression, so the image pointer holds
    // for the length of the call.
    fillDeviceInfoVK1(parsed(content)->image(), info);
    EXPECT_EQ(info.nameSuffix, "-kept");
}

TEST(Vk1Eeprom, CalibrationMonthContributesItsLowByteOnly) {
    Vk1EepromContent content = vk1Content();
    content.calibrationYear = 2015;
    content.calibrationMonth = 0x0105;
    content.calibrationDay = 9;
    DeviceInfo info;
    fillDeviceInfoVK1(parsed(content)->image(), info);
    // Year << 16 | month << 8 | day, with the month cut to 0x05: 132055040 + 1280 + 9 = 132056329.
    EXPECT_EQ(info.calibrationDate, 132056329u);
}

// The erased row shows the scales: 0xFFFF reads as 65.535 in thousandths and as 6553.5 in tenths.
// With variant 1 the last value repeats the second and the fifth is 0; with variant 2 the last two
// repeat the second and third.
TEST(Vk1Eeprom, ResistanceFormatsAndVariants) {
    struct Case {
        const char* name;
        Vk1ResistanceFormat format;
        uint8_t variantByte;
        uint32_t variant;
        ResistanceCircuitVK1 channel1;
    } cases[] = {
        {"format 1", Vk1ResistanceFormat::Format1, 1, 1, {3.0, 1000, 10, 1e6, 0, 1000}},
        {"format 1 whatever the variant byte", Vk1ResistanceFormat::Format1, 0, 1, {3.0, 1000, 10, 1e6, 0, 1000}},
        {"format 2", Vk1ResistanceFormat::Format2, 2, 2, {3.0, 1000, 100000, 1e6, 1000, 100000}},
        {"none", Vk1ResistanceFormat::None, 0xFF, 0, {}},
        {"erased values with variant byte 1", Vk1ResistanceFormat::None, 1, 1,
         {65.535, 4294967295.0, 6553.5, 4294967295.0, 0, 4294967295.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk1EepromContent content = vk1Content(c.format);
        content.variantByte = c.variantByte;
        const std::vector<uint8_t> image = Emulator::vk1EepromImage(content);
        const CalibrationVK1 calibration = readCalibrationVK1(image.data(), static_cast<uint32_t>(image.size()));
        EXPECT_EQ(calibration.resistanceVariant, c.variant);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(calibration.resistance[1][i], c.channel1[i]) << i;
        EXPECT_EQ(calibration.maxSampleFrequency, 50e6);
        // These words must read the same in each row, as the resistance format has no bearing on
        // them.
        EXPECT_EQ(calibration.wordsA[0][6], 0x7080);
        EXPECT_EQ(calibration.wordsB[0][6], 0x6040);
        EXPECT_EQ(calibration.wordsC[1][6], 0x0312);
        EXPECT_EQ(calibration.wordsD[1][0], 0x0181);
    }
}

TEST(Vk1Eeprom, ShortImageIsRefused) {
    const std::vector<uint8_t> image = Emulator::vk1EepromImage(vk1Content());
    // The buffer is the full image in both calls with data, so it is the length passed that
    // decides: 720 bytes is the least accepted.
    EXPECT_THROW(readCalibrationVK1(image.data(), 719), std::out_of_range);
    EXPECT_THROW(readCalibrationVK1(nullptr, 0), std::out_of_range);
    EXPECT_NO_THROW(readCalibrationVK1(image.data(), 720));
}

// For couplings 0 and 1 the position equals the range. For coupling 4 it comes from range and
// variant together: range 3 of variant 1 gives position 2, range 4 of variant 2 gives 1. Variant 0
// has no resistance word, so the word is 0 and the range passes through.
TEST(Vk1FrontEnd, SwitchWordsAndPositions) {
    struct Case {
        uint32_t coupling;
        uint32_t range;
        uint32_t variant;
        FrontEndChoiceVK1 choice;
    } cases[] = {
        {0, 3, 0, {0x8421, 3}}, {1, 3, 2, {0x8401, 3}}, {0, 0, 1, {0x8032, 0}}, {1, 8, 0, {0x2204, 8}},
        {4, 0, 1, {0x8832, 0}}, {4, 3, 1, {0x2832, 2}}, {4, 5, 1, {0x8C21, 3}}, {4, 7, 1, {0x4C21, 4}},
        {4, 0, 2, {0x4832, 1}}, {4, 4, 2, {0x4132, 1}}, {4, 7, 2, {0x4521, 4}}, {4, 6, 0, {0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.coupling << "/" << c.range << "/" << c.variant);
        EXPECT_EQ(frontEndChoiceVK1(c.coupling, c.range, c.variant), c.choice);
    }
    EXPECT_THROW(frontEndChoiceVK1(0, 9, 0), std::out_of_range);
    EXPECT_THROW(frontEndChoiceVK1(4, 8, 2), std::out_of_range);
    // The connection test makes the same choice as coupling 4 at range 7, for each variant.
    EXPECT_EQ(connectionTestChoiceVK1(1), (FrontEndChoiceVK1{0x4C21, 4}));
    EXPECT_EQ(connectionTestChoiceVK1(2), (FrontEndChoiceVK1{0x4521, 4}));
    EXPECT_EQ(connectionTestChoiceVK1(0), (FrontEndChoiceVK1{0, 7}));
}

TEST(Vk1FrontEnd, CommandBytes) {
    using B = std::vector<uint8_t>;
    const auto bytes = [](const auto& array) { return B(array.begin(), array.end()); };
    EXPECT_EQ(bytes(switchCommandVK1(0, 0x8421)), (B{0xF0, 0x00, 0x21, 0x84}));
    // The word's high byte is the gain step, sent as it is and again less 2: 0x0312 gives 03 and
    // 01, then the low byte 12.
    EXPECT_EQ(bytes(gainCommandVK1(1, 0x0312)), (B{0xF1, 0x01, 0x00, 0x03, 0x04, 0x01, 0x02, 0x12}));
    // A gain step below 2 is raised to 2.
    EXPECT_EQ(bytes(gainCommandVK1(0, 0x01E0)), (B{0xF1, 0x00, 0x00, 0x02, 0x04, 0x00, 0x02, 0xE0}));
    // High byte first, unlike the switch word. From 0x7080 come 0x7081 and 0x707F, one above and
    // one below; the second nibble is then set to 1 and 5, giving 71 81 and 75 7F. 0x6040 takes a
    // 3 there: 63 40.
    EXPECT_EQ(bytes(offsetCommandVK1(0, 0x7080, 0x6040)), (B{0xF1, 0x00, 0x71, 0x81, 0x75, 0x7F, 0x63, 0x40}));
    // The nibble the masks clear does not leak into the words; a wraps at its ends.
    EXPECT_EQ(bytes(offsetCommandVK1(1, 0x0000, 0xFFFF)), (B{0xF1, 0x01, 0x01, 0x01, 0xF5, 0xFF, 0xF3, 0xFF}));
}

}  // namespace
}  // namespace Marlix::Testing
