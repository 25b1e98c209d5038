// The VK1's device factory on a plain FX2 instrument reached through the driver port: the order in
// which it brings the instrument up, what it builds for each type, what each failure leaves in the
// item, and its product entry.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/exceptions.h"
#include "discovery/devicelistitemusb.h"
#include "discovery/productlist.h"
#include "models/fx2factorybench.h"
#include "models/vk1/devicefactoryvk1.h"
#include "models/vk1/hardwarei2chostvk1.h"
#include "models/vk1/productvk1.h"
#include "models/vk1bench.h"
#include "platform/driverioctl.h"

// Named, so that this file's helpers meet no other file's in a unity batch.
namespace Marlix::Testing::vk1factory {
namespace {

constexpr uint8_t kEepromReadCommand = 0x01;
constexpr uint8_t kFpgaConfigureCommand = 0x10;
constexpr uint8_t kEventPipeCommand = 0x31;

class FactoryBench : public Fx2FactoryBench {
  public:
    explicit FactoryBench(const Emulator::Vk1EepromContent& content = vk1Content(), const std::string& model = "VK1")
        : Fx2FactoryBench({createDeviceVK1, productVK1(), std::make_shared<Emulator::PlainInstrument>(model), {},
                           kVk1Firmware, instrument(versionOf(8, 1, 0, 0), 512, 0x09), {},
                           Emulator::vk1EepromImage(content)}) {}
};

TEST(Vk1Factory, BuildsTheOscilloscopeAndTheI2CHost) {
    struct Case {
        uint32_t serial;
        const char* name;
    } cases[] = {{kVk1Serial, "Corvane VK1"}, {13240, "PLK2200"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        Emulator::Vk1EepromContent content = vk1Content();
        content.serialNumber = c.serial;
        FactoryBench bench(content);
        bench.create();
        auto* scope = dynamic_cast<HardwareOscilloscopeVK1*>(bench.oscilloscope.get());
        ASSERT_NE(scope, nullptr);
        EXPECT_EQ(scope->getDeviceInfo().name, c.name);
        EXPECT_EQ(scope->getDeviceInfo().serialNumber, c.serial);
        auto* host = dynamic_cast<HardwareI2CHostVK1*>(bench.i2cHost.get());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->getDeviceInfo().name, c.name);
        EXPECT_FALSE(bench.generator);
        EXPECT_EQ(bench.commandsSent(kFpgaConfigureCommand), 1) << "the 12-bit image";
        EXPECT_EQ(bench.commandsSent(kEventPipeCommand), 1);
        EXPECT_TRUE(bench.controller->messages().empty()) << bench.controller->messages().front();
    }
}

TEST(Vk1Factory, RefusedImageEndsBeforeTheEepromIsRead) {
    FactoryBench bench;
    bench.controller->refuseNextImage("VK1f12");
    EXPECT_EQ(bench.failure<EInitializationFailed>(), "FPGA configuration");
    EXPECT_EQ(bench.commandsSent(kEepromReadCommand), 0);
    EXPECT_FALSE(bench.oscilloscope);
}

TEST(Vk1Factory, UnreadableEepromEndsBeforeTheEventPipe) {
    FactoryBench bench;
    bench.device->failRequest(IOCTL_USBIO_BULK_READ, 1);
    bench.device->failRequest(IOCTL_USBIO_BULK_READ_DIRECT, 1);
    EXPECT_EQ(bench.failure<EInvalidEeprom>(), "Eeprom read");
    EXPECT_EQ(bench.commandsSent(kEepromReadCommand), 1);
    EXPECT_EQ(bench.commandsSent(kEventPipeCommand), 0);
    EXPECT_FALSE(bench.oscilloscope);
    EXPECT_FALSE(bench.i2cHost);
}

TEST(Vk1Factory, ProductEntryBuildsAnItemOfOscilloscopeAndI2CHost) {
    const ProductInfo& vk1 = *findProduct(productTable(), 0x09);
    ASSERT_EQ(vk1.usb->createDevice, createDeviceVK1);
    EXPECT_STREQ(vk1.name, "Corvane VK1");
    EXPECT_EQ(vk1.productId, 13u);
    struct Case {
        const char* name;
        const char* model;
        int32_t errorCode;
        uint32_t types;
    } cases[] = {{"working", "VK1", 0, 5}, {"FPGA refused", "RN4", 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FactoryBench bench(vk1Content(), c.model);
        ObjectRef<DeviceListItemSimpleDriver> item(new DeviceListItemSimpleDriver(bench.path, vk1));
        EXPECT_EQ(item->errorCode(), c.errorCode);
        EXPECT_EQ(item->types(), c.types);
        if (c.types != 0) {
            EXPECT_EQ(item->serialNumber(), kVk1Serial);
            EXPECT_EQ(item->productId(), 13u);
        }
    }
}

}  // namespace
}  // namespace Marlix::Testing::vk1factory
