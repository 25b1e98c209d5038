// The VK1's device factory on a plain FX2 instrument reached through the driver port: the order in
// which it brings the instrument up, what it builds for each type, what each failure leaves in the
// item, and its product entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/exceptions.h"
#include "discovery/devicelistitemusb.h"
#include "hardware/generatorsettings.h"
#include "discovery/productlist.h"
#include "models/fx2factorybench.h"
#include "models/vk1/devicefactoryvk1.h"
#include "models/vk1/hardwaregeneratorvk1.h"
#include "models/vk1/hardwarei2chostvk1.h"
#include "models/vk1/productvk1.h"
#include "models/vk1bench.h"
#include "platform/driverioctl.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Testing::vk1factory {
namespace {

// Runs the VK1 device factory against an emulated instrument and checks the objects it returns and
// the commands it sent. Each test makes a bench, may arrange a failure on its controller or
// device, and then has the factory run and counts commands. A count of zero for a later step is
// what pins the order: FPGA image first, then the EEPROM, then the event pipe. The last test
// reaches the factory through the product table and a device list item.
constexpr uint8_t kEepromReadCommand = 0x01;
constexpr uint8_t kFpgaConfigureCommand = 0x10;
constexpr uint8_t kEventPipeCommand = 0x31;
constexpr uint8_t kDataWriteBeginCommand = 0x09;

// The EEPROM content decides the serial number and with it the type name, while the model picks
// the emulated instrument, so a test can put another instrument behind the VK1's product entry.
class FactoryBench : public Fx2FactoryBench {
  public:
    explicit FactoryBench(const Emulator::Vk1EepromContent& content = vk1Content(), const std::string& model = "VK1")
        : Fx2FactoryBench({createDeviceVK1, productVK1(), std::make_shared<Emulator::PlainInstrument>(model), {},
                           kVk1Firmware, instrument(versionOf(8, 1, 0, 0), 512, 0x09), {},
                           Emulator::vk1EepromImage(content)}) {}
};

TEST(Vk1Factory, BuildsTheOscilloscopeTheGeneratorOfEveryTypeButElevenAndTheI2CHost) {
    struct Case {
        uint32_t serial;
        const char* name;
        // Serial 13240 is named PLK2200, and for it the factory must leave the generator empty.
        bool generator;
    } cases[] = {{kVk1Serial, "Corvane VK1", true}, {13240, "PLK2200", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Emulator::Vk1EepromContent content = vk1Content();
        content.serialNumber = c.serial;
        FactoryBench bench(content);
        bench.create();
        // The cast gives null for an empty reference as well as for an object of another class, so
        // one check covers both.
        auto* scope = dynamic_cast<HardwareOscilloscopeVK1*>(bench.oscilloscope.get());
        ASSERT_NE(scope, nullptr);
        EXPECT_EQ(scope->getDeviceInfo().name, c.name);
        EXPECT_EQ(scope->getDeviceInfo().serialNumber, c.serial);
        auto* host = dynamic_cast<HardwareI2CHostVK1*>(bench.i2cHost.get());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->getDeviceInfo().name, c.name);
        auto* generator = dynamic_cast<HardwareGeneratorVK1*>(bench.generator.get());
        EXPECT_EQ(generator != nullptr, c.generator);
        if (generator != nullptr) {
            EXPECT_EQ(generator->getDeviceInfo().serialNumber, c.serial);
        }
        EXPECT_EQ(bench.commandsSent(kFpgaConfigureCommand), 1) << "the 12-bit image";
        EXPECT_EQ(bench.commandsSent(kEventPipeCommand), 1);
        // The streamed front() is evaluated only when the expectation fails, so it is not called
        // on an empty list.
        EXPECT_TRUE(bench.controller->messages().empty()) << bench.controller->messages().front();
    }
}

TEST(Vk1Factory, EveryImageTheOscilloscopeLoadsProgramsTheGeneratorAgain) {
    FactoryBench bench;
    bench.create();
    auto* scope = dynamic_cast<HardwareOscilloscopeVK1*>(bench.oscilloscope.get());
    auto* generator = dynamic_cast<HardwareGeneratorVK1*>(bench.generator.get());
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(generator, nullptr);
    GeneratorSettings settings;
    settings.outputOn = true;
    settings.amplitude = 1.0;
    settings.frequency[0] = 1000.0;
    settings.symmetry = 0.5;
    generator->start(&settings);
    // The uploads of the first start are the baseline; the checks below count only what the
    // oscilloscope's starts add to it.
    const int uploads = bench.commandsSent(kDataWriteBeginCommand);
    EXPECT_GT(uploads, 0);

    Vk1Start start;
    ASSERT_TRUE(scope->start(&start.settings, false));
    EXPECT_EQ(bench.commandsSent(kDataWriteBeginCommand), uploads) << "the 12-bit image stays";
    start.useResolution(3);
    ASSERT_TRUE(scope->start(&start.settings, false));
    // One image came from the factory and the second from the change of resolution.
    EXPECT_EQ(bench.commandsSent(kFpgaConfigureCommand), 2);
    // Programming from scratch uploads the waveform twice, hence two more and not one.
    EXPECT_EQ(bench.commandsSent(kDataWriteBeginCommand), uploads + 2) << "the waveform went into the new image";
}

TEST(Vk1Factory, RefusedImageEndsBeforeTheEepromIsRead) {
    FactoryBench bench;
    bench.controller->refuseNextImage("VK1f12");
    EXPECT_EQ(bench.failure<EInitializationFailed>(), "FPGA configuration");
    // No EEPROM command at all shows that the image is loaded before the EEPROM is read.
    EXPECT_EQ(bench.commandsSent(kEepromReadCommand), 0);
    EXPECT_FALSE(bench.oscilloscope);
}

TEST(Vk1Factory, UnreadableEepromEndsBeforeTheEventPipe) {
    FactoryBench bench;
    // Both forms of the bulk read are told to fail, so the result does not depend on which of them
    // the read takes.
    bench.device->failRequest(IOCTL_USBIO_BULK_READ, 1);
    bench.device->failRequest(IOCTL_USBIO_BULK_READ_DIRECT, 1);
    EXPECT_EQ(bench.failure<EInvalidEeprom>(), "Eeprom read");
    // The read command itself still went out once: it is the transfer of the data that fails, and
    // the event pipe is not reached.
    EXPECT_EQ(bench.commandsSent(kEepromReadCommand), 1);
    EXPECT_EQ(bench.commandsSent(kEventPipeCommand), 0);
    EXPECT_FALSE(bench.oscilloscope);
    EXPECT_FALSE(bench.i2cHost);
}

TEST(Vk1Factory, ProductEntryBuildsAnItemOfOscilloscopeGeneratorAndI2CHost) {
    const ProductInfo& vk1 = *findProduct(productTable(), 0x09);
    ASSERT_EQ(vk1.usb->createDevice, createDeviceVK1);
    EXPECT_STREQ(vk1.name, "Corvane VK1");
    EXPECT_EQ(vk1.productId, 13u);
    struct Case {
        const char* name;
        const char* model;
        int32_t errorCode;
        // The working item reports three type bits, 7, for its three objects; a failed one reports
        // none and keeps the error code instead.
        uint32_t types;
    } cases[] = {{"working", "VK1", 0, 7}, {"FPGA refused", "RN4", 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FactoryBench bench(vk1Content(), c.model);
        ObjectRef<DeviceListItemSimpleDriver> item(new DeviceListItemSimpleDriver(bench.path, vk1));
        EXPECT_EQ(item->errorCode(), c.errorCode);
        EXPECT_EQ(item->types(), c.types);
        // Serial number and product id are compared only for the item whose factory succeeded.
        if (c.types != 0) {
            EXPECT_EQ(item->serialNumber(), kVk1Serial);
            EXPECT_EQ(item->productId(), 13u);
        }
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk1factory
