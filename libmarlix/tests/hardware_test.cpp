/*
 * Checks the numbered requests by which hardware objects report their identity and verification
 * data into a caller's buffer, and how these objects own their verification object. The io helper
 * sends a request with a marked buffer and returns the result code, the length and the bytes, so a
 * test can see both what was written and what was left alone. One fixture object has its identity
 * filled in and a verification with data; another has neither. The later tests cover the
 * installing and replacing of verifications and the base class defaults.
 */
#include "hardware/hardware.h"
#include "hardware/hardwareverify.h"

#include "fakes/fakegenerator.h"
#include "fakes/fakei2chost.h"
#include "fakes/fakeoscilloscope.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Marlix;
using namespace Marlix::Fakes;

namespace {

// A verification class with a data block of its own, as the models have.
class BlockVerify : public AbstractHardwareOscilloscopeVerify {
  public:
    // Gives each byte of the block a different value, from 0xA0 up, so that a shifted or shortened
    // copy shows. 0x7E57 is the type that HW_IO_VERIFY_TYPE is later expected to return.
    explicit BlockVerify(const OscilloscopeInfo* info) : AbstractHardwareOscilloscopeVerify(info, 0x7E57) {
        for (std::uint32_t i = 0; i < block_.size(); ++i) {
            block_[i] = static_cast<std::uint8_t>(0xA0 + i);
        }
    }
    // Builds on the base version, which is 3, so requests to this object answer 5 and show that
    // the override was used.
    std::uint32_t getVersion() const override { return AbstractHardwareOscilloscopeVerify::getVersion() + 2; }
    // Points into this object, so the block is valid only while the verification lives.
    const void* getData() const override { return block_.data(); }
    std::uint32_t getDataSize() const override { return static_cast<std::uint32_t>(block_.size()); }

    std::array<std::uint8_t, 28> block_{};
};

// Makes inherited members public so that tests can call them directly. It adds nothing else, which
// makes it the case of hardware with no versions read and no verification installed.
class PlainHardware : public AbstractHardware {
  public:
    using AbstractHardware::deviceInfo;
    using AbstractHardware::installVerify;
    using AbstractHardware::notifyListeners;
};

// The data pointer must refer to an int that is still alive when the object is destroyed.
void countDestroyed(void* data, AbstractRefCountObject*) {
    ++*static_cast<int*>(data);
}

struct IoCall {
    HardwareIoResult result;
    std::uint32_t length;
    std::vector<std::uint8_t> bytes;  // the whole output buffer afterwards
};

// The output buffer starts filled with 0xEE so that untouched bytes show; one spare byte keeps its
// address valid for a size of 0.
IoCall io(AbstractHardware& hardware, std::uint32_t id, std::uint32_t bufferSize, const void* input = nullptr,
          std::uint32_t inputLength = 0) {
    // The length goes in as the size of the buffer and comes back as the number of bytes written.
    IoCall call{IO_OK, bufferSize, std::vector<std::uint8_t>(bufferSize + 1, 0xEE)};
    call.result = hardware.hardwareIo(id, input, inputLength, call.bytes.data(), &call.length);
    // Drops the spare byte, so that comparisons cover just the size the request was told about.
    call.bytes.resize(bufferSize);
    return call;
}

// Copies the value in the byte order of the machine, which is the form the numeric answers are
// compared in.
std::vector<std::uint8_t> u32(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

class HardwareIo : public testing::Test {
  protected:
    // The values differ from one another and within their halves, so swapped or mixed-up fields
    // would show in the answers.
    HardwareIo() {
        DeviceInfo& info = scope->identity();
        // The two halves are joined into one 32-bit answer, high half first: 0x0102 and 0x0304
        // give 0x01020304.
        info.fpgaVersionHigh = 0x0102;
        info.fpgaVersionLow = 0x0304;
        // Packed the same way, 16 bits each: major 3 and minor 7 give 0x00030007.
        info.pcbVersionMajor = 3;
        info.pcbVersionMinor = 7;
        info.ewarValue = 0x5A;
        info.nameSuffix = "-XY";
        // Five pairs of two 32-bit numbers take 5 * 8 = 40 bytes, the size the value pair tests
        // rely on.
        info.valuePairs = {{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}};
        // Replaces the default verification, which has no data block, so that the data requests
        // have 28 bytes to return.
        scope->useVerify(new BlockVerify(&scope->getOscilloscopeInfo()));
    }

    ObjectRef<FakeOscilloscope> scope{new FakeOscilloscope(2)};
    ObjectRef<PlainHardware> plain{new PlainHardware};
};

// The returned length is the size of the answer, not of the buffer: the FPGA version into 8 bytes
// reports 4. The suffix comes without a terminating zero, so "-XY" fits into 3 bytes.
TEST_F(HardwareIo, AnswersFromIdentityAndVerification) {
    const struct {
        std::uint32_t id;
        std::uint32_t bufferSize;
        HardwareIoResult result;
        std::vector<std::uint8_t> written;
    } cases[] = {
        {HW_IO_FPGA_VERSION, 4, IO_OK, u32(0x01020304)}, {HW_IO_FPGA_VERSION, 8, IO_OK, u32(0x01020304)},
        {HW_IO_PCB_VERSION, 4, IO_OK, u32(0x00030007)},  {HW_IO_VERIFY_VERSION, 4, IO_OK, u32(5)},
        {HW_IO_VERIFY_DATA_SIZE, 4, IO_OK, u32(28)},     {HW_IO_VERIFY_TYPE, 4, IO_OK, u32(0x7E57)},
        {HW_IO_VALUE_PAIR_COUNT, 4, IO_OK, u32(5)},      {HW_IO_EWAR_VALUE, 1, IO_OK, {0x5A}},
        {HW_IO_NAME_SUFFIX, 3, IO_OK, {'-', 'X', 'Y'}},  {HW_IO_NAME_SUFFIX, 10, IO_OK, {'-', 'X', 'Y'}},
    };
    for (const auto& c : cases) {
        const IoCall call = io(*scope, c.id, c.bufferSize);
        EXPECT_EQ(call.result, c.result) << c.id;
        EXPECT_EQ(call.length, c.written.size()) << c.id;
        EXPECT_TRUE(std::equal(c.written.begin(), c.written.end(), call.bytes.begin())) << c.id;
        // Bytes past the answer must still hold the 0xEE fill, so a larger buffer is not padded or
        // cleared.
        EXPECT_TRUE(std::all_of(call.bytes.begin() + c.written.size(), call.bytes.end(), [](std::uint8_t b) {
            return b == 0xEE;
        })) << c.id;
    }
}

TEST_F(HardwareIo, ValuePairsAndVerificationData) {
    // One byte short of the 40 needed. This request reports an invalid argument, while a short
    // buffer for the verification data further down reports that the buffer is too small.
    IoCall call = io(*scope, HW_IO_VALUE_PAIRS, 39);
    EXPECT_EQ(call.result, IO_INVALID_ARGUMENT);
    EXPECT_EQ(call.length, 39u);

    call = io(*scope, HW_IO_VALUE_PAIRS, 40);
    ASSERT_EQ(call.result, IO_OK);
    EXPECT_EQ(call.length, 40u);
    // Pairs are laid out one after another, first number then second, without any header.
    std::array<std::uint32_t, 10> pairs{};
    std::memcpy(pairs.data(), call.bytes.data(), 40);
    EXPECT_THAT(pairs, testing::ElementsAre(1, 10, 2, 20, 3, 30, 4, 40, 5, 50));

    call = io(*scope, HW_IO_VERIFY_DATA, 28);
    ASSERT_EQ(call.result, IO_OK);
    EXPECT_EQ(call.length, 28u);
    EXPECT_EQ(call.bytes[0], 0xA0);
    EXPECT_EQ(call.bytes[27], 0xA0 + 27);
    EXPECT_EQ(io(*scope, HW_IO_VERIFY_DATA, 27).result, IO_BUFFER_TOO_SMALL);
}

// Missing data is an empty success and not an error: the length becomes 0 and the buffer stays as
// it was. Version 3 and type 0 are what the verification base class reports.
TEST_F(HardwareIo, ObjectWithoutValuePairsOrVerificationData) {
    ObjectRef<FakeGenerator> generator(new FakeGenerator);
    EXPECT_EQ(io(*generator, HW_IO_VALUE_PAIR_COUNT, 4).bytes, u32(0));
    // No pairs need 0 bytes, so an empty buffer is the right size here.
    const IoCall pairs = io(*generator, HW_IO_VALUE_PAIRS, 0);
    EXPECT_EQ(pairs.result, IO_OK);
    EXPECT_EQ(pairs.length, 0u);
    const IoCall data = io(*generator, HW_IO_VERIFY_DATA, 16);
    EXPECT_EQ(data.result, IO_OK);
    EXPECT_EQ(data.length, 0u);
    EXPECT_EQ(data.bytes, std::vector<std::uint8_t>(16, 0xEE));
    EXPECT_EQ(io(*generator, HW_IO_VERIFY_VERSION, 4).bytes, u32(3));
    EXPECT_EQ(io(*generator, HW_IO_VERIFY_TYPE, 4).bytes, u32(0));
}

// Input counts as given if either its pointer or its length is set, so null with length 4 and a
// pointer with length 0 are both refused. The pair count and the EWAR value want their exact size,
// and there even a larger buffer is an invalid argument.
TEST_F(HardwareIo, RefusesBadArguments) {
    const std::uint8_t input[4] = {};
    const struct {
        std::uint32_t id;
        std::uint32_t bufferSize;
        const void* input;
        std::uint32_t inputLength;
        HardwareIoResult result;
    } cases[] = {
        // Any input is refused except where it is ignored (76 to 79).
        {HW_IO_FPGA_VERSION, 4, input, 4, IO_INVALID_ARGUMENT},
        {HW_IO_FPGA_VERSION, 4, nullptr, 4, IO_INVALID_ARGUMENT},
        {HW_IO_PCB_VERSION, 4, input, 0, IO_INVALID_ARGUMENT},
        {HW_IO_VALUE_PAIR_COUNT, 4, input, 4, IO_INVALID_ARGUMENT},
        {HW_IO_VALUE_PAIRS, 40, input, 4, IO_INVALID_ARGUMENT},
        {HW_IO_EWAR_VALUE, 1, input, 4, IO_INVALID_ARGUMENT},
        {HW_IO_NAME_SUFFIX, 3, input, 4, IO_INVALID_ARGUMENT},
        {HW_IO_VERIFY_VERSION, 4, input, 4, IO_OK},
        {HW_IO_VERIFY_DATA, 28, input, 4, IO_OK},
        {HW_IO_VERIFY_DATA_SIZE, 4, input, 4, IO_OK},
        {HW_IO_VERIFY_TYPE, 4, input, 4, IO_OK},
        // Output sizes.
        {HW_IO_FPGA_VERSION, 3, nullptr, 0, IO_BUFFER_TOO_SMALL},
        {HW_IO_PCB_VERSION, 3, nullptr, 0, IO_BUFFER_TOO_SMALL},
        {HW_IO_VERIFY_VERSION, 3, nullptr, 0, IO_BUFFER_TOO_SMALL},
        {HW_IO_VERIFY_DATA_SIZE, 3, nullptr, 0, IO_BUFFER_TOO_SMALL},
        {HW_IO_VERIFY_TYPE, 3, nullptr, 0, IO_BUFFER_TOO_SMALL},
        {HW_IO_NAME_SUFFIX, 2, nullptr, 0, IO_BUFFER_TOO_SMALL},
        {HW_IO_VALUE_PAIR_COUNT, 8, nullptr, 0, IO_INVALID_ARGUMENT},
        {HW_IO_VALUE_PAIR_COUNT, 3, nullptr, 0, IO_INVALID_ARGUMENT},
        {HW_IO_EWAR_VALUE, 2, nullptr, 0, IO_INVALID_ARGUMENT},
        {HW_IO_EWAR_VALUE, 0, nullptr, 0, IO_INVALID_ARGUMENT},
        // Unknown ids.
        {22, 4, nullptr, 0, IO_NOT_SUPPORTED},
        {81, 8, nullptr, 0, IO_NOT_SUPPORTED},
        {0x40002, 4, nullptr, 0, IO_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        const IoCall call = io(*scope, c.id, c.bufferSize, c.input, c.inputLength);
        EXPECT_EQ(call.result, c.result) << c.id << " size " << c.bufferSize;
        // A refused request must leave both the length and the buffer as they were; the length
        // does not report the size that would have been needed.
        if (c.result != IO_OK) {
            EXPECT_EQ(call.length, c.bufferSize) << c.id;
            EXPECT_EQ(call.bytes, std::vector<std::uint8_t>(c.bufferSize, 0xEE)) << c.id;
        }
    }
}

TEST_F(HardwareIo, NullOutputPointers) {
    // Large enough for the answers of the first group, at most 28 bytes, so just the null pointer
    // can be the cause of the failure there.
    std::uint32_t length = 64;
    std::uint8_t buffer[64];
    for (const std::uint32_t id :
         {HW_IO_FPGA_VERSION, HW_IO_VERIFY_TYPE, HW_IO_VERIFY_DATA, HW_IO_NAME_SUFFIX}) {
        EXPECT_EQ(scope->hardwareIo(id, nullptr, 0, nullptr, &length), IO_BUFFER_TOO_SMALL) << id;
        EXPECT_EQ(scope->hardwareIo(id, nullptr, 0, buffer, nullptr), IO_BUFFER_TOO_SMALL) << id;
    }
    // These requests report a missing pointer with the same code as a wrong size.
    for (const std::uint32_t id : {HW_IO_VALUE_PAIR_COUNT, HW_IO_VALUE_PAIRS, HW_IO_EWAR_VALUE}) {
        EXPECT_EQ(scope->hardwareIo(id, nullptr, 0, nullptr, &length), IO_INVALID_ARGUMENT) << id;
        EXPECT_EQ(scope->hardwareIo(id, nullptr, 0, buffer, nullptr), IO_INVALID_ARGUMENT) << id;
    }
}

// A version whose parts are all 0 counts as never read and fails instead of answering 0. The plain
// object has had nothing filled in.
TEST_F(HardwareIo, VersionsThatWereNeverReadFail) {
    for (const std::uint32_t id : {HW_IO_FPGA_VERSION, HW_IO_PCB_VERSION}) {
        const IoCall call = io(*plain, id, 4);
        EXPECT_EQ(call.result, IO_FAILED) << id;
        EXPECT_EQ(call.length, 4u);
        EXPECT_EQ(call.bytes, std::vector<std::uint8_t>(4, 0xEE));
    }
    // An empty suffix is an empty answer, not a failure.
    const IoCall suffix = io(*plain, HW_IO_NAME_SUFFIX, 4);
    EXPECT_EQ(suffix.result, IO_OK);
    EXPECT_EQ(suffix.length, 0u);
    // A half version is still a version.
    plain->deviceInfo().fpgaVersionLow = 1;
    // The high half is still 0, so the answer is 0x00000001. The failure above needs both halves
    // to be 0, not just one.
    EXPECT_EQ(io(*plain, HW_IO_FPGA_VERSION, 4).bytes, u32(1));
}

// Each request that needs the verification object has to check for its absence first. This is a
// failure, unlike an installed verification that merely has no data.
TEST_F(HardwareIo, WithoutVerificationObjectVerifyRequestsFail) {
    for (const std::uint32_t id :
         {HW_IO_VERIFY_VERSION, HW_IO_VERIFY_DATA, HW_IO_VERIFY_DATA_SIZE, HW_IO_VERIFY_TYPE}) {
        EXPECT_EQ(io(*plain, id, 4).result, IO_FAILED) << id;
    }
}

TEST(HardwareBase, FamiliesInstallTheirVerificationBase) {
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(3));
    ObjectRef<FakeGenerator> generator(new FakeGenerator);
    ObjectRef<FakeI2CHost> host(new FakeI2CHost);

    ASSERT_NE(scope->getOscilloscopeVerify(), nullptr);
    // The addresses are compared, not the contents: the verification must refer to its hardware's
    // own info so that later changes to the limits reach it.
    EXPECT_EQ(&scope->getOscilloscopeVerify()->info(), &scope->getOscilloscopeInfo());
    EXPECT_EQ(scope->getOscilloscopeInfo().channels.size(), 3u);
    ASSERT_NE(generator->getGeneratorVerify(), nullptr);
    EXPECT_EQ(&generator->getGeneratorVerify()->info(), &generator->getGeneratorInfo());
    ASSERT_NE(host->getI2CHostVerify(), nullptr);
    EXPECT_EQ(&host->getI2CHostVerify()->info(), &host->getI2CHostInfo());

    // The casts give the list one common element type, which the loop over three different
    // families needs.
    for (AbstractHardwareVerify* verify :
         {static_cast<AbstractHardwareVerify*>(scope->getOscilloscopeVerify()),
          static_cast<AbstractHardwareVerify*>(generator->getGeneratorVerify()),
          static_cast<AbstractHardwareVerify*>(host->getI2CHostVerify())}) {
        EXPECT_EQ(verify->getVersion(), 3u);
        EXPECT_EQ(verify->getType(), 0u);
        EXPECT_EQ(verify->getData(), nullptr);
        EXPECT_EQ(verify->getDataSize(), 0u);
        // The hardware holds the one reference, and the getters return plain pointers without
        // adding to it. A caller that wants to keep the object longer must take a reference
        // itself.
        EXPECT_EQ(verify->refCount(), 1);
    }
}

TEST(HardwareBase, InstallingReplacesAndReleasesThePreviousVerification) {
    // Declared before the hardware and so destroyed after it, because the verification objects
    // point to this info until they go.
    OscilloscopeInfo info;
    ObjectRef<PlainHardware> hardware(new PlainHardware);
    int firstDestroyed = 0;
    auto* first = new BlockVerify(&info);
    first->destroyCallbacks().add(countDestroyed, &firstDestroyed);
    // Installing takes over the reference the new object was created with, so the count stays at 1
    // and the test must not release it.
    hardware->installVerify(first);
    // Releasing the old object before looking at the new one would destroy it here, as both are
    // the same.
    hardware->installVerify(first);  // the same object again keeps its one reference
    EXPECT_EQ(first->refCount(), 1);
    EXPECT_EQ(firstDestroyed, 0);

    auto* second = new AbstractHardwareOscilloscopeVerify(&info);
    hardware->installVerify(second);
    // The replaced object is destroyed during the install, so first must not be used from here on.
    EXPECT_EQ(firstDestroyed, 1);
    EXPECT_EQ(hardware->getVerify(), second);
    EXPECT_EQ(second->getVersion(), 3u);
}

// Without an auxiliary value the getter returns 0, so hasAuxiliaryValue is what tells a missing
// value from a real 0. The exception text must be the same when read through std::exception, as a
// general handler would do.
TEST(HardwareBase, AuxiliaryValueAndNoCalibration) {
    ObjectRef<PlainHardware> hardware(new PlainHardware);
    EXPECT_EQ(hardware->getAuxiliaryValue(), 0u);
    EXPECT_FALSE(hardware->hasAuxiliaryValue());
    const AbstractHardware::ENoCalibration error;
    EXPECT_STREQ(error.what(), "AbstractHardware::ENoCalibration");
    const std::exception& base = error;
    EXPECT_STREQ(base.what(), "AbstractHardware::ENoCalibration");
}

// The base versions throw whatever they are given, so null pointers are acceptable arguments here.
TEST(HardwareBase, DeviceOperationsAreNotSupported) {
    ObjectRef<FakeOscilloscope> scope(new FakeOscilloscope(1));
    ObjectRef<FakeGenerator> generator(new FakeGenerator);
    ObjectRef<FakeI2CHost> host(new FakeI2CHost);
    double speed = 0;
    bool running = false;
    bool burst = false;
    EXPECT_THROW(scope->deviceOperation(nullptr), std::runtime_error);
    EXPECT_THROW(generator->deviceOperation(nullptr, &running, &burst), std::runtime_error);
    EXPECT_THROW(host->deviceOperation(&speed), std::runtime_error);
    // EXPECT_THROW does not hand over the exception, so the call is repeated to read its text.
    try {
        scope->deviceOperation(nullptr);
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Not supported");
    }
}

}  // namespace
