/*
 * Drives a scripted I2C host fake to check how a combined write and read behaves and how a
 * requested speed is limited. The script supplies the result of each transfer and the fake logs
 * the calls, so a read that failed can be told from a read that was not tried.
 */
#include "hardware/hardwarei2chost.h"

#include "fakes/fakei2chost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace Marlix;
using namespace Marlix::Fakes;

namespace {

TEST(HardwareI2CHost, WriteReadReadsOnlyAfterADoneWrite) {
    // The first result answers the write, the second the read. A failed write ends the exchange
    // with its own code, hence one result and one call; a code such as 9 from the read is returned
    // unchanged.
    const struct {
        std::vector<std::uint32_t> results;
        std::uint32_t expected;
        std::vector<std::string> calls;
    } cases[] = {
        {{kI2CDone, kI2CDone}, kI2CDone, {"write(80,2,1)", "read(80,3,1)"}},
        {{kI2CNoAcknowledge}, kI2CNoAcknowledge, {"write(80,2,1)"}},
        {{kI2CBitError}, kI2CBitError, {"write(80,2,1)"}},
        {{kI2CDone, kI2CBitError}, kI2CBitError, {"write(80,2,1)", "read(80,3,1)"}},
        {{kI2CDone, 9}, 9, {"write(80,2,1)", "read(80,3,1)"}},
    };
    for (const auto& c : cases) {
        ObjectRef<FakeI2CHost> host(new FakeI2CHost);
        FakeI2CHostScript script;
        script.results.assign(c.results.begin(), c.results.end());
        script.readReplies = {{1, 2, 3}};
        host->setScript(script);
        const std::uint8_t command[2] = {0x10, 0x20};
        std::uint8_t reply[3] = {};
        EXPECT_EQ(host->writeRead(80, command, 2, reply, 3), c.expected);
        EXPECT_EQ(host->log().calls(), c.calls);
        EXPECT_THAT(host->writes(), testing::ElementsAre(testing::ElementsAre(0x10, 0x20)));
        if (c.expected == kI2CDone) {
            EXPECT_THAT(reply, testing::ElementsAre(1, 2, 3));
        }
    }
}

TEST(HardwareI2CHost, SpeedIsVerifiedAgainstTheMaximum) {
    ObjectRef<FakeI2CHost> host(new FakeI2CHost);
    host->info().speedMax = 400'000;
    const AbstractHardwareI2CHostVerify& verify = *host->getI2CHostVerify();
    // 1,000,000 lies above the maximum and comes back as 400,000; speeds up to the maximum come
    // back unchanged.
    EXPECT_EQ(verify.verifySpeed(1e6), 400'000.0);
    EXPECT_EQ(verify.verifySpeed(400'000), 400'000.0);
    EXPECT_EQ(verify.verifySpeed(100'000), 100'000.0);
    EXPECT_EQ(verify.getVersion(), 3u);
}

}  // namespace
