#include "usb/fx3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/exceptions.h"
#include "emulator/drivertableadapter.h"
#include "emulator/emulatedfx3.h"
#include "platform/driverport.h"
#include "usb/fx3firmware.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx3.h"

namespace Marlix::Testing {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kFx3Firmware = versionOf(1, 1, 3, 0);

void putWord(Bytes& eeprom, std::size_t at, uint16_t value) {
    eeprom[at] = static_cast<uint8_t>(value);
    eeprom[at + 1] = static_cast<uint8_t>(value >> 8);
}

// A header with a text area at 0x200 and a data area at 0x400.
Bytes eepromWith(uint16_t textLength = 32, uint16_t dataLength = 64, uint16_t dataAddress = 0x400) {
    Bytes eeprom(Emulator::kFx3EepromSize, 0xFF);
    putWord(eeprom, 128, 0x0001);
    putWord(eeprom, 128 + 8, dataAddress);
    putWord(eeprom, 128 + 10, dataLength);
    putWord(eeprom, 128 + 76, 0x200);
    putWord(eeprom, 128 + 78, textLength);
    return eeprom;
}

struct Fx3Bench {
    explicit Fx3Bench(Bytes eeprom = eepromWith(), uint64_t firmware = kFx3Firmware) {
        driverUseTable(Emulator::driverTableFor(bus));
        Emulator::Fx3Setup setup;
        setup.firmware = firmware;
        setup.eeprom = std::move(eeprom);
        instrument = std::make_shared<Emulator::PlainInstrument>("VK8");
        controller = std::make_shared<Emulator::EmulatedFx3>(std::move(setup), instrument);
        device = bus->plug(Testing::instrument(versionOf(8, 1, 0, 0), 1024, 0x30), controller);
    }
    ~Fx3Bench() {
        fx3 = nullptr;
        transport = nullptr;
        driverUseTable(MarlixDriverTable{});
    }
    Fx3Bench(const Fx3Bench&) = delete;
    Fx3Bench& operator=(const Fx3Bench&) = delete;

    ObjectRef<AbstractUSBIOFX3> open() {
        transport = createUSBIOSimpleDriverFX3(driverOpen(bus->pathOf(*device)));
        return ObjectRef<AbstractUSBIOFX3>(dynamic_cast<AbstractUSBIOFX3*>(transport.get()));
    }
    FX3& controllerObject() {
        fx3 = ObjectRef<FX3>(new FX3(open()));
        device->clearRequestLog();
        return *fx3;
    }
    // The inputs of the requests since the log was cleared, as the driver received them.
    std::vector<Bytes> inputs() const {
        std::vector<Bytes> all;
        for (const auto& request : device->requestLog())
            all.push_back(request.input);
        return all;
    }

    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::PlainInstrument> instrument;
    std::shared_ptr<Emulator::EmulatedFx3> controller;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<FX3> fx3;
};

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

// A download into a transport that only records what it was sent.
Bytes bootImage(const std::vector<std::pair<uint32_t, Bytes>>& sections, uint32_t entry, int32_t checksumOffset = 0) {
    Bytes image = {'C', 'Y', 0, 0};
    uint32_t checksum = 0;
    auto word = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            image.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    for (const auto& [address, data] : sections) {
        word(static_cast<uint32_t>(data.size() / 4));
        word(address);
        image.insert(image.end(), data.begin(), data.end());
        for (std::size_t i = 0; i < data.size(); i += 4)
            checksum += uint32_t{data[i]} | uint32_t{data[i + 1]} << 8 | uint32_t{data[i + 2]} << 16 |
                        uint32_t{data[i + 3]} << 24;
    }
    word(0);
    word(entry);
    word(checksum + static_cast<uint32_t>(checksumOffset));
    return image;
}

TEST(Fx3Firmware, DownloadWalksSectionsWithinTheImage) {
    Fx3Bench bench(eepromWith(), 0);
    auto transport = bench.open();
    const Bytes section(2048 + 8, 0x11);
    struct Case {
        Bytes image;
        bool result;
        std::size_t requests;
    };
    Bytes good = bootImage({{0x40001000, section}}, 0x40001234);
    Bytes offByOne = bootImage({{0x40001000, section}}, 0x40001234, 1);
    Bytes overlong = good;
    overlong[4] = 0xFF;  // more words than remain
    Bytes leftover = bootImage({{0x40001000, section}}, 0x40001234);
    leftover.resize(4 + 8 + section.size() + 5);
    const std::vector<Case> cases = {
        {good, true, 3}, {offByOne, false, 2}, {overlong, false, 0}, {leftover, false, 2}, {Bytes{1, 2, 3, 4}, true, 0},
    };
    for (const auto& c : cases) {
        bench.device->clearRequestLog();
        EXPECT_EQ(downloadFx3Image(*transport, c.image.data(), static_cast<uint32_t>(c.image.size())), c.result);
        EXPECT_EQ(bench.device->requestLog().size(), c.requests);
    }
    bench.device->clearRequestLog();
    downloadFx3Image(*transport, good.data(), static_cast<uint32_t>(good.size()));
    const auto first = bench.device->requestLog().at(0).input;
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 12),
              (Bytes{0x00, 0x02, 0x00, 0xA0, 0x00, 0x10, 0x00, 0x40, 0x00, 0x08, 0x00, 0x00}));
}

}  // namespace
}  // namespace Marlix::Testing
