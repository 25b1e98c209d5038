/*
 * Checks the FX2 controller class against an emulated instrument, mostly by comparing the exact
 * command bytes in the device's request log with what the emulator then holds. The fixture builds
 * the controller and clears the log, so a test sees just its own requests. Enabling the event pipe
 * changes the path for EEPROM access: the direct commands give way to I2C transfers split at page
 * boundaries. Other tests cover limits that must be refused before anything is sent, and the
 * mapping of I2C reply codes to status values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "base/exceptions.h"
#include "usb/fx2bench.h"

using namespace Marlix;
using namespace Marlix::Testing;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// The bench must be declared before the reference, whose initialiser opens the transport and
// builds the controller inside the bench.
class Fx2 : public testing::Test {
  protected:
    Fx2Bench bench;
    FX2& fx2 = bench.controllerObject();
};

TEST_F(Fx2, ReadsTheRunningVersionAndDrainsALongerInfoReply) {
    EXPECT_EQ(fx2.version(), kVk7Firmware);
    // The reply is 14 bytes long but getInfo wants 11. The other 3 must be fetched by a second
    // read, or they would be taken for the reply to the next command.
    bench.controller->setInfoReplyLength(14);
    uint8_t info[11] = {};
    ASSERT_TRUE(fx2.getInfo(info));
    EXPECT_EQ(info[2], 11);
    const auto log = bench.device->requestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[1].input.empty());
    EXPECT_EQ(log[1].outputLength, 3u);
    // The next command starts clean.
    EXPECT_TRUE(fx2.stopMeasurement());
}

TEST_F(Fx2, FailingGetInfoThrowsAndLeavesNoRemovedCallback) {
    // The constructor asks for the version with getInfo, so a failing command makes it throw.
    bench.device->failRequest(IOCTL_USBIO_FX2_COMMAND, 1);
    const auto entries = bench.transport->removedCallbacks().size();
    try {
        ObjectRef<FX2> broken(new FX2(bench.fx2Transport()));
        FAIL() << "constructed";
    } catch (const EInitializationFailed& failure) {
        EXPECT_STREQ(failure.what(), "getInfo failed");
    }
    // A callback left behind by the failed constructor would point at a destroyed object when
    // markRemoved runs, so the count must be back at its old value.
    EXPECT_EQ(bench.transport->removedCallbacks().size(), entries);
    bench.transport->markRemoved();
    EXPECT_TRUE(fx2.isRemoved());
}

TEST_F(Fx2, CommandLayouts) {
    Bytes samples(2000);
    // The instrument is filled by byte offset, while readData takes a sample index, hence the
    // factor of 2 for two-byte samples.
    bench.instrument->fillSamples(1, std::size_t{0x12345678} * 2, Bytes(2000, 0x5A));
    ASSERT_TRUE(fx2.readData(1, 0x12345678, 1000, 2, samples.data()));
    // After the command and the channel come the start index and the count, four bytes each and
    // low byte first (1000 is E8 03 00 00), then the sample size.
    EXPECT_THAT(bench.commands().front(), ElementsAre(0x03, 0x01, 0x78, 0x56, 0x34, 0x12, 0xE8, 0x03, 0, 0, 0x02));
    const auto log = bench.device->requestLog();
    EXPECT_EQ(log[1].code, IOCTL_USBIO_FX2_DATA_READ);
    EXPECT_EQ(log[1].outputLength, 2000u);
    EXPECT_EQ(samples.front(), 0x5A);

    bench.device->clearRequestLog();
    ASSERT_TRUE(fx2.writeFpga16(0x0102, 0xBEEF));
    // The address travels high byte first and the value low byte first.
    EXPECT_THAT(bench.commands(), ElementsAre(ElementsAre(0x12, 0x01, 0x02, 0x02, 0xEF, 0xBE)));
    uint16_t value = 0;
    ASSERT_TRUE(fx2.readFpga16(0x0102, &value));
    EXPECT_EQ(value, 0xBEEF);

    bench.device->clearRequestLog();
    const uint8_t block[4] = {1, 2, 3, 4};
    // The data goes out as a separate request between the two commands, so it is the second entry
    // in the log although it is missing from the list of commands.
    ASSERT_TRUE(fx2.writeDataBlockAt(0x123456, 0xABCDEF, block, sizeof block));
    const auto sent = bench.commands();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 9u);
    // Both 24-bit arguments are sent low byte first.
    EXPECT_THAT(Bytes(sent[0].begin(), sent[0].begin() + 7), ElementsAre(0x09, 0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB));
    EXPECT_THAT(sent[1], ElementsAre(0x08));
    EXPECT_THAT(bench.device->requestLog()[1].input, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(bench.instrument->received().back(), ElementsAre(1, 2, 3, 4));
}

TEST_F(Fx2, EepromReadsBothWays) {
    Bytes data(32);
    ASSERT_TRUE(fx2.readEeprom(0xFE0, data.data(), 32));
    // Address and length are both sent high byte first: 0x0FE0 and 0x0020.
    EXPECT_THAT(bench.commands().front(), ElementsAre(0x01, 0x0F, 0xE0, 0x00, 0x20));
    EXPECT_EQ(data, bench.eepromAt(0xFE0, 32));

    // From here on the same read takes two I2C commands to device 0x51: a write of the two address
    // bytes, then a read of 32.
    ASSERT_TRUE(fx2.enableEventPipe());
    bench.device->clearRequestLog();
    Bytes overI2c(32);
    ASSERT_TRUE(fx2.readEeprom(0xFE0, overI2c.data(), 32));
    EXPECT_THAT(bench.commands(), ElementsAre(ElementsAre(0x20, 0x00, 0x51, 0x02, 0x00, 0x02, 0x0F, 0xE0),
                                              ElementsAre(0x20, 0x00, 0x51, 0x04, 0x00, 0x20)));
    EXPECT_EQ(overI2c, bench.eepromAt(0xFE0, 32));

    // Page by page, and nothing past the end.
    bench.device->clearRequestLog();
    Bytes tail(10);
    // The range would end at 4100, past the 4096 bytes, and is refused without a command.
    EXPECT_FALSE(fx2.readEeprom(4090, tail.data(), 10));
    EXPECT_TRUE(bench.commands().empty());
    Bytes forty(40);
    ASSERT_TRUE(fx2.readEeprom(30, forty.data(), 40));
    std::vector<uint8_t> readLengths;
    for (const Bytes& command : bench.commands()) {
        // Bit 0x04 marks the I2C reads; the address writes between them are skipped.
        if ((command[3] & 0x04) != 0)
            readLengths.push_back(command[5]);
    }
    // Pages are 32 bytes long, so 40 bytes from address 30 run 30 to 31, 32 to 63 and 64 to 69.
    EXPECT_THAT(readLengths, ElementsAre(2, 32, 6));
    EXPECT_EQ(forty, bench.eepromAt(30, 40));
}

TEST_F(Fx2, EepromWritesSplitAndFallBack) {
    Bytes hundred(100);
    for (std::size_t i = 0; i < hundred.size(); ++i)
        hundred[i] = static_cast<uint8_t>(200 - i);
    // The direct write command ignores this page size: 100 bytes still go out as 32, 32, 32 and 4.
    fx2.setEepromPageSize(4);
    ASSERT_TRUE(fx2.writeEeprom(100, hundred.data(), 100));
    std::vector<int> pieces;
    for (const Bytes& command : bench.commands())
        pieces.push_back(command[0] == 0x02 ? command[4] : -1);
    EXPECT_THAT(pieces, ElementsAre(32, 32, 32, 4));
    EXPECT_EQ(bench.eepromAt(100, 100), hundred);

    // With the event pipe enabled the firmware answers status 2: chunks over I2C, paused between.
    fx2.setEepromPageSize(32);
    ASSERT_TRUE(fx2.enableEventPipe());
    struct Row {
        uint32_t length;
        std::vector<int> chunks;
    };
    // From address 10 the first page has 22 bytes left, so 40 bytes become 22 and 18, while 8
    // bytes fit in one chunk.
    for (const Row& row : {Row{40, {22, 18}}, Row{8, {8}}}) {
        bench.device->clearRequestLog();
        Bytes data(row.length, static_cast<uint8_t>(row.length));
        ASSERT_TRUE(fx2.writeEeprom(10, data.data(), row.length));
        std::vector<int> chunks;
        for (const Bytes& command : bench.commands()) {
            // The length in an I2C write includes the two EEPROM address bytes, which are taken
            // off to get the data size.
            if (command[0] == 0x20)
                chunks.push_back(command[5] - 2);
        }
        EXPECT_EQ(chunks, row.chunks) << row.length;
        EXPECT_EQ(bench.eepromAt(10, row.length), data);
    }
}

TEST_F(Fx2, EepromFallbackPausesBetweenChunksOnly) {
    ASSERT_TRUE(fx2.enableEventPipe());
    Bytes data(40, 7);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(fx2.writeEeprom(10, data.data(), 40));
    // A lower bound alone, so a slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(Fx2, I2cLimitsAndCodes) {
    auto device = std::make_shared<Emulator::I2cRegisterDevice>();
    bench.controller->i2c().plug(0x20, device);
    Bytes buffer(64);
    // 61 bytes is the longest read and 58 the longest write; with the six bytes in front of the
    // data, such a write fills 64 bytes.
    EXPECT_EQ(fx2.i2cRead(0x20, buffer.data(), 61, true), 0);
    EXPECT_EQ(fx2.i2cWrite(0x20, buffer.data(), 58, true), 0);
    bench.device->clearRequestLog();
    // Bad lengths and null buffers give status 4 without any command being sent.
    EXPECT_EQ(fx2.i2cRead(0x20, buffer.data(), 62, true), 4);
    EXPECT_EQ(fx2.i2cWrite(0x20, buffer.data(), 59, true), 4);
    EXPECT_EQ(fx2.i2cRead(0x20, nullptr, 1, true), 4);
    EXPECT_EQ(fx2.i2cRead(0x20, buffer.data(), 0xFFFFFFFFu, true), 4);
    // In 32 bits, 0xFFFFFFFC plus the six leading bytes would wrap to 2 and look like a short
    // write.
    EXPECT_EQ(fx2.i2cWrite(0x20, buffer.data(), 0xFFFFFFFCu, true), 4);
    EXPECT_EQ(fx2.writePeripheral(1, buffer.data(), 62), false);
    EXPECT_TRUE(bench.commands().empty());

    EXPECT_EQ(fx2.i2cWrite8(0x33, 1), 2) << "nobody answers";
    // Pairs of the firmware's reply code and the status returned: 1 becomes 2, 2 becomes 3, 7
    // becomes 4 and 0 stays 0.
    for (const auto& [code, status] : {std::pair{1, 2}, {2, 3}, {7, 4}, {0, 0}}) {
        bench.controller->i2c().forceReplyCode(0x20, static_cast<uint8_t>(code));
        EXPECT_EQ(fx2.i2cWrite8(0x20, 1), status) << code;
    }
}

TEST_F(Fx2, SpeedsEventPipeAndFlags) {
    // The firmware gets a speed code, not a frequency: 399999 still selects code 1 and 400000 is
    // the first value to select code 4.
    ASSERT_TRUE(fx2.setI2cSpeed(399999));
    ASSERT_TRUE(fx2.setI2cSpeed(400000));
    EXPECT_THAT(bench.commands(), ElementsAre(ElementsAre(0x22, 1), ElementsAre(0x22, 4)));
    double hertz = 0;
    ASSERT_TRUE(fx2.getI2cSpeed(&hertz));
    EXPECT_EQ(hertz, 400000.0);

    ASSERT_TRUE(fx2.enableEventPipe());
    bench.device->clearRequestLog();
    // Enabling twice is refused from the controller's own state, without a request.
    EXPECT_FALSE(fx2.enableEventPipe());
    EXPECT_TRUE(bench.device->requestLog().empty());

    ASSERT_TRUE(fx2.setAuxiliaryFlag(1));
    EXPECT_EQ(bench.controller->auxiliaryFlag(), 1);
    EXPECT_FALSE(fx2.isMeasurementPending());
    bench.instrument->setPending(true);
    EXPECT_TRUE(fx2.isMeasurementPending());
    // The first byte is a placeholder: the instrument receives the command byte 0x05 in its place
    // and the other five unchanged.
    const uint8_t setup[6] = {0xEE, 1, 2, 3, 4, 5};
    ASSERT_TRUE(fx2.setupMeasurement(setup, sizeof setup));
    EXPECT_THAT(bench.instrument->received().back(), ElementsAre(0x05, 1, 2, 3, 4, 5));
    EXPECT_TRUE(fx2.forceTrigger());
    EXPECT_TRUE(fx2.stopMeasurement());
    EXPECT_TRUE(fx2.disableEventPipe());
    EXPECT_FALSE(fx2.disableEventPipe());
}

TEST(Fx2Sequencing, EmulatorFailsACommandInsideAnotherSequence) {
    Fx2Bench bench;
    bench.controllerObject();
    auto io = bench.fx2Transport();
    const uint8_t eepromRead[5] = {0x01, 0, 0, 0, 4};
    // Sends the read command directly through the transport and leaves its reply unread, so the
    // stop command below arrives in the middle of a sequence.
    ASSERT_TRUE(io->writeCommand(eepromRead, sizeof eepromRead));
    uint8_t reply[2];
    const uint8_t stop = 0x06;
    EXPECT_FALSE(io->writeRead(&stop, 1, reply, 2));
    EXPECT_FALSE(bench.controller->messages().empty());
}

}  // namespace
