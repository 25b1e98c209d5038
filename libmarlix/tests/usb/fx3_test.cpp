#include "usb/fx3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "usb/fx3bench.h"
#include "usb/fx3firmware.h"

namespace Marlix::Testing {
namespace {

TEST(Fx3, ConstructionReadsVersionAndHeader) {
    Fx3Bench bench;
    FX3& fx3 = bench.controllerObject();
    EXPECT_EQ(fx3.version(), kFx3Firmware);
    EXPECT_NO_THROW(fx3.checkFirmwareVersion(kFx3Firmware));
    EXPECT_EQ(bench.controller->standby(), 0);
    EXPECT_EQ(bench.controller->i2cSpeed(), 1000000U);
    EXPECT_EQ(fx3.header().textAddress, 0x200);
}

TEST(Fx3, ConstructionFailures) {
    struct Case {
        Bytes eeprom;
        const char* message;
    };
    Bytes noHeader = eepromWith();
    putWord(noHeader, 128, 0xFFFF);
    const std::vector<Case> cases = {
        {noHeader, "Invalid EEPROM header!"},
        {eepromWith(0), "Failed to read EEPROM!"},
        {eepromWith(32, 0), "Failed to read EEPROM!"},
        {eepromWith(32, 0x200, 0xFF00), "Failed to read EEPROM!"},
    };
    for (const auto& c : cases) {
        Fx3Bench bench(c.eeprom);
        try {
            bench.controllerObject();
            ADD_FAILURE() << c.message;
        } catch (const EInvalidEeprom& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_TRUE(bench.controller->messages().empty()) << "no request went beyond the EEPROM";
    }
}

TEST(Fx3, FailedVersionReadLeavesZero) {
    Fx3Bench bench;
    bench.controller->failVersion(true);
    FX3& fx3 = bench.controllerObject();
    EXPECT_EQ(fx3.version(), 0U);
    EXPECT_ANY_THROW(fx3.checkFirmwareVersion(kFx3Firmware));
}

TEST(Fx3, RegisterPackets) {
    Fx3Bench bench;
    FX3& fx3 = bench.controllerObject();
    struct Case {
        uint16_t address;
        uint32_t length;
        std::size_t writePacket;
    };
    const std::vector<Case> cases = {{0x12, 5, 32}, {0x40, 1, 32}, {0x80, 27, 32}, {0x01, 29, 36}, {0xFF, 4, 32}};
    for (const auto& c : cases) {
        Bytes written(c.length);
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<uint8_t>(c.address + 3 * i + 1);
        bench.device->clearRequestLog();
        ASSERT_TRUE(fx3.writeFpga(c.address, written.data(), c.length)) << c.length;
        ASSERT_EQ(bench.device->requestLog().size(), 1U);
        const Bytes writePacket = bench.device->requestLog()[0].input;
        EXPECT_EQ(writePacket.size(), c.writePacket);
        EXPECT_EQ(Bytes(writePacket.begin(), writePacket.begin() + 4),
                  (Bytes{0x77, static_cast<uint8_t>(c.address), static_cast<uint8_t>(c.length),
                         static_cast<uint8_t>(c.length > 1 ? 1 : 0)}));
        EXPECT_EQ(Bytes(writePacket.begin() + 4, writePacket.begin() + 4 + c.length), written);
        EXPECT_TRUE(std::all_of(writePacket.begin() + 4 + c.length, writePacket.end(), [](uint8_t b) { return b == 0; }));

        Bytes read(c.length + 1, 0xEE);
        bench.device->clearRequestLog();
        ASSERT_TRUE(fx3.readFpga(c.address, read.data(), c.length));
        EXPECT_EQ(Bytes(read.begin(), read.begin() + c.length), written);
        EXPECT_EQ(read.back(), 0xEE) << "only the asked bytes reach the destination";
        const auto log = bench.device->requestLog();
        ASSERT_EQ(log.size(), 2U);
        EXPECT_EQ(log[0].input.size(), 32U);
        EXPECT_EQ(Bytes(log[0].input.begin(), log[0].input.begin() + 4),
                  (Bytes{0x72, static_cast<uint8_t>(c.address), static_cast<uint8_t>(c.length),
                         static_cast<uint8_t>(c.length > 1 ? 1 : 0)}));
        EXPECT_EQ(log[1].outputLength, (c.length + 3) / 4 * 4);
    }
    EXPECT_EQ(bench.instrument->registerAt(0x80 + 26), 0x80 + 3 * 26 + 1) << "the packets reached the instrument";

    bench.device->clearRequestLog();
    uint8_t byte = 0;
    EXPECT_FALSE(fx3.readFpga(256, &byte, 1));
    EXPECT_FALSE(fx3.writeFpga(256, &byte, 1));
    EXPECT_FALSE(fx3.writeFpga(0, &byte, 256));
    EXPECT_TRUE(bench.device->requestLog().empty());
    EXPECT_TRUE(bench.controller->messages().empty());
}

TEST(Fx3, I2cSpeedRoundsHalfAwayFromZero) {
    Fx3Bench bench;
    FX3& fx3 = bench.controllerObject();
    ASSERT_TRUE(fx3.setI2cSpeed(399999.5));
    EXPECT_EQ(bench.controller->i2cSpeed(), 400000U);
    double speed = 0;
    ASSERT_TRUE(fx3.getI2cSpeed(&speed));
    EXPECT_EQ(speed, 400000.0);
}

TEST(Fx3, EepromWriteChunksReadBackAndRestoresSpeed) {
    Fx3Bench bench;
    FX3& fx3 = bench.controllerObject();
    Bytes data(5000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 31 + 7);
    ASSERT_TRUE(fx3.writeEeprom(0x1000, data.data(), 5000));
    const auto eeprom = bench.controller->eeprom();
    EXPECT_EQ(Bytes(eeprom.begin() + 0x1000, eeprom.begin() + 0x1000 + 5000), data);
    EXPECT_EQ(bench.controller->i2cSpeed(), 1000000U);

    bench.controller->corruptNextReads(4);
    EXPECT_FALSE(fx3.writeEeprom(0x1000, data.data(), 16));
    EXPECT_EQ(bench.controller->i2cSpeed(), 400000U);

    bench.device->clearRequestLog();
    uint8_t byte = 0;
    EXPECT_FALSE(fx3.readEeprom(0, &byte, 0));
    EXPECT_TRUE(bench.device->requestLog().empty());
}

TEST(Fx3, TextRecordRoundTrip) {
    Fx3Bench bench(eepromWith(48));
    FX3& fx3 = bench.controllerObject();
    ASSERT_TRUE(fx3.writeTextRecord("twenty characters..."));
    std::string text;
    ASSERT_TRUE(fx3.readTextRecord(text));
    EXPECT_EQ(text, "twenty characters...");
    const auto eeprom = bench.controller->eeprom();
    EXPECT_EQ(eeprom[0x200 + 32], 0xFF) << "nothing beyond the 32-byte record";
    EXPECT_FALSE(fx3.writeTextRecord("twenty-one characters"));
}

TEST(Fx3, WaitStatusGivesUpAfterItsPolls) {
    Fx3Bench bench;
    FX3& fx3 = bench.controllerObject();
    EXPECT_FALSE(fx3.waitStatus(0x20));
    EXPECT_EQ(bench.device->requestLog().size(), FX3::kPollCount);
}

}  // namespace
}  // namespace Marlix::Testing
