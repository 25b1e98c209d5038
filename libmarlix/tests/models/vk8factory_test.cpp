// The VK8's device factory on the emulated board behind its FX3, reached through the driver port:
// what it leaves on the board, what each failure leaves in the device item, and an old controller
// firmware sent back to the boot loader.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/exceptions.h"
#include "discovery/devicelistitemusb.h"
#include "emulator/drivertableadapter.h"
#include "emulator/eepromimage.h"
#include "emulator/emulatedfx3.h"
#include "emulator/vk8/vk8board.h"
#include "emulator/vk8/vk8calibration.h"
#include "models/vk8/devicefactoryvk8.h"
#include "models/vk8/hardwareoscilloscopevk8.h"
#include "models/vk8/productvk8.h"
#include "platform/driverport.h"
#include "usb/embeddedimages.h"
#include "usb/usbbench.h"
#include "usb/usbiosimpledriverfx3.h"
#include "watchdog.h"

namespace Marlix::Testing::vk8factory {
namespace {

// The defaults describe a device the factory accepts, so a test changes just the one property
// whose failure it wants to see.
struct Plugged {
    Emulator::Vk8CalibrationOptions calibration{};
    uint64_t firmware = versionOf(1, 1, 3, 0);
    Emulator::Fx3EepromVariant eeprom = Emulator::Fx3EepromVariant::Valid;
};

// Puts an emulated VK8 on a bus and sends the driver port there. The driver table is shared by the
// whole process, so two benches must not live at the same time: the destructor of one would take
// the table from the other.
class FactoryBench {
  public:
    explicit FactoryBench(const Plugged& plugged = {}) {
        // The table has to be in place before create() or a list item opens the path.
        driverUseTable(Emulator::driverTableFor(bus));
        Emulator::EepromContent content;
        content.serialNumber = 25001;
        Emulator::addVk8Calibration(content, Emulator::Vk8AnalogueModel{}, plugged.calibration);
        Emulator::Fx3Setup setup;
        setup.firmware = plugged.firmware;
        setup.eeprom = Emulator::fx3EepromImage(content, plugged.eeprom);
        setup.reenumerationDelay = std::chrono::milliseconds(20);
        controller = std::make_shared<Emulator::EmulatedFx3>(std::move(setup), board);
        // The board's chips hang on the controller's I2C bus, so they can be plugged only once the
        // controller exists, and are there before the device appears on the bus.
        board->plugChips(controller->i2c());
        device = Emulator::EmulatedFx3::plug(*bus, instrument(versionOf(8, 1, 0, 0), 1024, 0x21), controller);
        path = bus->pathOf(*device);
    }
    ~FactoryBench() {
        // The transport is null when create() was never called, as in a test that only hands the
        // path to a list item.
        if (transport)
            transport->markRemoved();
        // The oscilloscope goes before the transport it works through, and the driver table is
        // emptied last, when neither is left to use it.
        oscilloscope = nullptr;
        transport = nullptr;
        driverUseTable(MarlixDriverTable{});
    }
    FactoryBench(const FactoryBench&) = delete;
    FactoryBench& operator=(const FactoryBench&) = delete;

    void create(const ProductInfo& product = productVK8D()) {
        // The references are kept in members and not in locals, so what the factory had stored
        // before it threw can still be examined.
        transport = createUSBIOSimpleDriverFX3(driverOpen(path));
        transport->setLibraryProductId(product.productId);
        createDeviceVK8(product, transport, oscilloscope, generator, i2cHost);
    }
    // The message of the exception the factory threw, "" when it threw none of this type.
    template <class E>
    std::string failure(const ProductInfo& product = productVK8D()) {
        // Only the expected type is caught; any other exception leaves the function and fails the
        // test instead of passing for "no failure".
        try {
            create(product);
        } catch (const E& thrown) {
            return thrown.what();
        }
        return "";
    }

    std::shared_ptr<Emulator::Bus> bus = std::make_shared<Emulator::Bus>();
    std::shared_ptr<Emulator::Vk8Board> board = std::make_shared<Emulator::Vk8Board>();
    std::shared_ptr<Emulator::EmulatedFx3> controller;
    std::shared_ptr<Emulator::EmulatedDevice> device;
    std::string path;
    ObjectRef<AbstractUSBIO> transport;
    ObjectRef<AbstractHardware> oscilloscope;
    ObjectRef<AbstractHardware> generator;
    ObjectRef<AbstractHardware> i2cHost;
};

// The VK8D's entry with the VK7's FPGA image, which the board refuses.
const ProductInfo& productWithForeignImage() {
    // The three objects are static because the product points to the USB record, and callers keep
    // a reference to the product. Copying the real entries leaves the image as the only
    // difference.
    static const ImageRecord* const images[] = {&FpgaVK7};
    static const USBProductInfo usb = [] {
        USBProductInfo copy = *productVK8D().usb;
        copy.fpgaImages = images;
        return copy;
    }();
    static const ProductInfo product = [] {
        ProductInfo copy = productVK8D();
        copy.usb = &usb;
        return copy;
    }();
    return product;
}

// An erase in a unit's log is taken as the sign that its firmware was being replaced.
bool erasedAnyUnit(Emulator::Vk8Board& board) {
    for (std::size_t i = 0; i < Emulator::kVk8Units; ++i) {
        for (const auto& event : board.programmingUnit(i).log()) {
            if (event.what == "erase")
                return true;
        }
    }
    return false;
}

TEST(Vk8Factory, BringsTheBoardUpAndStoresTheOscilloscopeOnly) {
    FactoryBench bench;
    bench.create();
    const auto* scope = dynamic_cast<HardwareOscilloscopeVK8*>(bench.oscilloscope.get());
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->getDeviceInfo().name, "Corvane VK8 DIFF");
    EXPECT_EQ(scope->getDeviceInfo().nameShort, "VK8D");
    EXPECT_EQ(scope->getDeviceInfo().serialNumber, 25001u);
    EXPECT_FALSE(bench.generator || bench.i2cHost);
    // Registers 13 and 14 are joined as low and high byte, so 0x3000 means 0x00 in register 13 and
    // 0x30 in register 14.
    EXPECT_EQ(bench.board->fpgaRegister(13) | bench.board->fpgaRegister(14) << 8, 0x3000);
    const auto resets = bench.board->unitResets();
    // At least five resets are asserted before the first five are copied. Further resets may
    // follow; only the opening round has to be units 1 to 5 in order.
    ASSERT_GE(resets.size(), 5U);
    EXPECT_EQ(std::vector<uint32_t>(resets.begin(), resets.begin() + 5), (std::vector<uint32_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(erasedAnyUnit(*bench.board)) << "every unit runs the required version";
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(bench.controller->messages().empty()) << bench.controller->messages().front();
}

// Each case runs twice on a new board: once through the factory, for the exception's type and
// text, and once through a device list item, for the error code. With the old PCB the oscilloscope
// is stored although the factory throws, and the item keeps it too.
TEST(Vk8Factory, FailuresAndWhatTheyLeaveInTheItem) {
    struct Case {
        const char* name;
        Plugged plugged;
        std::function<void(FactoryBench&)> knob;
        const ProductInfo& product;
        std::string initializationFailure;  // else the EEPROM's
        int32_t errorCode;
        bool oscilloscopeStored;
    };
    // Refuses one write to register 3, the unit select, which is enough to make the reset of the
    // units fail.
    const auto refuseSelect = [](FactoryBench& bench) { bench.board->refuseRegisterWrites(3, 1); };
    const auto none = [](FactoryBench&) {};
    Plugged unsigned_;
    unsigned_.eeprom = Emulator::Fx3EepromVariant::DataChangedAfterSigning;
    Plugged oldPcb;
    oldPcb.calibration.pcbVersionMajor = 1;
    oldPcb.calibration.pcbVersionMinor = 0;
    const Case cases[] = {
        {"unit select refused", {}, refuseSelect, productVK8D(), "Failed to reset BusyBees!", 5, false},
        {"FPGA image refused", {}, none, productWithForeignImage(), "FPGA configuration", 5, false},
        {"EEPROM not verifying", unsigned_, none, productVK8D(), "", 3, false},
        {"PCB 1.0", oldPcb, none, productVK8D(), "Invalid PCB version!", 5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // This bench sits in its own block so that it is gone, and has emptied the driver
            // table, before the second one installs its own.
            FactoryBench bench(c.plugged);
            c.knob(bench);
            // Code 3 stands for the EEPROM exception, whose text is fixed here; the other cases
            // all expect an initialization failure with the case's own text.
            if (c.errorCode == 3)
                EXPECT_EQ(bench.failure<EInvalidEeprom>(c.product), "Eeprom read");
            else
                EXPECT_EQ(bench.failure<EInitializationFailed>(c.product), c.initializationFailure);
            EXPECT_EQ(static_cast<bool>(bench.oscilloscope), c.oscilloscopeStored);
        }
        FactoryBench bench(c.plugged);
        c.knob(bench);
        // The item is declared after the bench and therefore destroyed first, while the driver
        // table is still in place.
        ObjectRef<DeviceListItemSimpleDriver> item(new DeviceListItemSimpleDriver(bench.path, c.product));
        EXPECT_EQ(item->errorCode(), c.errorCode);
        EXPECT_EQ(static_cast<bool>(item->oscilloscopeHardware()), c.oscilloscopeStored);
    }
}

TEST(Vk8Factory, OldControllerFirmwareIsSentBackToTheBootLoader) {
    Plugged old;
    old.firmware = versionOf(1, 1, 2, 0);
    FactoryBench bench(old);
    withWatchdog("old firmware", kHangLimit, [&] {
        EXPECT_EQ(bench.failure<ENoFirmware>(), "Old firmware!");
        EXPECT_FALSE(bench.oscilloscope);
        EXPECT_TRUE(bench.board->unitResets().empty()) << "nothing past the firmware check";
        // The device leaves the bus and returns after the delay set in the bench, so its state is
        // polled. The returning device is a new object; the bench still holds the old one, so
        // comparing the pointers tells them apart.
        EXPECT_TRUE(waitUntil([&] {
            const auto devices = bench.bus->devices();
            return devices.size() == 1 && devices[0] != bench.device && devices[0]->config().bcdDevice != 0;
        })) << "arrives again with only its boot loader";
        EXPECT_EQ(bench.controller->runningVersion(), 0U);
    });
}

}  // namespace
}  // namespace Marlix::Testing::vk8factory
