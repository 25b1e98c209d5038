/*
 * Runs the same I2C and text record checks against the FX2 and the FX3 host, through the hardware
 * interface they share. Helpers hold what both must do alike, and the tests add where they differ,
 * such as error codes and speed steps. Results are compared with the emulated bus, request log or
 * EEPROM, so a host cannot pass merely by agreeing with itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "hardware/hardwarei2chost.h"
#include "usb/eepromtext.h"
#include "usb/instrumentbench.h"

using namespace Marlix;
using namespace Marlix::Testing;

namespace {

constexpr uint16_t kI2cRegisters = 0x48;
// No device is plugged in at this address, so a transfer to it finds nobody to acknowledge.
constexpr uint16_t kNobody = 0x3C;

AbstractHardwareI2CHost& hostOf(InstrumentItem& item) {
    // The cast is to a reference, so an item whose host has another type throws std::bad_cast
    // instead of giving a null pointer.
    return dynamic_cast<AbstractHardwareI2CHost&>(*item.i2cHost);
}

void expectTransfers(AbstractHardwareI2CHost& host) {
    const uint8_t reg = 2;
    uint8_t value = 0;
    EXPECT_EQ(host.writeRead(kI2cRegisters, &reg, 1, &value, 1), kI2CDone);
    EXPECT_EQ(value, 0xB2);
    // Cleared so that the separate write and read must fetch the byte again and cannot pass on the
    // result of the combined call.
    value = 0;
    EXPECT_EQ(host.write(kI2cRegisters, &reg, 1, false), kI2CDone);
    EXPECT_EQ(host.read(kI2cRegisters, &value, 1, true), kI2CDone);
    EXPECT_EQ(value, 0xB2);
    EXPECT_EQ(host.getI2CHostInfo().speedMax, 400000.0);
    ASSERT_NE(host.getI2CHostInfo().internalAddresses, nullptr);
    EXPECT_EQ(*host.getI2CHostInfo().internalAddresses, std::vector<uint16_t>{kTestInternalAddress});
}

void expectVerifiedSpeeds(const AbstractHardwareI2CHost& host) {
    struct Case {
        double requested;
        double verified;
    };
    // Verification knows two steps: 400000 and above gives 400000, and anything lower gives
    // 100000, so 399999 drops to 100000 and 10 is raised to it.
    for (const Case c : {Case{399999, 100000}, Case{1000000, 400000}, Case{400000, 400000}, Case{10, 100000}})
        EXPECT_EQ(host.getI2CHostVerify()->verifySpeed(c.requested), c.verified) << c.requested;
}

// Parses the record straight from the EEPROM bytes, bypassing the hardware's own reader. A whole
// record must fit behind the address.
std::string textAt(const std::vector<uint8_t>& eeprom, std::size_t address) {
    std::string text;
    EXPECT_TRUE(
        parseEepromTextRecord(ConstEepromTextRecord(eeprom.data() + address, kEepromTextRecordSize), text));
    return text;
}

void expectTextRoundTrip(AbstractHardware& hardware, const std::string& written) {
    EXPECT_TRUE(hardware.hasTextRecord());
    ASSERT_TRUE(hardware.writeTextRecord(written));
    std::string text;
    EXPECT_TRUE(hardware.readTextRecord(text));
    EXPECT_EQ(text, written);
    // These 27 characters exceed what a record takes, so the write is refused.
    EXPECT_FALSE(hardware.writeTextRecord("more than twenty characters"));
}

}  // namespace

TEST(I2CHosts, TransfersReachTheBus) {
    {
        Fx2Instrument fx2;
        plugRegisterDevice(fx2.bench.controller->i2c(), kI2cRegisters);
        expectTransfers(hostOf(fx2.item));
    }
    Fx3Instrument fx3;
    plugRegisterDevice(fx3.bench.controller->i2c(), kI2cRegisters);
    expectTransfers(hostOf(fx3.item));
}

TEST(I2CHosts, RefusedWriteIsNotFollowedByARead) {
    uint8_t value = 0;
    const uint8_t reg = 1;
    {
        Fx2Instrument fx2;
        // Bringing up the instrument has already logged requests; without this the count below
        // would include them.
        fx2.bench.device->clearRequestLog();
        EXPECT_EQ(hostOf(fx2.item).writeRead(kNobody, &reg, 1, &value, 1), kI2CNoAcknowledge);
        const auto commands = fx2.bench.commands();
        ASSERT_EQ(commands.size(), 1U);
        EXPECT_EQ(commands[0][0], 0x20);
        EXPECT_EQ(commands[0][3] & 0x04, 0);  // a write
    }
    Fx3Instrument fx3;
    fx3.bench.device->clearRequestLog();
    // The FX3 host reports a general failure where the FX2 host names the missing acknowledge.
    EXPECT_EQ(hostOf(fx3.item).writeRead(kNobody, &reg, 1, &value, 1), kI2CFailed);
    const auto log = fx3.bench.controllerLog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const auto& r) { return r.input.size() >= 4 && r.input[3] == FX3_REQ_I2C; }),
              1);
}

TEST(I2CHosts, SpeedsAndTheirVerification) {
    {
        Fx2Instrument fx2;
        AbstractHardwareI2CHost& host = hostOf(fx2.item);
        EXPECT_TRUE(host.setSpeed(250000));
        // The FX2 host falls back to the lower step for 250000, whereas the FX3 host below keeps
        // it and only drops the fraction of 250000.4.
        EXPECT_EQ(host.getSpeed(), 100000.0);
        EXPECT_TRUE(host.setSpeed(400000));
        EXPECT_EQ(host.getSpeed(), 400000.0);
        expectVerifiedSpeeds(host);
        fx2.bench.bus->unplug(fx2.bench.device);
        // Once the device is unplugged the speed reads as 0, not as the last value set.
        EXPECT_EQ(host.getSpeed(), 0.0);
    }
    Fx3Instrument fx3;
    AbstractHardwareI2CHost& host = hostOf(fx3.item);
    EXPECT_TRUE(host.setSpeed(250000.4));
    EXPECT_EQ(host.getSpeed(), 250000.0);
    expectVerifiedSpeeds(host);
    fx3.bench.bus->unplug(fx3.bench.device);
    EXPECT_EQ(host.getSpeed(), 0.0);
}

TEST(TextRecord, WrittenAndReadThroughTheHardware) {
    {
        Fx2Instrument fx2;
        expectTextRoundTrip(*fx2.item.i2cHost, "Station 12");
        EXPECT_EQ(textAt(fx2.bench.controller->eeprom(), kFx2EepromTextAddress), "Station 12");
    }
    Fx3Instrument fx3;
    std::string text;
    EXPECT_TRUE(fx3.item.i2cHost->readTextRecord(text));
    // Read before anything is written, so this text comes from the image the bench was built with.
    EXPECT_EQ(text, "Bay 4");
    expectTextRoundTrip(*fx3.item.i2cHost, "Feeder 3");
    EXPECT_EQ(textAt(fx3.bench.controller->eeprom(), Emulator::kFx3TextAddress), "Feeder 3");
}

TEST(TextRecord, HardwareWithoutARecordHasNone) {
    // Overrides nothing, so the calls below reach the defaults of the base class. A failed read
    // must leave the caller's string untouched.
    struct Bare : AbstractHardware {};
    const ObjectRef<AbstractHardware> bare(new Bare);
    std::string text = "kept";
    EXPECT_FALSE(bare->hasTextRecord());
    EXPECT_FALSE(bare->readTextRecord(text));
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(bare->writeTextRecord("x"));
}
