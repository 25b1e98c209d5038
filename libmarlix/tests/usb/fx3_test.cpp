/*
 * Drives the FX3 controller class against an emulated instrument and checks both its results and
 * the requests it sends. A test builds an Fx3Bench, takes an FX3 from it and then compares three
 * records: the device's request log, the emulated controller's state (I2C speed, EEPROM, messages)
 * and the registers of the instrument behind it. controllerObject clears the log once the FX3 is
 * built, so tests that study construction create the object themselves on bench.open. The log
 * keeps growing, so a test clears it before a step whose requests it counts.
 */
#include "usb/fx3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "usb/embeddedimages.h"
#include "usb/fx3bench.h"
#include "usb/imagerecord.h"

namespace Marlix::Testing {
namespace {

// Each control request of the log as "<OUT|IN> <request> <index> <length>", numbers in hex.
std::vector<std::string> controlRequests(const Emulator::EmulatedDevice& device) {
    std::vector<std::string> requests;
    for (const auto& logged : device.requestLog()) {
        const Bytes& in = logged.input;
        // A control transfer's input starts with a 12-byte header, and the fields formatted below
        // lie within it; shorter inputs would be read past their end.
        if (logged.code != IOCTL_USBIO_CONTROL_TRANSFER || in.size() < 12)
            continue;
        char text[40];
        std::snprintf(text, sizeof text, "%s %02X %04X %X", in[0] == 1 ? "IN" : "OUT", in[3], in[6] | in[7] << 8,
                      in[8] | in[9] << 8 | in[10] << 16 | in[11] << 24);
        requests.emplace_back(text);
    }
    return requests;
}

TEST(Fx3, ConstructionReadsVersionAndHeader) {
    Fx3Bench bench;
    const auto transport = bench.open();
    ObjectRef<FX3> constructed(new FX3(transport));
    FX3& fx3 = *constructed;
    const auto log = bench.controllerLog();
    // Other requests may precede the EEPROM read, so the search goes by request code 0xB6 and not
    // by position.
    const auto firstRead = std::find_if(log.begin(), log.end(), [](const auto& r) { return r.input.size() >= 12 && r.input[3] == 0xB6; });
    ASSERT_NE(firstRead, log.end());
    // The length 0xD0 is 208 bytes from index 0, which ends exactly behind the last header word
    // that eepromWith writes, at 128 + 78.
    EXPECT_EQ(firstRead->input, (Bytes{0x01, 0x02, 0x00, 0xB6, 0x50, 0x00, 0x00, 0x00, 0xD0, 0x00, 0x00, 0x00}));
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
    // In order: a wrong first header word, an empty text area, an empty data area, and a data area
    // of 0x200 bytes at 0xFF00, which would end at 0x10100 and so beyond 16-bit addresses.
    const std::vector<Case> cases = {
        {noHeader, "Invalid EEPROM header!"},
        {eepromWith(0), "Failed to read EEPROM!"},
        {eepromWith(32, 0), "Failed to read EEPROM!"},
        {eepromWith(32, 0x200, 0xFF00), "Failed to read EEPROM!"},
    };
    for (const auto& c : cases) {
        Fx3Bench bench(c.eeprom);
        const auto transport = bench.open();
        const auto entries = transport->removedCallbacks().size();
        try {
            ObjectRef<FX3> fx3(new FX3(transport));
            ADD_FAILURE() << c.message;
        } catch (const EInvalidEeprom& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        // The transport outlives the failed FX3, so a constructor that throws must leave no
        // callback entry behind on it.
        EXPECT_EQ(transport->removedCallbacks().size(), entries);
        EXPECT_TRUE(bench.controller->messages().empty()) << "no request went beyond the EEPROM";
    }
}

TEST(Fx3, FailedVersionReadLeavesZero) {
    Fx3Bench bench;
    // Set before the FX3 exists, because the constructor is what reads the version. Construction
    // still succeeds; the failure shows later, in the version check.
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
    // A write packet is a 4-byte header plus data, zero-filled to a multiple of 4 and to at least
    // 32 bytes: 27 + 4 = 31 gives 32, while 29 + 4 = 33 gives 36.
    const std::vector<Case> cases = {{0x12, 5, 32}, {0x40, 1, 32}, {0x80, 27, 32}, {0x01, 29, 36}, {0xFF, 4, 32}};
    for (const auto& c : cases) {
        Bytes written(c.length);
        for (std::size_t i = 0; i < written.size(); ++i)
            written[i] = static_cast<uint8_t>(c.address + 3 * i + 1);
        bench.device->clearRequestLog();
        ASSERT_TRUE(fx3.writeFpga(c.address, written.data(), c.length)) << c.length;
        ASSERT_EQ(bench.controllerLog().size(), 1U);
        const Bytes writePacket = bench.controllerLog()[0].input;
        EXPECT_EQ(writePacket.size(), c.writePacket);
        EXPECT_EQ(Bytes(writePacket.begin(), writePacket.begin() + 4),
                  (Bytes{0x77, static_cast<uint8_t>(c.address), static_cast<uint8_t>(c.length),
                         static_cast<uint8_t>(c.length > 1 ? 1 : 0)}));
        EXPECT_EQ(Bytes(writePacket.begin() + 4, writePacket.begin() + 4 + c.length), written);
        EXPECT_TRUE(std::all_of(writePacket.begin() + 4 + c.length, writePacket.end(), [](uint8_t b) { return b == 0; }));

        // The bulk read is rounded up to whole words, so 5 asked bytes arrive as 8. The extra 0xEE
        // byte shows that the surplus is dropped.
        Bytes read(c.length + 1, 0xEE);
        bench.device->clearRequestLog();
        ASSERT_TRUE(fx3.readFpga(c.address, read.data(), c.length));
        EXPECT_EQ(Bytes(read.begin(), read.begin() + c.length), written);
        EXPECT_EQ(read.back(), 0xEE) << "only the asked bytes reach the destination";
        const auto log = bench.controllerLog();
        // A read takes two requests: the 32-byte packet naming address and length, then the bulk
        // read that fetches the data.
        ASSERT_EQ(log.size(), 2U);
        EXPECT_EQ(log[0].input.size(), 32U);
        EXPECT_EQ(Bytes(log[0].input.begin(), log[0].input.begin() + 4),
                  (Bytes{0x72, static_cast<uint8_t>(c.address), static_cast<uint8_t>(c.length),
                         static_cast<uint8_t>(c.length > 1 ? 1 : 0)}));
        EXPECT_EQ(log[1].outputLength, (c.length + 3) / 4 * 4);
    }
    // Register 0x9A keeps 128 + 78 + 1 = 207 from the third case; the later cases write 0x01 to
    // 0x1D and from 0xFF on, so they leave it alone.
    EXPECT_EQ(bench.instrument->registerAt(0x80 + 26), 0x80 + 3 * 26 + 1) << "the packets reached the instrument";

    // Address and length each have one byte in the packet header, so 256 fits neither. The refusal
    // must come before any data is copied, since the buffer holds a single byte.
    bench.device->clearRequestLog();
    uint8_t byte = 0;
    EXPECT_FALSE(fx3.readFpga(256, &byte, 1));
    EXPECT_FALSE(fx3.writeFpga(256, &byte, 1));
    EXPECT_FALSE(fx3.writeFpga(0, &byte, 256));
    EXPECT_TRUE(bench.controllerLog().empty());
    EXPECT_TRUE(bench.controller->messages().empty());
}

TEST(Fx3, ConfigureFpgaEndsOnlyForAnAcceptedBitstream) {
    struct Case {
        const ImageRecord* image;
        bool configured;
    };
    // The bench's instrument is a VK8, so it takes the VK8 bitstream and refuses the VK7 one.
    for (const auto& c : {Case{&FpgaVK8, true}, Case{&FpgaVK7, false}}) {
        Fx3Bench bench;
        FX3& fx3 = bench.controllerObject();
        Bytes bitstream;
        ASSERT_TRUE(inflateImage(*c.image, bitstream));
        EXPECT_EQ(fx3.configureFpga(bitstream.data(), static_cast<uint32_t>(bitstream.size())), c.configured);
        uint8_t status = 0;
        // Reads the status by a plain vendor request, so the check does not depend on
        // configureFpga's own answer.
        ASSERT_TRUE(bench.transport->vendorRequestIn(FX3_REQ_GET_STATUS, 0, 0, &status, 1));
        EXPECT_EQ(status == kFx3StatusFpgaEnded, c.configured);
        if (c.configured) {
            bench.device->clearRequestLog();
            EXPECT_TRUE(fx3.waitStatus(kFx3StatusFpgaEnded));
            EXPECT_EQ(bench.controllerLog().size(), 1U) << "the first poll with the bit ends the wait";
        }
    }
}

TEST(Fx3, I2cSpeedRoundsHalfAwayFromZero) {
    Fx3Bench bench;
    FX3& fx3 = bench.controllerObject();
    // Truncation would give 399999 here.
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
    // 5000 bytes go out as 2048 + 2048 + 904 (0x800, 0x800, 0x388). The speed is read first and
    // lowered for the transfer, each chunk is read back before the next is written, and the old
    // speed is set last.
    ASSERT_TRUE(fx3.writeEeprom(0x1000, data.data(), 5000));
    EXPECT_EQ(controlRequests(*bench.device),
              (std::vector<std::string>{"IN BC 0000 4", "OUT BB 0000 4", "OUT B6 1000 800", "IN B6 1000 800",
                                        "OUT B6 1800 800", "IN B6 1800 800", "OUT B6 2000 388", "IN B6 2000 388",
                                        "OUT BB 0000 4"}));
    // The payload follows the 12-byte header in little-endian order: 80 1A 06 00 is 0x00061A80.
    const auto log = bench.controllerLog();
    EXPECT_EQ(Bytes(log[1].input.begin() + 12, log[1].input.end()), (Bytes{0x80, 0x1A, 0x06, 0x00})) << "400000 Hz";
    EXPECT_EQ(Bytes(log.back().input.begin() + 12, log.back().input.end()), (Bytes{0x40, 0x42, 0x0F, 0x00}))
        << "1000000 Hz again";
    const auto eeprom = bench.controller->eeprom();
    EXPECT_EQ(Bytes(eeprom.begin() + 0x1000, eeprom.begin() + 0x1000 + 5000), data);
    EXPECT_EQ(bench.controller->i2cSpeed(), 1000000U);

    // Damaged read-backs make the comparison fail. The call then returns with the bus still at the
    // lowered speed; the old one comes back only after a successful write.
    bench.controller->corruptNextReads(4);
    EXPECT_FALSE(fx3.writeEeprom(0x1000, data.data(), 16));
    EXPECT_EQ(bench.controller->i2cSpeed(), 400000U);

    bench.device->clearRequestLog();
    uint8_t byte = 0;
    EXPECT_FALSE(fx3.readEeprom(0, &byte, 0));
    EXPECT_TRUE(bench.controllerLog().empty());
}

TEST(Fx3, TextRecordRoundTrip) {
    // The text area has 48 bytes, more than the 32-byte record, so the first byte behind the
    // record must still be erased.
    Fx3Bench bench(eepromWith(48));
    FX3& fx3 = bench.controllerObject();
    ASSERT_TRUE(fx3.writeTextRecord("twenty characters..."));
    std::string text;
    ASSERT_TRUE(fx3.readTextRecord(text));
    EXPECT_EQ(text, "twenty characters...");
    const auto eeprom = bench.controller->eeprom();
    EXPECT_EQ(eeprom[0x200 + 32], 0xFF) << "nothing beyond the 32-byte record";
    // The limit is 20 characters, even though the area has room for more.
    EXPECT_FALSE(fx3.writeTextRecord("twenty-one characters"));
}

TEST(Fx3, WaitStatusGivesUpAfterItsPolls) {
    Fx3Bench bench;
    FX3& fx3 = bench.controllerObject();
    // Nothing in this bench sets bit 0x20, so the wait uses up its polls and then returns false
    // instead of throwing.
    EXPECT_FALSE(fx3.waitStatus(0x20));
    EXPECT_EQ(bench.controllerLog().size(), FX3::kPollCount);
}

}  // namespace
}  // namespace Marlix::Testing
