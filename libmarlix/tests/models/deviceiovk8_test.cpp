// The VK8's own device requests against a stand-in for its EEPROM and main unit: the argument checks
// of each request before anything is touched, and what each answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "models/vk8/deviceiovk8.h"

namespace Marlix::Testing::deviceiovk8 {
namespace {

// Has to differ from kTestSerialNumberVK8, or the image would be written without being asked for.
constexpr std::uint32_t kSerial = 25001;

// The callbacks in access hold this object's address, so it must not be copied or moved: those of
// a copy would still change the original.
struct StandIn {
    StandIn() {
        access.constructed = true;
        access.serialNumber = kSerial;
        access.outputFlags = {false, true, false, false};
        access.rangeCount = 16;
        access.gainCode = 8;
        // Logs the attempt before answering, so a write the EEPROM refuses is in the list too.
        // Only the two end bytes are kept, and length must not be 0.
        access.writeEeprom = [this](std::uint16_t address, const std::uint8_t* data, std::uint32_t length) {
            writes.push_back({address, length, data[0], data[length - 1]});
            return eepromWrites;
        };
        access.readMainRegister = [this](std::uint8_t* value) {
            *value = mainRegister;
            return mainAnswers;
        };
        // A main unit that does not answer keeps its register as it was.
        access.writeMainRegister = [this](std::uint8_t value) {
            if (mainAnswers)
                mainRegister = value;
            return mainAnswers;
        };
    }
    // Empty input is passed as a null pointer with length 0. The method is const, yet a request
    // can still change writes and mainRegister through the callbacks.
    std::optional<HardwareIoResult> io(std::uint32_t id, const std::vector<std::uint8_t>& input, void* output,
                                       std::uint32_t* outputLength) const {
        return deviceIoVK8(access, id, input.empty() ? nullptr : input.data(),
                           static_cast<std::uint32_t>(input.size()), output, outputLength);
    }

    struct Write {
        std::uint16_t address;
        std::uint32_t length;
        std::uint8_t first;
        std::uint8_t last;
        bool operator==(const Write&) const = default;
    };
    DeviceIoAccessVK8 access;
    std::vector<Write> writes;
    bool eepromWrites = true;
    std::uint8_t mainRegister = 0x5A;
    bool mainAnswers = true;
};

// A request of the image's size whose image part runs 1, 2, 3, ... from byte 129 on.
std::vector<std::uint8_t> imageRequest(std::uint8_t flags) {
    std::vector<std::uint8_t> input(kEepromImageRequestSizeVK8);
    input[0] = flags;
    // Byte n of the image, counted from 1, holds n modulo 256, so a shifted or shortened copy
    // shows in its first or last byte.
    for (std::size_t i = kEepromImageSourceVK8; i < input.size(); ++i)
        input[i] = static_cast<std::uint8_t>(i - kEepromImageSourceVK8 + 1);
    return input;
}

// The channel is two bytes, low byte first, and runs from 0 to 3. Where a request takes no output,
// giving one is answered with IO_BUFFER_TOO_SMALL, while a wrong input or a wrong output size is
// IO_INVALID_ARGUMENT.
TEST(DeviceIoVK8, ArgumentsAreCheckedBeforeAnythingIsTouched) {
    const std::vector<std::uint8_t> none;
    const std::vector<std::uint8_t> one{7};
    const std::vector<std::uint8_t> channel0{0, 0};
    const std::vector<std::uint8_t> channel4{4, 0};
    struct Case {
        const char* what;
        std::uint32_t id;
        const std::vector<std::uint8_t>& input;
        std::uint32_t outputLength;  // 0: no output
        HardwareIoResult expected;
    };
    // Filled with 1, so the flags byte does ask for the write and the length alone is at fault.
    const std::vector<std::uint8_t> shortImage(kEepromImageRequestSizeVK8 - 1, 1);
    const std::vector<std::uint8_t> image = imageRequest(1);
    const Case cases[] = {
        {"flag of channel 4", HW_IO_VK8_CHANNEL_OUTPUT_FLAG, channel4, 1, IO_INVALID_ARGUMENT},
        {"flag into two bytes", HW_IO_VK8_CHANNEL_OUTPUT_FLAG, channel0, 2, IO_INVALID_ARGUMENT},
        {"flag without output", HW_IO_VK8_CHANNEL_OUTPUT_FLAG, channel0, 0, IO_INVALID_ARGUMENT},
        {"flag of a one-byte channel", HW_IO_VK8_CHANNEL_OUTPUT_FLAG, one, 1, IO_INVALID_ARGUMENT},
        {"constructed with input", HW_IO_VK8_CONSTRUCTED, one, 1, IO_INVALID_ARGUMENT},
        {"constructed into two bytes", HW_IO_VK8_CONSTRUCTED, none, 2, IO_INVALID_ARGUMENT},
        {"range count into one byte", HW_IO_VK8_RANGE_COUNT, none, 1, IO_INVALID_ARGUMENT},
        {"gain code with input", HW_IO_VK8_GAIN_CODE, one, 2, IO_INVALID_ARGUMENT},
        {"register read with input", HW_IO_VK8_MAIN_REGISTER_READ, one, 1, IO_INVALID_ARGUMENT},
        {"register read without output", HW_IO_VK8_MAIN_REGISTER_READ, none, 0, IO_INVALID_ARGUMENT},
        {"register write without input", HW_IO_VK8_MAIN_REGISTER_WRITE, none, 0, IO_INVALID_ARGUMENT},
        {"register write with two bytes", HW_IO_VK8_MAIN_REGISTER_WRITE, channel0, 0, IO_INVALID_ARGUMENT},
        {"register write with output", HW_IO_VK8_MAIN_REGISTER_WRITE, one, 1, IO_BUFFER_TOO_SMALL},
        {"image one byte short", HW_IO_VK8_EEPROM_IMAGE_WRITE, shortImage, 0, IO_INVALID_ARGUMENT},
        {"image with output", HW_IO_VK8_EEPROM_IMAGE_WRITE, image, 1, IO_BUFFER_TOO_SMALL},
    };
    for (const Case& c : cases) {
        StandIn standIn;
        std::uint8_t output[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        std::uint32_t length = c.outputLength;
        EXPECT_EQ(standIn.io(c.id, c.input, c.outputLength != 0 ? output : nullptr,
                             c.outputLength != 0 ? &length : nullptr),
                  c.expected)
            << c.what;
        // A rejected request leaves the caller's length and buffer as they were, besides the
        // EEPROM and the main register.
        EXPECT_EQ(length, c.outputLength) << c.what;
        EXPECT_EQ(output[0], 0xEE) << c.what;
        EXPECT_TRUE(standIn.writes.empty()) << c.what;
        EXPECT_EQ(standIn.mainRegister, 0x5A) << c.what;
    }
}

TEST(DeviceIoVK8, AnswersOfTheReadRequests) {
    StandIn standIn;
    const std::vector<std::uint8_t> none;
    struct Case {
        std::uint32_t id;
        std::vector<std::uint8_t> input;
        std::uint32_t size;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {HW_IO_VK8_CHANNEL_OUTPUT_FLAG, {1, 0}, 1, 1},  {HW_IO_VK8_CHANNEL_OUTPUT_FLAG, {3, 0}, 1, 0},
        {HW_IO_VK8_CONSTRUCTED, {}, 1, 1},              {HW_IO_VK8_RANGE_COUNT, {}, 2, 16},
        {HW_IO_VK8_GAIN_CODE, {}, 2, 8},                {HW_IO_VK8_MAIN_REGISTER_READ, {}, 1, 0x5A},
    };
    for (const Case& c : cases) {
        // Starts at 0 because a one-byte answer fills only the first byte. On a little-endian
        // machine that is the low one, so the comparison with a 16-bit value holds.
        std::uint16_t value = 0;
        std::uint32_t length = c.size;
        EXPECT_EQ(standIn.io(c.id, c.input, &value, &length), IO_OK) << std::hex << c.id;
        EXPECT_EQ(value, c.expected) << std::hex << c.id;
        EXPECT_EQ(length, c.size) << std::hex << c.id;
    }
    // No value, as opposed to an error code, tells the caller that the request is not one of
    // these.
    EXPECT_EQ(standIn.io(0x40005, none, nullptr, nullptr), std::nullopt) << "another layer's";
    // The arguments below are valid, so IO_FAILED comes from the main unit's own answer.
    standIn.mainAnswers = false;
    std::uint8_t value = 0;
    std::uint32_t length = 1;
    EXPECT_EQ(standIn.io(HW_IO_VK8_MAIN_REGISTER_READ, none, &value, &length), IO_FAILED);
    EXPECT_EQ(standIn.io(HW_IO_VK8_MAIN_REGISTER_WRITE, {9}, nullptr, nullptr), IO_FAILED);
}

// Range count and gain code depend on construction having ended, whereas the request for the
// constructed flag itself has to work before that.
TEST(DeviceIoVK8, BeforeConstructionEndsTheConverterPairIsNotThere) {
    StandIn standIn;
    standIn.access.constructed = false;
    std::uint16_t value = 0;
    std::uint32_t length = 2;
    EXPECT_EQ(standIn.io(HW_IO_VK8_RANGE_COUNT, {}, &value, &length), IO_NOT_SUPPORTED);
    // Three input bytes and no output would be invalid arguments, so this shows that the
    // construction check comes first.
    EXPECT_EQ(standIn.io(HW_IO_VK8_GAIN_CODE, {1, 2, 3}, nullptr, nullptr), IO_NOT_SUPPORTED) << "whatever the arguments";
    // Preset to 9 so that the 0 below must have been written by the request.
    std::uint8_t constructed = 9;
    length = 1;
    EXPECT_EQ(standIn.io(HW_IO_VK8_CONSTRUCTED, {}, &constructed, &length), IO_OK);
    EXPECT_EQ(constructed, 0);
}

// Bit 0 of the flags asks for the write: 0xFF writes and 0xFE, with all the other bits set, does
// not and fails. The test serial number writes even with flags 0.
TEST(DeviceIoVK8, ImageIsWrittenOnlyWhenAskedOrOnATestInstrument) {
    struct Case {
        const char* what;
        std::uint8_t flags;
        std::uint32_t serial;
        bool eepromWrites;
        HardwareIoResult expected;
        bool written;
    };
    const Case cases[] = {
        {"asked", 0x01, kSerial, true, IO_OK, true},
        {"asked among other flags", 0xFF, kSerial, true, IO_OK, true},
        {"not asked", 0xFE, kSerial, true, IO_FAILED, false},
        {"test instrument", 0x00, kTestSerialNumberVK8, true, IO_OK, true},
        {"EEPROM refuses", 0x01, kSerial, false, IO_FAILED, true},
    };
    for (const Case& c : cases) {
        StandIn standIn;
        standIn.access.serialNumber = c.serial;
        standIn.eepromWrites = c.eepromWrites;
        EXPECT_EQ(standIn.io(HW_IO_VK8_EEPROM_IMAGE_WRITE, imageRequest(c.flags), nullptr, nullptr), c.expected)
            << c.what;
        // Exactly one write of the whole image. Its bytes count up from 1, so the last one equals
        // the length modulo 256.
        const std::vector<StandIn::Write> expected{{kEepromImageAddressVK8, kEepromImageLengthVK8, 1,
                                                    static_cast<std::uint8_t>(kEepromImageLengthVK8)}};
        // The row where the EEPROM refuses expects the write as well, since the attempt is made
        // and only its result is a failure.
        EXPECT_EQ(standIn.writes, c.written ? expected : std::vector<StandIn::Write>{}) << c.what;
    }
}

}  // namespace
}  // namespace Marlix::Testing::deviceiovk8
