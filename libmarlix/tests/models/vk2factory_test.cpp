// The VK2's device factory on the emulated VK2: the wait before the image, the ready poll of the
// configured FPGA, and what an EEPROM without a usable block or passphrase leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "base/exceptions.h"
#include "discovery/devicelistitemusb.h"
#include "discovery/productlist.h"
#include "models/vk2/eepromciphervk2.h"
#include "models/vk2bench.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Testing::vk2factory {
namespace {

using namespace std::chrono_literals;

// Runs the VK2's factory on the emulated instrument and checks how far it gets: which commands
// reached the controller, which objects exist and which exception ends it. The steps show in the
// counts: the FPGA image is sent, the ready register is polled, the EEPROM block is read, the
// event pipe command goes out, and then the calibration is read. Tests that need a different
// instrument hand Vk2Bench a function that builds it. The last tests open the same bench through a
// device list item, where the exceptions turn into error codes.
constexpr uint8_t kFpgaConfigureCommand = 0x10;
// Goes out after the EEPROM block was read and before its calibration is used, so its count tells
// failures on either side apart.
constexpr uint8_t kEventPipeCommand = 0x31;

// Register 12 cannot be read.
class UnreadableReady : public Emulator::EmulatedVk2 {
  public:
    using EmulatedVk2::EmulatedVk2;
    // The test is on the start address only. Reads that start at another register go through to
    // the emulated instrument, so nothing but the ready poll is disturbed.
    bool readRegisters(uint16_t address, std::span<uint8_t> out) override {
        return address != 12 && EmulatedVk2::readRegisters(address, out);
    }
};

// The instrument is ready from the start, so one read of the ready register must be enough, and
// the image goes out once.
TEST(Vk2Factory, ReadyFpgaLetsItGoOnAtOnce) {
    Vk2Bench bench;
    bench.create();
    EXPECT_EQ(bench.vk2->readyReads(), 1u);
    EXPECT_TRUE(bench.bench.oscilloscope && bench.bench.i2cHost);
    EXPECT_FALSE(bench.bench.generator);
    EXPECT_EQ(bench.bench.commandsSent(kFpgaConfigureCommand), 1);
    EXPECT_EQ(bench.bench.commandsSent(kEventPipeCommand), 1);
    EXPECT_EQ(bench.vk2->image(), "VK2i");

    // The last request before the image's first is the firmware's version, which the check compares.
    const auto log = bench.bench.device->requestLog();
    const auto image = std::find_if(log.begin(), log.end(), [](const Emulator::LoggedRequest& r) {
        return r.code == IOCTL_USBIO_FX2_COMMAND && !r.input.empty() && r.input[0] == kFpgaConfigureCommand;
    });
    ASSERT_NE(image, log.end());
    // Without a request before the image, std::prev would step in front of the log.
    ASSERT_NE(image, log.begin());
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(image->at - std::prev(image)->at, 100ms);
}

TEST(Vk2Factory, ReadyAfterSomeReads) {
    Vk2Bench bench;
    bench.vk2->setReadyAfterReads(25);
    bench.create();
    // 25 reads that find the FPGA not ready, and one more that finds it ready.
    EXPECT_EQ(bench.vk2->readyReads(), 26u);
}

// A read that fails is not the same as a read that says not ready: it ends the poll with an
// exception, and the factory stops before the event pipe command.
TEST(Vk2Factory, FailedReadyReadEndsIt) {
    // The function replaces the bench's own construction, so it has to pass on the offset type and
    // the board from the options itself.
    Vk2Bench bench({}, [](Emulator::EmulatedVk2::TimeSource now, const Vk2BenchOptions& options) {
        return std::make_shared<UnreadableReady>(std::move(now), options.offsetType, options.board);
    });
    EXPECT_EQ(bench.bench.failure<EInitializationFailed>(), "FPGA magic value");
    EXPECT_EQ(bench.bench.commandsSent(kEventPipeCommand), 0);
    EXPECT_FALSE(bench.bench.oscilloscope);
}

TEST(Vk2Factory, EepromFailuresLeaveNoObjects) {
    struct Case {
        Emulator::Vk2EepromVariant variant;
        // Chooses the expected exception. When no block can be used the factory throws
        // EInvalidEeprom, and when the block reads but its front-end item is malformed,
        // ENoCalibration.
        bool noCalibration;
    };
    for (const Case& c : {Case{Emulator::Vk2EepromVariant::FlaggedEverywhere, false},
                          Case{Emulator::Vk2EepromVariant::ItemsOutside, false},
                          Case{Emulator::Vk2EepromVariant::FrontEndPastData, true}}) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        Vk2BenchOptions options;
        options.content.variant = c.variant;
        Vk2Bench bench(options);
        if (c.noCalibration)
            EXPECT_THROW(bench.create(), AbstractHardware::ENoCalibration);
        else
            EXPECT_EQ(bench.bench.failure<EInvalidEeprom>(), "Eeprom read");
        EXPECT_FALSE(bench.bench.oscilloscope || bench.bench.i2cHost);
        // The malformed item is only noticed after the event pipe command, so that case counts one
        // and the others none.
        EXPECT_EQ(bench.bench.commandsSent(kEventPipeCommand), c.noCalibration ? 1 : 0);
    }
}

// The passphrase setting is read once per process: the ctests VK2Passphrase.* run this with each
// setting in a process of its own; unset, "Qd7" and any other text.
TEST(Vk2Passphrase, SettingDecidesWhetherTheEepromReads) {
    const char* setting = std::getenv("LIBMARLIX_VK2_PASSPHRASE");
    // The null test has to come first, since a std::string cannot be made from a null pointer.
    // Setting the built-in text explicitly counts the same as leaving the variable unset.
    const bool builtIn = setting == nullptr || std::string(setting) == "Qd7";
    EXPECT_EQ(passphraseVK2(), setting == nullptr ? std::string("Qd7") : std::string(setting));
    Vk2Bench bench;
    if (builtIn) {
        bench.create();
        EXPECT_EQ(bench.scope().getDeviceInfo().serialNumber, 15001u);
    } else {
        // With a different passphrase no block passes its check, so the failure looks the same as
        // that of a damaged EEPROM.
        EXPECT_EQ(bench.bench.failure<EInvalidEeprom>(), "Eeprom read");
    }
    // A second bench, so that the list item opens an instrument the first part has not touched.
    Vk2Bench listed;
    ObjectRef<DeviceListItemSimpleDriver> item(new DeviceListItemSimpleDriver(listed.bench.path, productVK2()));
    EXPECT_EQ(item->errorCode(), builtIn ? 0 : 3);
}

// Both USB ids lead to the same factory and differ in the product id. The cases then pin the error
// codes: 0 for a working instrument, 3 when the EEPROM has no usable block, and 5 when the ready
// register cannot be read.
TEST(Vk2Factory, FailuresBecomeTheItemsErrorCodes) {
    for (const uint16_t usbId : {0x0B, 0x0F}) {
        const ProductInfo& product = *findProduct(productTable(), usbId);
        EXPECT_EQ(product.usb->createDevice, createDeviceVK2);
        EXPECT_EQ(product.productId, usbId == 0x0B ? 15u : 20u);
    }
    struct Case {
        const char* name;
        Emulator::Vk2EepromVariant variant;
        bool unreadableReady;
        int32_t errorCode;
        uint32_t types;
    };
    for (const Case& c : {Case{"working", Emulator::Vk2EepromVariant::Valid, false, 0, 5},
                          Case{"no block", Emulator::Vk2EepromVariant::FlaggedEverywhere, false, 3, 0},
                          Case{"ready unreadable", Emulator::Vk2EepromVariant::Valid, true, 5, 0}}) {
        SCOPED_TRACE(c.name);
        Vk2BenchOptions options;
        options.content.variant = c.variant;
        // The return type is spelled out because the two branches return pointers to different
        // classes, from which a lambda cannot deduce one type.
        Vk2Bench bench(options, [&c](Emulator::EmulatedVk2::TimeSource now, const Vk2BenchOptions& o)
                                    -> std::shared_ptr<Emulator::EmulatedVk2> {
            if (c.unreadableReady)
                return std::make_shared<UnreadableReady>(std::move(now), o.offsetType, o.board);
            return std::make_shared<Emulator::EmulatedVk2>(std::move(now), o.offsetType, o.board);
        });
        ObjectRef<DeviceListItemSimpleDriver> item(new DeviceListItemSimpleDriver(bench.bench.path, productVK2()));
        EXPECT_EQ(item->errorCode(), c.errorCode);
        EXPECT_EQ(item->types(), c.types);
        // Types are 0 when the factory failed, and then there is no serial number to compare.
        if (c.types != 0) {
            EXPECT_EQ(item->serialNumber(), 15001u);
        }
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk2factory
