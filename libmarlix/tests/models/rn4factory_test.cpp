// The RN4's device factory on a plain FX2 instrument reached through the driver port: the order in
// which it brings the instrument up, what each failure leaves in the item, and its product entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "discovery/devicelistitemusb.h"
#include "discovery/productlist.h"
#include "emulator/eepromimage.h"
#include "emulator/emulatedfx2.h"
#include "models/rn4/devicefactoryrn4.h"
#include "models/rn4/hardwareoscilloscopern4.h"
#include "models/rn4/productrn4.h"
#include "models/fx2factorybench.h"
#include "models/rn4bench.h"
#include "platform/driverioctl.h"

namespace Marlix::Testing {
namespace {

// The first bytes of the commands these tests count. A count of zero or one shows how far the
// factory got before it stopped, which its error alone would not prove.
constexpr uint8_t kEepromReadCommand = 0x01;
constexpr uint8_t kFpgaConfigureCommand = 0x10;
constexpr uint8_t kEventPipeCommand = 0x31;

// Contents of an EEPROM the factory accepts: the bench serial number and the serialized
// oscilloscope branch of the RN4 tree. Tests that need a damaged EEPROM change one field of a
// fresh copy.
Emulator::EepromContent rn4Content() {
    Emulator::EepromContent content;
    content.serialNumber = kRn4Serial;
    const Rn4Tree tree;
    content.modelChunks = serializedTree(*tree.scope);
    return content;
}

// A plain FX2 instrument that takes the RN4's image, with the RN4's product id.
class FactoryBench : public Fx2FactoryBench {
  public:
    explicit FactoryBench(const std::string& model = "RN4", const Emulator::EepromContent& content = rn4Content(),
                          uint64_t firmware = versionOf(2, 2, 16, 0))
        : Fx2FactoryBench({createDeviceRN4, productRN4(), std::make_shared<Emulator::PlainInstrument>(model), content,
                           firmware, instrument(versionOf(8, 1, 0, 0), 512, 0x13)}) {}
};

TEST(Rn4Factory, BuildsTheOscilloscopeOnly) {
    FactoryBench bench;
    bench.create();
    auto* scope = dynamic_cast<HardwareOscilloscopeRN4*>(bench.oscilloscope.get());
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->getDeviceInfo().serialNumber, kRn4Serial);
    EXPECT_EQ(scope->getDeviceInfo().nameShort, "RN4");
    // The 50 MHz comes from the tree in the EEPROM: without its rate chunks the oscilloscope would
    // report 100 MHz, so this also shows that the content reached the object.
    EXPECT_EQ(scope->getOscilloscopeInfo().sampleFrequencyMax[kMeasureModeBlock], std::vector<double>{50e6});
    EXPECT_FALSE(bench.generator || bench.i2cHost);
    EXPECT_EQ(bench.commandsSent(kFpgaConfigureCommand), 1);
    EXPECT_EQ(bench.commandsSent(kEventPipeCommand), 1) << "the event pipe is enabled once";
    // The streamed front() is evaluated only when the expectation fails, that is when there is a
    // message to show.
    EXPECT_TRUE(bench.controller->messages().empty()) << bench.controller->messages().front();
}

TEST(Rn4Factory, OlderFirmwareEndsBeforeTheFpgaImage) {
    FactoryBench bench("RN4", rn4Content(), versionOf(2, 2, 15, 0));
    try {
        bench.create();
        // FAIL returns from the test, so the expectations after the catch run only when the
        // version was refused. An exception of another type leaves the test and fails it as well.
        FAIL() << "created";
    } catch (const EInvalidFirmwareVersion& mismatch) {
        EXPECT_EQ(mismatch.requiredVersion(), versionOf(2, 2, 16, 0));
        EXPECT_EQ(mismatch.actualVersion(), versionOf(2, 2, 15, 0));
    }
    // The version check has to come before the FPGA image, so an instrument with old firmware
    // never gets a configure command.
    EXPECT_EQ(bench.commandsSent(kFpgaConfigureCommand), 0);
    EXPECT_FALSE(bench.oscilloscope);
}

TEST(Rn4Factory, RefusedFpgaImageEndsBeforeTheEepromIsRead) {
    // An emulated VK1 does not accept the RN4's image, which makes the configuration fail without
    // any request having to be broken.
    FactoryBench bench("VK1");
    EXPECT_EQ(bench.failure<EInitializationFailed>(), "FPGA configuration");
    EXPECT_EQ(bench.commandsSent(kEepromReadCommand), 0);
    EXPECT_FALSE(bench.oscilloscope);
}

TEST(Rn4Factory, EepromThatDoesNotVerifyEndsBeforeTheEventPipe) {
    using Emulator::EepromVariant;
    // A wrong check value and another key must end alike, with the same exception and text, after
    // the FPGA image but before the event pipe.
    for (const EepromVariant variant : {EepromVariant::WrongCheckValue, EepromVariant::OtherKey}) {
        Emulator::EepromContent content = rn4Content();
        content.variant = variant;
        FactoryBench bench("RN4", content);
        EXPECT_EQ(bench.failure<EInvalidEeprom>(), "Eeprom read") << static_cast<int>(variant);
        EXPECT_EQ(bench.commandsSent(kEventPipeCommand), 0);
        EXPECT_FALSE(bench.oscilloscope);
    }
}

TEST(Rn4Factory, RefusedEventPipeCreatesNoOscilloscope) {
    FactoryBench bench;
    // The second argument is the ordinal of the request to fail, counted from one: here the first
    // attempt to start the event pipe.
    bench.device->failRequest(IOCTL_USBIO_START_EVENT_PIPE, 1);
    EXPECT_EQ(bench.failure<EInitializationFailed>(), "Event pipe enable");
    EXPECT_FALSE(bench.oscilloscope);
}

// What the item of the product table's RN4 entry holds after each failure of its factory.
TEST(Rn4Factory, FailuresBecomeTheItemsErrorCodes) {
    // The entry is looked up by 0x13, the same value the bench gives its instrument, while the
    // product id it reports is 18.
    const ProductInfo& rn4 = *findProduct(productTable(), 0x13);
    // Asserted first, because the error codes below say something about this factory only if the
    // entry really uses it.
    ASSERT_EQ(rn4.usb->createDevice, createDeviceRN4);
    EXPECT_STREQ(rn4.name, "Corvetta RN4");
    EXPECT_EQ(rn4.productId, 18u);
    struct Case {
        const char* name;
        const char* model;
        Emulator::EepromContent content;
        bool failEventPipe;
        // A refused FPGA image and a refused event pipe share code 5, since both leave the factory
        // as EInitializationFailed; an EEPROM that does not verify gives 3. On each failure types
        // is 0.
        int32_t errorCode;
        uint32_t types;
    } cases[] = {
        {"working", "RN4", rn4Content(), false, 0, 1},
        {"FPGA refused", "VK1", rn4Content(), false, 5, 0},
        {"EEPROM unsigned", "RN4", [] {
             Emulator::EepromContent content = rn4Content();
             content.variant = Emulator::EepromVariant::OtherKey;
             return content;
         }(), false, 3, 0},
        {"event pipe refused", "RN4", rn4Content(), true, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FactoryBench bench(c.model, c.content);
        if (c.failEventPipe)
            bench.device->failRequest(IOCTL_USBIO_START_EVENT_PIPE, 1);
        // The failure has to be armed before the item is made, because the item opens the bench's
        // path with the product entry.
        ObjectRef<DeviceListItemSimpleDriver> item(new DeviceListItemSimpleDriver(bench.path, rn4));
        EXPECT_EQ(item->errorCode(), c.errorCode);
        EXPECT_EQ(item->types(), c.types);
        if (c.types != 0) {
            EXPECT_EQ(item->serialNumber(), kRn4Serial);
            EXPECT_EQ(item->productId(), 18u);
        }
    }
}

}  // namespace
}  // namespace Marlix::Testing
