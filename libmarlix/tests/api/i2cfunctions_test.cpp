// I2C transfers and bus speed through the interface, on the fake instrument's I2C host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "instrumentfixture.h"

using namespace api_test;
using Marlix::Fakes::FakeI2CHostScript;

namespace {

// Drives the I2C functions through a handle opened on a plugged-in fake instrument. A test scripts
// what the fake host replies or how a transfer ends, makes the call, then checks the return value,
// the last status and what the host recorded. The status is read straight after the call it
// belongs to, because a later call can replace it.
constexpr uint32_t kI2cSerial = 38002;
constexpr uint16_t kSlave = 0x20;
// One of the two addresses the fixture's instrument reserves, 0x50 and 0x51; 0x20 above is not
// among them.
constexpr uint16_t kInternal = 0x51;

class I2CFunctions : public InstrumentTest {
  protected:
    void SetUp() override {
        InstrumentTest::SetUp();
        fake = plug(kI2cSerial)->i2cHost();
        host = kept(LstOpenI2CHost(MARLIX_IDKIND_SERIAL_NUMBER, kI2cSerial));
        ASSERT_NE(host, 0u);
        // Drops whatever plugging in and opening recorded, so that an empty log in a test means
        // its own calls never got to the host.
        fake->log().clear();
    }

    Marlix::Fakes::FakeI2CHost* fake = nullptr;
    uint32_t host = 0;
};

TEST_F(I2CFunctions, WordsTravelHighByteFirst) {
    FakeI2CHostScript script;
    // The two bytes differ, so a swapped order would read as 0xC35A and fail.
    script.readReplies.push_back({0x5A, 0xC3});
    fake->setScript(script);
    uint16_t word = 0;
    EXPECT_TRUE(I2CReadWord(host, kSlave, &word));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
    EXPECT_EQ(word, 0x5AC3);

    EXPECT_TRUE(I2CWriteByteWord(host, kSlave, 0xA0, 0x5AC3));
    EXPECT_TRUE(I2CWriteWord(host, kSlave, 0x1234));
    EXPECT_TRUE(I2CWriteByteByte(host, kSlave, 0x01, 0x02));
    // One entry per write, in call order, with the leading byte ahead of the word's high byte. The
    // read before them adds no entry.
    const std::vector<std::vector<uint8_t>> expected = {{0xA0, 0x5A, 0xC3}, {0x12, 0x34}, {0x01, 0x02}};
    EXPECT_EQ(fake->writes(), expected);
}

TEST_F(I2CFunctions, AnInternalAddressNeverReachesTheBus) {
    uint8_t byte = 0;
    // Real buffers with fitting lengths, so the address is the only reason left for a refusal.
    uint8_t buffer[2] = {1, 2};
    EXPECT_FALSE(I2CWriteByte(host, kInternal, 1));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INTERNAL_ADDRESS);
    EXPECT_FALSE(I2CReadByte(host, kInternal, &byte));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INTERNAL_ADDRESS);
    EXPECT_FALSE(I2CWriteRead(host, kInternal, buffer, 2, buffer, 2));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INTERNAL_ADDRESS);
    EXPECT_TRUE(fake->log().calls().empty());
    EXPECT_TRUE(I2CIsInternalAddress(host, kInternal));
    EXPECT_FALSE(I2CIsInternalAddress(host, kSlave));
}

TEST_F(I2CFunctions, TransferResultsBecomeStatuses) {
    struct Row {
        uint32_t result;
        uint8_t done;
        int32_t status;
    };
    // Results 2 and 3 have statuses of their own, while 9 stands for a result without one and ends
    // as UNSUCCESSFUL. Only result 0 makes the call return 1.
    const Row rows[] = {{0, 1, MARLIX_STATUS_SUCCESS},
                        {2, 0, MARLIX_STATUS_NO_ACKNOWLEDGE},
                        {3, 0, MARLIX_STATUS_BIT_ERROR},
                        {9, 0, MARLIX_STATUS_UNSUCCESSFUL}};
    for (const Row& row : rows) {
        FakeI2CHostScript script;
        script.results = {row.result};
        fake->setScript(script);
        EXPECT_EQ(I2CWriteByte(host, kSlave, 0x55), row.done) << row.result;
        EXPECT_EQ(LibGetLastStatus(), row.status) << row.result;
    }
}

// A missing buffer for a non-zero length would have the host read or write through null.
TEST_F(I2CFunctions, AMissingBufferIsRefusedBeforeTheBus) {
    uint8_t buffer[2] = {};
    struct Row {
        const char* what;
        // The lambdas capture nothing and so convert to this one pointer type, which lets calls
        // with different parameters share a table.
        uint8_t (*call)(uint32_t host, uint8_t* buffer);
    };
    const Row rows[] = {
        {"read", [](uint32_t h, uint8_t*) { return I2CRead(h, kSlave, nullptr, 2, 1); }},
        {"write", [](uint32_t h, uint8_t*) { return I2CWrite(h, kSlave, nullptr, 2, 1); }},
        {"write-read, write side",
         [](uint32_t h, uint8_t* b) { return I2CWriteRead(h, kSlave, nullptr, 1, b, 2); }},
        {"write-read, read side",
         [](uint32_t h, uint8_t* b) { return I2CWriteRead(h, kSlave, b, 1, nullptr, 2); }},
        {"read byte", [](uint32_t h, uint8_t*) { return I2CReadByte(h, kSlave, nullptr); }},
        {"read word", [](uint32_t h, uint8_t*) { return I2CReadWord(h, kSlave, nullptr); }},
    };
    for (const Row& row : rows) {
        EXPECT_FALSE(row.call(host, buffer)) << row.what;
        EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_INVALID_VALUE) << row.what;
    }
    EXPECT_TRUE(fake->log().calls().empty());

    // With a length of zero no buffer is needed, so null is accepted. This comes after the log
    // check because a call that is let through may be recorded.
    EXPECT_TRUE(I2CWrite(host, kSlave, nullptr, 0, 1));
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_SUCCESS);
}

TEST_F(I2CFunctions, SpeedStatuses) {
    struct Row {
        double request;
        bool hardwareTakes;
        double result;
        int32_t status;
    };
    // The rows depend on their order, as the speed carries over from one to the next. The refused
    // 300000 is expected to give 200000, the speed set by the first row; 500000 is cut to the
    // fixture's maximum of 400000, and the NaN row expects that same 400000 back.
    const Row rows[] = {
        {200000.0, true, 200000.0, MARLIX_STATUS_SUCCESS},
        {300000.0, false, 200000.0, MARLIX_STATUS_VALUE_MODIFIED},
        {500000.0, true, 400000.0, MARLIX_STATUS_VALUE_CLIPPED},
        {std::numeric_limits<double>::quiet_NaN(), true, 400000.0, MARLIX_STATUS_INVALID_VALUE},
    };
    for (const Row& row : rows) {
        // Starts from the script in force and changes just the speed answer, leaving the other
        // settings as they are.
        FakeI2CHostScript script = fake->script();
        script.setSpeedResult = row.hardwareTakes;
        fake->setScript(script);
        EXPECT_EQ(I2CSetSpeed(host, row.request), row.result) << row.request;
        EXPECT_EQ(LibGetLastStatus(), row.status) << row.request;
    }
    EXPECT_EQ(I2CVerifySpeed(host, 1e6), 400000.0);
    EXPECT_EQ(LibGetLastStatus(), MARLIX_STATUS_VALUE_CLIPPED);
    EXPECT_EQ(I2CGetSpeed(host), 400000.0);
    EXPECT_EQ(I2CGetSpeedMax(host), 400000.0);
}

TEST_F(I2CFunctions, InternalAddressesThroughAShortArray) {
    uint16_t addresses[1] = {};
    // The return value is the full number of addresses, 2, even though the array has room for one
    // and receives just the first. A null array of length 0 therefore serves to ask for the size.
    EXPECT_EQ(I2CGetInternalAddresses(host, addresses, 1), 2u);
    EXPECT_EQ(addresses[0], 0x50);
    EXPECT_EQ(I2CGetInternalAddresses(host, nullptr, 0), 2u);
}

}  // namespace
