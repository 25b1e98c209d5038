// The VK7's device factory on an emulated instrument reached through the driver port: the order in
// which it brings the instrument up, what each failure leaves in the item, the generator's link to
// the oscilloscope, and an instrument of a scenario measuring on real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/exceptions.h"
#include "core/generator.h"
#include "core/i2chost.h"
#include "discovery/devicelistitemusb.h"
#include "discovery/productlist.h"
#include "emulator/drivertableadapter.h"
#include "emulator/vk7/scenariovk7.h"
#include "emulator/vk7/vk7generatorcalibration.h"
#include "emulator/vk7/vk7scopecalibration.h"
#include "models/vk7/devicefactoryvk7.h"
#include "models/vk7/hardwaregeneratorvk7.h"
#include "models/vk7/hardwarei2chostvk7.h"
#include "models/vk7/hardwareoscilloscopevk7.h"
#include "models/vk7/productvk7.h"
#include "models/fx2factorybench.h"
#include "models/vk7linkcheck.h"
#include "models/vk7scopebench.h"
#include "models/vk7startsettings.h"
#include "platform/driverioctl.h"
#include "watchdog.h"

namespace Marlix::Testing {
namespace {

using namespace std::chrono_literals;

// Counting this command tells whether a failed creation got as far as reading the EEPROM, and so
// in which order the factory works.
constexpr uint8_t kVk7EepromReadCommand = 0x01;
constexpr uint8_t kVk7I2cCommand = 0x20;

// The clock callback returns 0.0 on each call, so emulated time stands still. That suits tests
// that look only at creation and at the commands sent; a test that waits for a measurement needs
// the scenario's instrument instead.
std::shared_ptr<Emulator::EmulatedVk7> steppedVk7() {
    return std::make_shared<Emulator::EmulatedVk7>(Emulator::Vk7GeneratorModel{}, [] { return 0.0; });
}

// Leaves out only the generator's gain codes. The oscilloscope's calibration is complete, so
// creation gets past the oscilloscope and fails at the generator.
Emulator::EepromContent withoutGeneratorGains() {
    Emulator::EepromContent content;
    content.serialNumber = 27001;
    Emulator::Vk7CalibrationOptions options;
    options.fault = Emulator::Vk7CalibrationFault::NoGainCodes;
    Emulator::addVk7GeneratorCalibration(content, {}, options);
    Emulator::addVk7ScopeCalibration(content, Emulator::Vk7ScopeModel::standard(), {});
    return content;
}

// The VK7 behind the controller, its chips on the controller's I2C bus.
class Vk7FactoryBench : public Fx2FactoryBench {
  public:
    // The default arguments are evaluated for each bench, so two benches do not share an
    // instrument unless a test passes the same one. The default firmware is exactly the version
    // the factory requires.
    explicit Vk7FactoryBench(std::shared_ptr<Emulator::InstrumentBehind> behind = steppedVk7(),
                          const Emulator::EepromContent& content = vk7InstrumentContent(),
                          uint64_t firmware = versionOf(2, 2, 12, 0))
        : Fx2FactoryBench({createDeviceVK7, productVK7(), behind, content, firmware, instrument(),
                           [behind](Emulator::EmulatedFx2& controller) {
                               // A plain instrument gives null here and then plugs no chips into
                               // the bus. The callback holds its own reference to the instrument.
                               if (auto vk7 = std::dynamic_pointer_cast<Emulator::EmulatedVk7>(behind))
                                   vk7->plugChips(controller.i2c());
                           }}),
          vk7(std::dynamic_pointer_cast<Emulator::EmulatedVk7>(behind)) {}

    std::shared_ptr<Emulator::EmulatedVk7> vk7;  // null behind another instrument
};

// Checks the concrete classes, not just that the references are filled, because the clock check
// below needs the VK7 types.
TEST(Vk7Factory, BuildsTheThreeObjectsAndLinksTheGeneratorToTheOscilloscope) {
    Vk7FactoryBench bench;
    ASSERT_TRUE(bench.vk7);
    bench.create();
    auto* scope = dynamic_cast<HardwareOscilloscopeVK7*>(bench.oscilloscope.get());
    auto* generator = dynamic_cast<HardwareGeneratorVK7*>(bench.generator.get());
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(generator, nullptr);
    ASSERT_NE(dynamic_cast<HardwareI2CHostVK7*>(bench.i2cHost.get()), nullptr);
    for (const auto* made : {&bench.oscilloscope, &bench.generator, &bench.i2cHost}) {
        EXPECT_EQ((*made)->getDeviceInfo().serialNumber, 27001u);
        EXPECT_EQ((*made)->getDeviceInfo().nameShort, "VK7");
    }
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(bench.controller->messages().empty()) << bench.controller->messages().front();
    EXPECT_EQ(bench.commandsSent(0x31), 1) << "the event pipe is enabled once";

    EXPECT_TRUE(generatorKeepsItsClock(*scope, *generator, *bench.vk7));
    // The same check on the same objects must now give the opposite answer. This shows that the
    // link keeps the clock, and that the check does not pass regardless.
    scope->setLinkedGenerator(nullptr);
    EXPECT_FALSE(generatorKeepsItsClock(*scope, *generator, *bench.vk7)) << "unlinked, it loses its clock";
}

// The plain instrument does not accept the FPGA image. With no EEPROM read sent, the FPGA step
// must come before the EEPROM step.
TEST(Vk7Factory, RefusedFpgaImageEndsBeforeTheEepromIsRead) {
    Vk7FactoryBench bench(std::make_shared<Emulator::PlainInstrument>("VK1"));
    EXPECT_EQ(bench.failure<EInitializationFailed>(), "FPGA configuration");
    EXPECT_EQ(bench.commandsSent(kVk7EepromReadCommand), 0);
    EXPECT_FALSE(bench.oscilloscope || bench.generator || bench.i2cHost);
}

TEST(Vk7Factory, EepromThatDoesNotVerifyCreatesNoHardware) {
    using Emulator::EepromVariant;
    // Each variant spoils the stored content in another way, and all must end in the same
    // exception with the same text. Each gets a bench of its own, so nothing carries over between
    // them.
    for (const EepromVariant variant : {EepromVariant::WrongCheckValue, EepromVariant::OtherKey,
                                        EepromVariant::BlockType, EepromVariant::TotalOutOfRange}) {
        Emulator::EepromContent content = vk7InstrumentContent();
        content.variant = variant;
        Vk7FactoryBench bench(steppedVk7(), content);
        EXPECT_EQ(bench.failure<EInvalidEeprom>(), "Eeprom read") << static_cast<int>(variant);
        // Shows that the failure arose from reading the EEPROM and not from an earlier step of the
        // factory.
        EXPECT_GT(bench.commandsSent(kVk7EepromReadCommand), 0);
        EXPECT_FALSE(bench.oscilloscope || bench.generator || bench.i2cHost) << static_cast<int>(variant);
    }
}

// The factory stores each object as soon as it is made, in the order oscilloscope, generator, I2C
// host. An exception from the generator therefore leaves the first reference filled and the other
// two empty.
TEST(Vk7Factory, GeneratorWithoutGainCodesLeavesTheOscilloscopeUnlinked) {
    Vk7FactoryBench bench(steppedVk7(), withoutGeneratorGains());
    EXPECT_THROW(bench.create(), AbstractHardware::ENoCalibration);
    EXPECT_NE(dynamic_cast<HardwareOscilloscopeVK7*>(bench.oscilloscope.get()), nullptr);
    EXPECT_FALSE(bench.generator);
    EXPECT_FALSE(bench.i2cHost);
}

TEST(Vk7Factory, OlderFirmwareIsReportedWithBothVersions) {
    Vk7FactoryBench bench(steppedVk7(), vk7InstrumentContent(), versionOf(2, 2, 11, 0));
    try {
        bench.create();
        // Reached only if creation did not throw; without it the test would pass with no exception
        // at all.
        FAIL() << "created";
    } catch (const EInvalidFirmwareVersion& mismatch) {
        EXPECT_EQ(mismatch.requiredVersion(), versionOf(2, 2, 12, 0));
        EXPECT_EQ(mismatch.actualVersion(), versionOf(2, 2, 11, 0));
    }
    EXPECT_EQ(bench.commandsSent(0x10), 0) << "no FPGA image before the firmware fits";
}

// What the item of the product table's VK7 entry holds after each failure of its factory.
TEST(Vk7Factory, FailuresBecomeTheItemsErrorCodes) {
    const ProductInfo& vk7 = *findProduct(productTable(), 0x1B);
    // Ties the table entry to the factory under test. Were another factory entered there, the
    // error codes below would say nothing about this one.
    ASSERT_EQ(vk7.usb->createDevice, createDeviceVK7);
    struct Case {
        const char* name;
        std::shared_ptr<Emulator::InstrumentBehind> behind;
        Emulator::EepromContent content;
        bool failEventPipe;
        // The codes follow the kind of failure, not the step: a refused FPGA image and a refused
        // event pipe both give 5, an EEPROM that does not verify 3, and missing generator
        // calibration 7.
        int32_t errorCode;
        // A bit mask of the objects the item holds: 7 has three bits set for all three objects,
        // and 1 is the oscilloscope alone, which outlives a failing generator.
        uint32_t types;
    } cases[] = {
        {"working", steppedVk7(), vk7InstrumentContent(), false, 0, 7},
        {"FPGA refused", std::make_shared<Emulator::PlainInstrument>("VK1"), vk7InstrumentContent(), false, 5, 0},
        {"EEPROM unsigned", steppedVk7(), [] {
             Emulator::EepromContent content = vk7InstrumentContent();
             content.variant = Emulator::EepromVariant::OtherKey;
             return content;
         }(), false, 3, 0},
        {"event pipe refused", steppedVk7(), vk7InstrumentContent(), true, 5, 0},
        {"generator without gains", steppedVk7(), withoutGeneratorGains(), false, 7, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vk7FactoryBench bench(c.behind, c.content);
        // Has to be set before the item exists, because constructing the item opens the device and
        // runs the factory.
        if (c.failEventPipe)
            bench.device->failRequest(IOCTL_USBIO_START_EVENT_PIPE, 1);
        ObjectRef<DeviceListItemSimpleDriver> item(new DeviceListItemSimpleDriver(bench.path, vk7));
        EXPECT_EQ(item->errorCode(), c.errorCode);
        EXPECT_EQ(item->types(), c.types);
        // With no hardware object in the item there is no serial number or product id to compare.
        if (c.types != 0) {
            EXPECT_EQ(item->serialNumber(), 27001u);
            // The table is searched with 0x1B, which is 27, while the item reports 22. The two are
            // different numbers and must not be swapped.
            EXPECT_EQ(item->productId(), 22u);
        }
    }
}

TEST(Vk7Factory, I2CHostFrontObjectKeepsTheInstrumentsOwnAddressesOffTheBus) {
    Vk7FactoryBench bench;
    bench.create();
    // Stands for a chip the user connects, at an address the instrument does not use itself.
    auto outside = std::make_shared<Emulator::I2cRegisterDevice>();
    bench.controller->i2c().plug(0x50, outside);
    const ObjectRef<I2CHost> host(
        new I2CHost(ObjectRef<AbstractHardwareI2CHost>(dynamic_cast<AbstractHardwareI2CHost*>(bench.i2cHost.get()))));

    // The first byte selects the register and the second is its value, so register 0x12 of the
    // outside chip ends up holding 0x34.
    const std::vector<uint8_t> bytes{0x12, 0x34};
    // Creating the objects may already have used the bus, so the test compares against this count
    // and not against zero.
    const int before = bench.commandsSent(kVk7I2cCommand);
    EXPECT_EQ(host->write(0x70, bytes.data(), 2, true), kI2CInternalAddress);
    EXPECT_EQ(bench.commandsSent(kVk7I2cCommand), before) << "the clock generator is not reached";

    EXPECT_EQ(host->write(0x50, bytes.data(), 2, true), kI2CDone);
    EXPECT_EQ(bench.commandsSent(kVk7I2cCommand), before + 1);
    EXPECT_EQ(outside->get(0x12), 0x34);
}

// A scenario's instrument runs on real time: a measurement started on the oscilloscope the factory
// made ends by its time-out without anyone moving the emulated clock.
TEST(Vk7Factory, ScenarioInstrumentCompletesAMeasurement) {
    // A wait that never returns would hang the whole test run; the watchdog limits it to 60 s.
    withWatchdog("a measurement on the scenario's instrument", 60s, [] {
        Vk7FactoryBench bench(Emulator::ScenarioVk7::create({}, Emulator::Circuit{}));
        bench.create();
        HeardEvents heard;
        bench.oscilloscope->addListener({&HeardEvents::hear, &heard});
        auto* scope = dynamic_cast<HardwareOscilloscopeVK7*>(bench.oscilloscope.get());
        ASSERT_NE(scope, nullptr);
        Vk7Start start(16, 1e6, 1000, 3);
        ASSERT_TRUE(scope->start(&start.settings, false));
        bool dataReady = false;
        // Other events may come before the data is ready, so each round waits for one more event
        // than the last and searches the whole list again. Events already heard make waitFor
        // return at once. If no further event comes, it gives up after 30 s and dataReady stays
        // false.
        for (std::size_t count = 1; !dataReady && heard.waitFor(count); ++count) {
            const auto events = heard.all();
            dataReady = std::find(events.begin(), events.end(), kHardwareEventDataReady) != events.end();
        }
        EXPECT_TRUE(dataReady);
        // The listener holds a pointer to heard, which is destroyed before the bench, so it has to
        // be taken out here.
        bench.oscilloscope->removeListener({&HeardEvents::hear, &heard});
    });
}

// The scenario's wiring: what the generator the factory made plays reaches both inputs.
TEST(Vk7Factory, ScenarioGeneratorDrivesBothInputs) {
    // Kept with its own type, because the test reads the voltages at the inputs directly from the
    // instrument.
    const auto vk7 = Emulator::ScenarioVk7::create({}, Emulator::Circuit{});
    Vk7FactoryBench bench(vk7);
    bench.create();
    const ObjectRef<Generator> front(
        new Generator(ObjectRef<AbstractHardwareGenerator>(dynamic_cast<AbstractHardwareGenerator*>(bench.generator.get()))));
    front->setSignalType(kSignalTypeSine);
    front->setAmplitude(1.0);
    front->setFrequency(1000.0);
    front->setOutputOn(true);
    ASSERT_TRUE(front->start());

    std::array<double, 2> peaks{};
    const double from = vk7->now();
    for (int i = 0; i < 1000; ++i) {
        // 1000 points 1 µs apart cover 1 ms, one full period at 1 kHz, so the crest is met
        // wherever the period begins. Neighbouring points are 0.36 degrees apart, so the largest
        // one misses the true peak by only a few millionths.
        const auto volts = vk7->inputsAt(from + i * 1e-6);
        for (std::size_t ch = 0; ch < 2; ++ch)
            peaks[ch] = std::max(peaks[ch], std::abs(volts[ch]));
    }
    // Two 1 MΩ inputs load the 50 Ω source by a few parts in a million.
    EXPECT_NEAR(peaks[0], 1.0, 0.01);
    // Both inputs hang on the same source, so their peaks must agree to floating-point precision,
    // not just within the tolerance above.
    EXPECT_DOUBLE_EQ(peaks[0], peaks[1]);
    front->setOutputOn(false);
}

}  // namespace
}  // namespace Marlix::Testing
