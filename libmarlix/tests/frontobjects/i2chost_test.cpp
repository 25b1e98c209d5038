/*
 * Checks the I2C host front object against a scripted fake that logs each call it receives.
 * Requests for internal addresses must be answered by the host itself, while other transfers must
 * reach the fake unchanged and bring its results back. The speed tests rely on the host holding
 * its own copy of the bus speed, taken at construction and replaced only after the hardware
 * accepts a new one. Each test calls open() first, since that builds both objects.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/i2chost.h"
#include "fakes/fakei2chost.h"

using namespace Marlix;
using namespace Marlix::Fakes;

namespace {

// Standard and fast mode only: a request takes the faster one it reaches.
class TwoSpeedVerify : public AbstractHardwareI2CHostVerify {
  public:
    using AbstractHardwareI2CHostVerify::AbstractHardwareI2CHostVerify;
    double verifySpeed(double speed) const override { return speed >= 400000.0 ? 400000.0 : 100000.0; }
};

class I2CHostTest : public testing::Test {
  protected:
    // The fake is fully described before the host is built, because the host reads the speed while
    // it is constructed. Clearing the log last hides the calls construction made, so tests can
    // expect an exact or empty log.
    void open(std::unique_ptr<std::vector<std::uint16_t>> internal, FakeI2CHostScript script = {}) {
        hardware = ObjectRef<FakeI2CHost>(new FakeI2CHost());
        hardware->info().internalAddresses = std::move(internal);
        hardware->info().speedMax = 400000.0;
        hardware->useVerify(new TwoSpeedVerify(&hardware->info()));
        hardware->setScript(std::move(script));
        host = ObjectRef<I2CHost>(new I2CHost(ObjectRef<AbstractHardwareI2CHost>(hardware)));
        hardware->log().clear();
    }

    ObjectRef<FakeI2CHost> hardware;
    ObjectRef<I2CHost> host;
};

TEST_F(I2CHostTest, InternalAddressesNeverReachTheBus) {
    open(std::make_unique<std::vector<std::uint16_t>>(std::vector<std::uint16_t>{0x50, 0x1A0}));
    std::uint8_t buffer[4] = {1, 2, 3, 4};

    EXPECT_EQ(host->read(0x50, buffer, 4, true), kI2CInternalAddress);
    EXPECT_EQ(host->write(0x1A0, buffer, 4, true), kI2CInternalAddress);
    EXPECT_EQ(host->writeRead(0x50, buffer, 1, buffer, 2), kI2CInternalAddress);
    EXPECT_TRUE(hardware->log().calls().empty());
    // The refused read left the caller's buffer untouched.
    EXPECT_EQ(std::vector<std::uint8_t>(buffer, buffer + 4), (std::vector<std::uint8_t>{1, 2, 3, 4}));

    // Compared as 16-bit values: 0x1A0 is not 0xA0.
    EXPECT_TRUE(host->isInternalAddress(0x1A0));
    EXPECT_FALSE(host->isInternalAddress(0xA0));
    ASSERT_NE(host->getInternalAddresses(), nullptr);
    EXPECT_EQ(host->getInternalAddresses()->size(), 2u);
}

TEST_F(I2CHostTest, ExternalTransfersAreForwardedWithTheirResults) {
    FakeI2CHostScript script;
    // One result per bus transfer, in order: the write, the read, then two for writeRead, which is
    // carried out as a write followed by a read.
    script.results = {kI2CDone, kI2CNoAcknowledge, kI2CDone, kI2CDone};
    script.readReplies = {{0xAA, 0xBB}};
    open(std::make_unique<std::vector<std::uint16_t>>(std::vector<std::uint16_t>{0x50}), script);

    const std::uint8_t command[2] = {0x10, 0x20};
    std::uint8_t reply[2] = {};
    EXPECT_EQ(host->write(0x51, command, 2, false), kI2CDone);
    EXPECT_EQ(host->read(0x51, reply, 2, true), kI2CNoAcknowledge);
    EXPECT_EQ(host->writeRead(0x51, command, 1, reply, 2), kI2CDone);
    EXPECT_EQ(reply[0], 0xAA);
    EXPECT_EQ(reply[1], 0xBB);
    // The log prints the address in decimal, so 0x51 shows as 81, then the length and the bool
    // argument. Both halves of writeRead pass 1 for that last argument.
    EXPECT_EQ(hardware->log().calls(),
              (std::vector<std::string>{"write(81,2,0)", "read(81,2,1)", "write(81,1,1)", "read(81,2,1)"}));
    // Only the one byte asked for goes out in writeRead, although the command array holds two.
    EXPECT_EQ(hardware->writes(), (std::vector<std::vector<std::uint8_t>>{{0x10, 0x20}, {0x10}}));
}

TEST_F(I2CHostTest, WithoutAnAddressListEveryAddressIsExternal) {
    open(nullptr);
    EXPECT_EQ(host->getInternalAddresses(), nullptr);
    for (std::uint16_t address : {0, 0x50, 0x7F, 0xFFFF}) {
        EXPECT_FALSE(host->isInternalAddress(address)) << address;
    }
    std::uint8_t byte = 0;
    EXPECT_EQ(host->read(0x50, &byte, 1, true), kI2CDone);
    EXPECT_EQ(hardware->log().count("read(80,1,1)"), 1u);
}

TEST_F(I2CHostTest, SpeedChangesAreVerifiedAndStoredOnlyWhenAccepted) {
    open(nullptr);  // the fake's bus runs at 100 kHz
    EXPECT_EQ(host->getSpeed(), 100000.0);
    EXPECT_EQ(host->getSpeedMax(), 400000.0);
    // Verifying only reports the speed a request would get; the speed in effect stays at 100 kHz.
    EXPECT_EQ(host->verifySpeed(1e6), 400000.0);

    // 150 kHz verifies to the speed in effect: nothing to do.
    EXPECT_FALSE(host->setSpeed(150000.0));
    EXPECT_TRUE(hardware->log().calls().empty());

    // 1 MHz verifies to 400 kHz, which differs from the current speed, so the hardware is asked.
    // Its refusal must leave the stored 100 kHz alone.
    FakeI2CHostScript refusing = hardware->script();
    refusing.setSpeedResult = false;
    hardware->setScript(refusing);
    EXPECT_FALSE(host->setSpeed(1e6));
    EXPECT_EQ(host->getSpeed(), 100000.0);
    EXPECT_EQ(hardware->log().calls(), (std::vector<std::string>{"setSpeed(400000.000000)"}));

    refusing.setSpeedResult = true;
    hardware->setScript(refusing);
    EXPECT_TRUE(host->setSpeed(1e6));
    EXPECT_EQ(host->getSpeed(), 400000.0);
}

TEST_F(I2CHostTest, SpeedIsReadOnceAtConstruction) {
    open(nullptr);
    FakeI2CHostScript script = hardware->script();
    script.speed = 400000.0;
    hardware->setScript(script);
    EXPECT_EQ(host->getSpeed(), 100000.0);
    // The answer came from the host's copy; the read made at construction was cleared from the log
    // by open().
    EXPECT_EQ(hardware->log().count("getSpeed()"), 0u);
}

TEST_F(I2CHostTest, DeviceOperationIsRejectedByTheHardware) {
    open(nullptr);
    EXPECT_THROW(host->deviceOperation(), std::runtime_error);
}

}  // namespace
