// The emulated VK8 of the shipped vk8.ini answering its own device requests through ObjIO: the
// channel flag, the construction, the converter's range count and gain code after starts in three
// of its modes, its main unit's register 31, and an EEPROM image refused without its flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vk8deviceio.h"
#include "watchdog.h"

namespace modelapi::vk8deviceio {
namespace {

// Sends request ids through the fixture's io(), which turns ObjIO's result into a status, and
// compares status, output bytes and length with expected values. Effects are judged at the
// emulator the fixture holds: the main unit's register and the controller's EEPROM are read
// directly, not back through the library. Register contents and converter settings depend on what
// ran before, so the order of calls within a test matters.
constexpr uint32_t kChannelFlag = 0x50001;
constexpr uint32_t kConstructed = 0x50002;
constexpr uint32_t kRangeCount = 0x50003;
constexpr uint32_t kGainCode = 0x50004;
constexpr uint32_t kImageWrite = 0x40006;
constexpr uint32_t kMainRead = 0x40007;
constexpr uint32_t kMainWrite = 0x40008;
// Used only on the emulator's side: the read and write requests carry no register number, just the
// one byte of value.
constexpr uint8_t kMainIoRegister = 31;

TEST_F(Vk8DeviceIo, RequestsAndTheirArgumentChecks) {
    struct Case {
        const char* what;
        uint32_t id;
        std::vector<uint8_t> input;
        // Zero makes the loop pass null for both the output and its length.
        uint32_t outputLength;  // 0: no output
        int32_t status;
        uint16_t value;
    };
    // An image of 65541 bytes passes the length check, as the last test's status shows, so the
    // first image case fails for its output alone and the second for its length alone.
    const Case cases[] = {
        {"flag of channel 0", kChannelFlag, {0, 0}, 1, 0, 0},
        {"flag of channel 4", kChannelFlag, {4, 0}, 1, MARLIX_STATUS_INVALID_VALUE, 0},
        {"flag into two bytes", kChannelFlag, {0, 0}, 2, MARLIX_STATUS_INVALID_VALUE, 0},
        {"flag of a three-byte channel", kChannelFlag, {0, 0, 0}, 1, MARLIX_STATUS_INVALID_VALUE, 0},
        {"constructed", kConstructed, {}, 1, 0, 1},
        {"constructed with input", kConstructed, {1}, 1, MARLIX_STATUS_INVALID_VALUE, 0},
        {"range count before a start", kRangeCount, {}, 2, 0, 0},
        {"image with output", kImageWrite, std::vector<uint8_t>(65541, 1), 1, MARLIX_STATUS_INVALID_VALUE, 0},
        {"image of another length", kImageWrite, std::vector<uint8_t>(65540, 1), 0, MARLIX_STATUS_INVALID_VALUE, 0},
        {"register write of two bytes", kMainWrite, {1, 2}, 0, MARLIX_STATUS_INVALID_VALUE, 0},
        {"another layer's request", 0x40005, {}, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // Two bytes wide and zeroed for every case: a one-byte answer fills only the low byte on a
        // little-endian host, and a refused request must leave 0.
        uint16_t value = 0;
        uint32_t length = c.outputLength;
        EXPECT_EQ(io(c.id, c.input, c.outputLength != 0 ? &value : nullptr, c.outputLength != 0 ? &length : nullptr),
                  c.status)
            << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        EXPECT_EQ(length, c.outputLength) << c.what;
    }
}

// Each case sets up and starts a measurement, then asks for both values; the later cases must
// replace what the earlier ones left.
TEST_F(Vk8DeviceIo, RangeCountAndGainCodeFollowTheConvertersMode) {
    struct Case {
        uint8_t bits;
        double frequency;
        uint8_t channels;
        uint16_t rangeCount;
        uint16_t gainCode;
    };
    for (const Case c : {Case{14, 1e6, 0xF, 0, 0}, Case{8, 1e9, 0x1, 16, 8}, Case{12, 2e8, 0x3, 8, 4}}) {
        SCOPED_TRACE(static_cast<int>(c.bits));
        ScpSetMeasureMode(scope, kBlock);
        // The mask's bit ch enables channel ch: 0x3 gives 1, 1, 0, 0, so channels 0 and 1 are on.
        for (uint16_t ch = 0; ch < 4; ++ch)
            ScpChSetEnabled(scope, ch, (c.channels >> ch & 1) != 0 ? 1 : 0);
        ASSERT_EQ(ScpSetResolution(scope, c.bits), c.bits);
        // Compared exactly: a rate adjusted to anything else ends the test before the start.
        ASSERT_EQ(ScpSetSampleFrequency(scope, c.frequency), c.frequency);
        ScpSetRecordLength(scope, 1000);
        ScpSetTriggerTimeOut(scope, 0.0);
        ASSERT_EQ(ScpStart(scope), 1) << LibGetLastStatusStr();
        for (const auto& [id, expected] : {std::pair{kRangeCount, c.rangeCount}, std::pair{kGainCode, c.gainCode}}) {
            // Matches no expected value, so a request that succeeds without writing fails even
            // where 0 is expected.
            uint16_t value = 0xEEEE;
            uint32_t length = sizeof value;
            EXPECT_EQ(io(id, {}, &value, &length), 0) << std::hex << id;
            EXPECT_EQ(value, expected) << std::hex << id;
        }
        // Each measurement ends by its own time-out before the next set-up.
        ASSERT_TRUE(waitUntil([&] { return ScpIsDataReady(scope) != 0; }, std::chrono::seconds(60)));
    }
}

TEST_F(Vk8DeviceIo, MainUnitRegisterIsReadAndWritten) {
    EXPECT_EQ(io(kMainWrite, {0x3C}, nullptr, nullptr), 0);
    EXPECT_EQ(board->mainUnit().value(kMainIoRegister), 0x3Cu);
    // Differs from the 0x3C written above, so the read cannot pass by returning the last written
    // value.
    board->mainUnit().preset(kMainIoRegister, 0xA5);
    uint8_t value = 0;
    uint32_t length = 1;
    EXPECT_EQ(io(kMainRead, {}, &value, &length), 0);
    EXPECT_EQ(value, 0xA5);
    EXPECT_EQ(io(kMainRead, {1}, &value, &length), MARLIX_STATUS_INVALID_VALUE);
    // A unit that does not answer fails the request.
    board->mainUnit().setAnswers(false);
    EXPECT_EQ(io(kMainRead, {}, &value, &length), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(io(kMainWrite, {1}, nullptr, nullptr), MARLIX_STATUS_UNSUCCESSFUL);
    // Restored so that the fixture's teardown meets a unit that answers.
    board->mainUnit().setAnswers(true);
}

TEST_F(Vk8DeviceIo, ImageWithoutItsFlagIsRefusedAndWritesNothing) {
    // A copy, not a reference, so it keeps the contents from before the request.
    const std::vector<uint8_t> before = controller->eeprom();
    std::vector<uint8_t> image(65541, 0x42);
    // 0xFE clears bit 0 alone. The status expected next is the failed request's, not the invalid
    // argument's, so the refusal comes from this byte and not from the length.
    image[0] = 0xFE;  // every flag but the write's
    EXPECT_EQ(io(kImageWrite, image, nullptr, nullptr), MARLIX_STATUS_UNSUCCESSFUL);
    EXPECT_EQ(controller->eeprom(), before);
}

}  // namespace
}  // namespace modelapi::vk8deviceio
